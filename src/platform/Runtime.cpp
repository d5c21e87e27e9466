#include "platform/Runtime.h"

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>

namespace quill {

namespace {

// Async-signal-safe: only write(2) and _exit(2) below.
void writeRaw(int fd, const char* text, std::size_t length) {
  while (length > 0) {
    const ssize_t written = ::write(fd, text, length);
    if (written <= 0) {
      return;
    }
    text += written;
    length -= static_cast<std::size_t>(written);
  }
}

void onFatalSignal(int signalNumber) {
  char line[32] = "signal!:";
  std::size_t length = 8;
  char digits[12];
  int count = 0;
  for (unsigned value = static_cast<unsigned>(signalNumber); count == 0 || value != 0; value /= 10) {
    digits[count++] = static_cast<char>('0' + value % 10);
  }
  while (count > 0) {
    line[length++] = digits[--count];
  }
  line[length++] = '\n';
  writeRaw(STDOUT_FILENO, line, length);
  static const char kReceived[] = "Received Signal";
  writeRaw(STDERR_FILENO, kReceived, sizeof kReceived - 1);
  ::_exit(255);
}

void installSignalReports() {
  struct sigaction action {};
  action.sa_handler = onFatalSignal;
  sigemptyset(&action.sa_mask);
  for (const int signalNumber : {SIGILL, SIGSEGV, SIGABRT, SIGTERM}) {
    sigaction(signalNumber, &action, nullptr);
  }
  // A peer or a pipe that went away, or an output file at its size limit,
  // must show as a failed write (EPIPE, EFBIG), not end us.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

void raiseDescriptorLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
}

}  // namespace

void startPlatform() {
  static OnceFlag once;
  if (!once.enter()) {
    return;
  }
  installSignalReports();
  raiseDescriptorLimit();
}

void sleepMilliseconds(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

void reportUnhandledError(const char* text) { writeRaw(STDERR_FILENO, text, std::strlen(text)); }

}  // namespace quill
