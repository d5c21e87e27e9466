/*
 * Runs the real program on fixed input and compares its standard output, standard error and exit
 * code exactly. Expected output is the banner plus one "> " for each attempt to read a menu line,
 * so the number of prompts shows how many lines the program took. The output tests make standard
 * output fail in three ways and expect the same error text and exit code 255. The signal test
 * drives a ChildProcess itself, because it must act while the program is still waiting for input.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>

#include "support/ChildProcess.h"
#include "support/Texts.h"

namespace quill::test {
namespace {

const std::string kBanner =
    "Quillbrook\r\n"
    "\r\n"
    "Copyright \xC2\xA9 2011 The Quillbrook developers\r\n"
    "Website: https://quillbrook.example\r\n"
    "\r\n"
    "V.0.01\r\n"
    "Build 10\r\n"
    "13.04.2011\r\n"
    "22:10\r\n"
    "\r\n"
    "aviable commands: end ; runserver ; chat\r\n";

TEST(FrontEnd, EndPrintsTheBannerAndOnePromptAndExitsZero) {
  const RunResult run = runWithInput("end\n");
  EXPECT_EQ(run.out, kBanner + "> ");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.exitCode, 0);
}

TEST(FrontEnd, OtherLinesArePromptedForAgainWithoutMessage) {
  // Three lines are read, "hello", the empty one and "end", hence three prompts with nothing
  // between them.
  const RunResult run = runWithInput("hello\n\nend\n");
  EXPECT_EQ(run.out, kBanner + "> > > ");
  EXPECT_EQ(run.exitCode, 0);
}

struct InputCase {
  const char* what;
  std::string input;
  std::string prompts;  // what follows the banner
  std::string err;
  int exitCode;
  friend void PrintTo(const InputCase& c, std::ostream* os) { *os << c.what; }
};

class FrontEndInput : public ::testing::TestWithParam<InputCase> {};

TEST_P(FrontEndInput, EndsAsExpected) {
  const InputCase& c = GetParam();
  const RunResult run = runWithInput(c.input);
  EXPECT_EQ(run.out, kBanner + c.prompts) << c.what;
  EXPECT_EQ(run.err, c.err) << c.what;
  EXPECT_EQ(run.exitCode, c.exitCode) << c.what;
}

// The near-miss row has six lines, of which the last alone is exactly "end", so it expects six
// prompts. The NUL row passes the length 9 because a plain C string would stop at the NUL and lose
// "rest\n". In the last three rows input runs out before a complete "end" line, which is a read
// error even when the letters "end" were typed.
INSTANTIATE_TEST_SUITE_P(Table, FrontEndInput,
                         ::testing::Values(InputCase{"capitals", "END\n", "> ", "", 0},
                                           InputCase{"mixed case", "End\n", "> ", "", 0},
                                           InputCase{"other mix", "eNd\n", "> ", "", 0},
                                           InputCase{"CR LF", "end\r\n", "> ", "", 0},
                                           InputCase{"CR inside the word", "e\rnd\n", "> ", "", 0},
                                           InputCase{"blanks, tabs and near misses",
                                                     " end\nend \n\tend\nends\nen\nend\n", "> > > > > > ", "", 0},
                                           InputCase{"NUL ends the line", std::string("end\0rest\n", 9), "> ", "", 0},
                                           InputCase{"end without line end", "end", "> ", kReadError, 255},
                                           InputCase{"empty input", "", "> ", kReadError, 255},
                                           InputCase{"input ends after a line", "hello\n", "> > ", kReadError, 255}));

TEST(FrontEnd, RefusedStandardOutputIsAWriteError) {
  ChildProcess::Options options;
  // Linux refuses each write to this device as if the disk were full.
  options.stdoutPath = "/dev/full";
  const RunResult run = runWithInput("end\n", options);
  EXPECT_EQ(run.err, kWriteError);
  EXPECT_EQ(run.exitCode, 255);
}

TEST(FrontEnd, ClosedStandardOutputPipeIsAWriteErrorNotADeathBySigpipe) {
  ChildProcess::Options options;
  options.closeStdoutReader = true;
  const RunResult run = runWithInput("end\n", options);
  EXPECT_EQ(run.err, kWriteError);
  EXPECT_EQ(run.exitCode, 255);
}

// A file of its own for standard output, removed with the object.
class ScratchFile {
 public:
  ScratchFile() {
    // mkstemp replaces the six X's in place, so path_ must already hold the template; its default
    // initializer runs before this body. The program opens the file by name, so the descriptor is
    // not kept.
    const int fd = ::mkstemp(path_.data());
    if (fd >= 0) {
      ::close(fd);
    }
  }
  ~ScratchFile() { ::unlink(path_.c_str()); }
  // Two copies would share one path, and the first one destroyed would remove the file under the
  // other.
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  const std::string& path() const { return path_; }
  std::string contents() const {
    std::ifstream in(path_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  std::string path_ = (std::filesystem::temp_directory_path() / "quillbrook-out-XXXXXX").string();
};

// Past the limit a write raises SIGXFSZ, whose default ends the process with
// no word; ignored, the write fails as any refused one.
TEST(FrontEnd, StandardOutputAtItsFileSizeLimitIsAWriteErrorNotADeathBySignal) {
  ScratchFile file;
  ChildProcess::Options options;
  options.stdoutPath = file.path();
  options.fileSizeLimitBytes = 40;
  const RunResult run = runWithInput("end\n", options);
  EXPECT_EQ(run.err, kWriteError);
  EXPECT_EQ(run.exitCode, 255);
  EXPECT_EQ(file.contents(), kBanner.substr(0, 40)) << "what fitted got out";
}

TEST(FrontEnd, TerminationSignalIsReported) {
  ChildProcess child;
  // The banner holds no "> ", so this matches the first prompt; a signal sent earlier could meet a
  // program that is still starting.
  ASSERT_TRUE(child.waitForOutput("> "));
  child.signal(SIGTERM);
  EXPECT_EQ(child.waitExit(), 255);
  EXPECT_NE(child.out().find("signal!:15\n"), std::string::npos);
  EXPECT_EQ(child.err(), "Received Signal");
}

}  // namespace
}  // namespace quill::test
