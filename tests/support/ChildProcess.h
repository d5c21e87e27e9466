#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/Deadline.h"

namespace quill::test {

// Runs the real executable with piped standard streams.
class ChildProcess {
 public:
  struct Options {
    std::string executable = QUILLBROOK_EXE;
    std::vector<std::string> arguments;
    // Standard output goes to this file instead of a pipe (e.g. /dev/full).
    std::optional<std::string> stdoutPath;
    // A shell line run in place of a plain exec ("exec" and the executable
    // follow it), for limits such as "ulimit -n 64;".
    std::string shellPrefix;
    // Standard output is a pipe whose reader is gone before the child writes.
    bool closeStdoutReader = false;
    // The child may write files of at most this many bytes (RLIMIT_FSIZE).
    std::optional<std::uint64_t> fileSizeLimitBytes;
  };

  ChildProcess();
  explicit ChildProcess(Options options);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }

  void write(std::string_view bytes);
  void closeStdin();

  // Reads until stdout holds `needle` at or after `from`; false on deadline
  // or when the child closes its output first.
  bool waitForOutput(std::string_view needle, std::size_t from = 0, Deadline deadline = Deadline());
  // Same for the number of occurrences of `needle` in the whole output.
  bool waitForCount(std::string_view needle, std::size_t count, Deadline deadline = Deadline());

  const std::string& out() const { return out_; }
  const std::string& err() const { return err_; }

  // Waits for the exit and drains both outputs; the exit code, or -1 on
  // deadline (the child is then killed), or 128+N for a signal N.
  int waitExit(Deadline deadline = Deadline());

  void signal(int signalNumber);

 private:
  bool pumpOnce(int timeoutMs);
  void drain(int& fd, std::string& into);

  pid_t pid_ = -1;
  int stdinFd_ = -1;
  int stdoutFd_ = -1;
  int stderrFd_ = -1;
  std::string out_;
  std::string err_;
  std::optional<int> exitCode_;
};

struct RunResult {
  std::string out;
  std::string err;
  int exitCode;
};

// Starts the program, feeds it `input`, closes its stdin and waits.
RunResult runWithInput(std::string_view input, ChildProcess::Options options = {});

// True when standard error text holds an AddressSanitizer, LeakSanitizer or
// UndefinedBehaviorSanitizer report.
bool holdsSanitizerReport(std::string_view err);

// Counts the occurrences of `needle` in `text`.
std::size_t countOf(std::string_view text, std::string_view needle);

}  // namespace quill::test
