#include "support/ChildProcess.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <stdexcept>

namespace quill::test {

namespace {

void closeFd(int& fd) {
  if (fd >= 0) {
    ::close(fd);
    fd = -1;
  }
}

[[noreturn]] void execChild(const ChildProcess::Options& options) {
  if (!options.shellPrefix.empty()) {
    const std::string line = options.shellPrefix + " exec \"$0\"";
    ::execl("/bin/sh", "sh", "-c", line.c_str(), options.executable.c_str(), static_cast<char*>(nullptr));
  } else {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(options.executable.c_str()));
    for (const std::string& argument : options.arguments) {
      argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    ::execv(options.executable.c_str(), argv.data());
  }
  ::_exit(127);
}

}  // namespace

ChildProcess::ChildProcess() : ChildProcess(Options{}) {}

ChildProcess::ChildProcess(Options options) {
  // A child that ended early must show as a failed write, not kill the test.
  std::signal(SIGPIPE, SIG_IGN);
  int in[2];
  int out[2];
  int err[2];
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  // Closed before the fork: closed after it, the reader could still be there
  // when a quick child writes, on a busy machine.
  if (options.closeStdoutReader) {
    closeFd(out[0]);
  }
  pid_ = ::fork();
  if (pid_ < 0) {
    throw std::runtime_error("fork failed");
  }
  if (pid_ == 0) {
    ::dup2(in[0], STDIN_FILENO);
    if (options.stdoutPath) {
      const int fd = ::open(options.stdoutPath->c_str(), O_WRONLY);
      ::dup2(fd, STDOUT_FILENO);
    } else {
      ::dup2(out[1], STDOUT_FILENO);
    }
    ::dup2(err[1], STDERR_FILENO);
    if (options.fileSizeLimitBytes) {
      const rlimit limit{*options.fileSizeLimitBytes, *options.fileSizeLimitBytes};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    execChild(options);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  stdinFd_ = in[1];
  stdoutFd_ = out[0];
  stderrFd_ = err[0];
  if (stdoutFd_ >= 0) {
    ::fcntl(stdoutFd_, F_SETFL, O_NONBLOCK);
  }
  ::fcntl(stderrFd_, F_SETFL, O_NONBLOCK);
}

// A test that stops or kills its child without looking at standard error
// must still fail when the sanitizer build reported a fault there.
ChildProcess::~ChildProcess() {
  closeFd(stdinFd_);
  if (!exitCode_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  // The child is gone, so both pipes reach their end at once; the deadline
  // only guards against a grandchild that kept them open.
  for (const Deadline deadline; !deadline.passed() && pumpOnce(std::min(deadline.remainingMs(), 50));) {
  }
  if (holdsSanitizerReport(err_)) {
    ADD_FAILURE() << "the child's standard error holds a sanitizer report:\n" << err_;
  }
  closeFd(stdoutFd_);
  closeFd(stderrFd_);
}

void ChildProcess::write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(stdinFd_, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      return;  // the child has gone; what it printed tells the test why
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

void ChildProcess::closeStdin() { closeFd(stdinFd_); }

void ChildProcess::drain(int& fd, std::string& into) {
  char chunk[65536];
  for (;;) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got > 0) {
      into.append(chunk, static_cast<std::size_t>(got));
      continue;
    }
    if (got == 0) {
      closeFd(fd);
    }
    return;
  }
}

// One wait for either output; false once both are closed.
bool ChildProcess::pumpOnce(int timeoutMs) {
  pollfd fds[2] = {{stdoutFd_, POLLIN, 0}, {stderrFd_, POLLIN, 0}};
  if (stdoutFd_ < 0 && stderrFd_ < 0) {
    return false;
  }
  ::poll(fds, 2, timeoutMs);
  if (stdoutFd_ >= 0) {
    drain(stdoutFd_, out_);
  }
  if (stderrFd_ >= 0) {
    drain(stderrFd_, err_);
  }
  return true;
}

// Both waits look at each byte of output once, however much of it comes:
// after a miss, only a needle's length of the old tail can still start one.
// Each takes in what has arrived before it looks at the deadline, so that
// even a wait with no time left drains the pipe, and the child never blocks
// on a full one while a test polls with short waits.
bool ChildProcess::waitForOutput(std::string_view needle, std::size_t from, Deadline deadline) {
  for (std::size_t scanFrom = from;;) {
    if (out_.size() >= scanFrom && out_.find(needle, scanFrom) != std::string::npos) {
      return true;
    }
    scanFrom = std::max(scanFrom, out_.size() - std::min(out_.size(), needle.size()));
    if (!pumpOnce(std::min(deadline.remainingMs(), 50)) || deadline.passed()) {
      return out_.size() >= scanFrom && out_.find(needle, scanFrom) != std::string::npos;
    }
  }
}

bool ChildProcess::waitForCount(std::string_view needle, std::size_t count, Deadline deadline) {
  std::size_t seen = 0;
  std::size_t scanFrom = 0;
  const auto countNew = [&] {
    for (std::size_t at = out_.find(needle, scanFrom); at != std::string::npos; at = out_.find(needle, scanFrom)) {
      ++seen;
      scanFrom = at + needle.size();
    }
    scanFrom = std::max(scanFrom, out_.size() - std::min(out_.size(), needle.size() - 1));
    return seen >= count;
  };
  for (;;) {
    if (countNew()) {
      return true;
    }
    if (!pumpOnce(std::min(deadline.remainingMs(), 50)) || deadline.passed()) {
      return countNew();
    }
  }
}

int ChildProcess::waitExit(Deadline deadline) {
  if (exitCode_) {
    return *exitCode_;
  }
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      while (pumpOnce(0) && (stdoutFd_ >= 0 || stderrFd_ >= 0)) {
      }
      exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return *exitCode_;
    }
    if (deadline.passed()) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
      exitCode_ = -1;
      return -1;
    }
    pumpOnce(std::min(deadline.remainingMs(), 20));
  }
}

void ChildProcess::signal(int signalNumber) { ::kill(pid_, signalNumber); }

RunResult runWithInput(std::string_view input, ChildProcess::Options options) {
  ChildProcess child(std::move(options));
  child.write(input);
  child.closeStdin();
  const int code = child.waitExit();
  return {child.out(), child.err(), code};
}

bool holdsSanitizerReport(std::string_view err) {
  return err.find("Sanitizer") != std::string_view::npos || err.find("runtime error:") != std::string_view::npos;
}

std::size_t countOf(std::string_view text, std::string_view needle) {
  std::size_t count = 0;
  for (std::size_t at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + needle.size())) {
    ++count;
  }
  return count;
}

}  // namespace quill::test
