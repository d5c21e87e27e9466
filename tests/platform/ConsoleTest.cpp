/*
 * Runs StreamConsole on real pipes and checks the bytes it writes and the lines it returns. The
 * fixture plays the user: type() fills the input pipe and shown() drains the output pipe, so a
 * second shown() gives just what came since the first. It all happens in one thread, so input has
 * to be typed before the prompt that reads it.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "platform/Console.h"
#include "platform/StreamErrors.h"

namespace quill {
namespace {

using namespace std::string_view_literals;

// A StreamConsole between two pipes the test holds the other ends of.
class ConsoleOverPipes : public ::testing::Test {
 protected:
  // The test's end of the output pipe is non-blocking, so that shown() stops at an empty pipe
  // instead of waiting for more.
  void SetUp() override {
    ASSERT_EQ(::pipe(input_), 0);
    ASSERT_EQ(::pipe(output_), 0);
    ::fcntl(output_[0], F_SETFL, O_NONBLOCK);
  }
  void TearDown() override {
    // -1 marks an end that was never opened or that endInput() has closed; closing a number twice
    // could hit a descriptor reused since.
    for (int fd : {input_[0], input_[1], output_[0], output_[1]}) {
      if (fd >= 0) ::close(fd);
    }
  }
  void type(std::string_view bytes) {
    ASSERT_EQ(::write(input_[1], bytes.data(), bytes.size()), ssize_t(bytes.size()));
  }
  void endInput() {
    ::close(input_[1]);
    input_[1] = -1;
  }
  std::string shown() {
    std::string all;
    char chunk[4096];
    for (ssize_t got; (got = ::read(output_[0], chunk, sizeof chunk)) > 0;) all.append(chunk, size_t(got));
    return all;
  }

  int input_[2]{-1, -1};
  int output_[2]{-1, -1};
};

TEST_F(ConsoleOverPipes, PrintWritesUtf8AndCrLf) {
  StreamConsole console(input_[0], output_[1]);
  console.print(u"Copyright \u00A9");
  console.print(u"");
  EXPECT_EQ(shown(), "Copyright \xC2\xA9\r\n\r\n");
}

TEST_F(ConsoleOverPipes, PromptWritesWithoutLineEndAndReadsOneLine) {
  StreamConsole console(input_[0], output_[1]);
  // A CR is dropped wherever it stands, not just before the LF, so the second line comes back as
  // "second".
  type("first\r\nse\rcond\n");
  EXPECT_EQ(console.prompt(u"> "), u"first");
  EXPECT_EQ(shown(), "> ");
  EXPECT_EQ(console.prompt(u"? "), u"second");
}

TEST_F(ConsoleOverPipes, KeepsBytesOfLaterLinesForLaterPrompts) {
  StreamConsole console(input_[0], output_[1]);
  // The sv suffix keeps the NUL and what follows it, where a plain C string would end at "a".
  type("a\0b\n\xC3\xA9\n\xE2\nz\n"sv);
  EXPECT_EQ(console.prompt(u""), u"a");
  EXPECT_EQ(console.prompt(u""), u"b");
  EXPECT_EQ(console.prompt(u""), u"\u00E9");
  EXPECT_EQ(console.prompt(u""), u"\uFFFD") << "a broken lead must not swallow the LF";
  EXPECT_EQ(console.prompt(u""), u"z");
}

TEST_F(ConsoleOverPipes, ABatchHoldsWholeLinesUntilItEndsOrAPromptComes) {
  StreamConsole console(input_[0], output_[1]);
  console.beginBatch();
  console.print(u"one");
  console.print(u"two");
  EXPECT_EQ(shown(), "");
  console.endBatch();
  EXPECT_EQ(shown(), "one\r\ntwo\r\n");
  console.beginBatch();
  console.print(u"held");
  type("x\n");
  console.prompt(u"> ");
  EXPECT_EQ(shown(), "held\r\n> ") << "a prompt never overtakes the lines before it";
}

TEST_F(ConsoleOverPipes, EndOfInputInTheMiddleOfALineIsAReadError) {
  StreamConsole console(input_[0], output_[1]);
  type("end");
  // With the last write end closed, the read after "end" meets end of file before a terminator.
  endInput();
  EXPECT_THROW(console.prompt(u"> "), TStreamReadException);
}

TEST(ConsoleOnFullDevice, RefusedOutputIsAWriteError) {
  // Linux refuses writes to this device with ENOSPC, as if the disk were full.
  const int full = ::open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  StreamConsole console(STDIN_FILENO, full);
  EXPECT_THROW(console.print(u"x"), TStreamWriteException);
  ::close(full);
}

}  // namespace
}  // namespace quill
