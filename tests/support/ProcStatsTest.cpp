#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "support/ChildProcess.h"
#include "support/ProcStats.h"

namespace quill::test {
namespace {

// A child that has exited and been reaped: its pid names no process.
pid_t goneProcess() {
  ChildProcess::Options options;
  options.shellPrefix = "exit 0;";
  ChildProcess child(options);
  EXPECT_EQ(child.waitExit(), 0);
  return child.pid();
}

TEST(CpuReader, ReadsARunningProcess) {
  const std::optional<double> seconds = cpuSecondsIfRunning(::getpid());
  ASSERT_TRUE(seconds.has_value());
  EXPECT_GE(*seconds, 0.0);
}

TEST(CpuReader, ReportsAGoneProcessWithoutThrowing) {
  const pid_t gone = goneProcess();
  EXPECT_EQ(cpuSecondsIfRunning(gone), std::nullopt);

  ::testing::TestPartResultArray failures;
  {
    const ::testing::ScopedFakeTestPartResultReporter intercept(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
    EXPECT_NO_THROW(EXPECT_EQ(cpuSeconds(gone), 0.0));
  }
  EXPECT_EQ(failures.size(), 1) << "reading a gone process fails the test that needs it";
}

}  // namespace
}  // namespace quill::test
