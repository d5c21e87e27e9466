/*
 * Checks that destroying a child turns a sanitizer report on its standard error into a test
 * failure. A shell line plays the program, and a fake reporter catches what fails inside the inner
 * block. The count is compared after that block, where failures reach the real reporter again.
 */
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "support/ChildProcess.h"
#include "support/Texts.h"

namespace quill::test {
namespace {

struct StderrCase {
  const char* what;
  std::string stderrText;
  bool failsTheTest;
  friend void PrintTo(const StderrCase& c, std::ostream* os) { *os << c.what; }
};

class ChildStderr : public ::testing::TestWithParam<StderrCase> {};

// The child is a shell that writes the text and exits 0, as a sanitizer build
// of the program might after a report that the test itself never looks at.
TEST_P(ChildStderr, FailsTheTestExactlyWhenItHoldsASanitizerReport) {
  ChildProcess::Options options;
  // The exit keeps the shell from the exec that ChildProcess appends. The text must hold no single
  // quote, which would end the quoting early.
  options.shellPrefix = "printf '%s' '" + GetParam().stderrText + "' >&2; exit 0;";
  ::testing::TestPartResultArray failures;
  {
    const ::testing::ScopedFakeTestPartResultReporter intercept(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
    // Declared after the reporter, so its destructor runs while failures are still caught.
    ChildProcess child(options);
    EXPECT_EQ(child.waitExit(), 0);
  }
  EXPECT_EQ(failures.size(), GetParam().failsTheTest ? 1 : 0) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ChildStderr,
    ::testing::Values(StderrCase{"address", "==7==ERROR: AddressSanitizer: heap-use-after-free on address 0x1", true},
                      StderrCase{"leak", "==7==ERROR: LeakSanitizer: detected memory leaks", true},
                      StderrCase{"undefined behaviour", "Text.cpp:9:3: runtime error: signed integer overflow", true},
                      StderrCase{"the program's own read error", kReadError, false}, StderrCase{"nothing", "", false}));

TEST(ChildStderr, IsCheckedAlsoWhenTheTestKillsTheChild) {
  ChildProcess::Options options;
  // The report precedes "written", so it is in the pipe once the wait returns. Through exec the
  // kill hits sleep itself; a separate sleep would keep the pipes open.
  options.shellPrefix = "echo '==7==ERROR: AddressSanitizer: SEGV' >&2; echo written; exec sleep 600;";
  ::testing::TestPartResultArray failures;
  {
    const ::testing::ScopedFakeTestPartResultReporter intercept(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
    ChildProcess child(options);
    ASSERT_TRUE(child.waitForOutput("written"));
  }
  EXPECT_EQ(failures.size(), 1);
}

}  // namespace
}  // namespace quill::test
