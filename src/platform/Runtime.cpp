#include "platform/Runtime.h"

#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstring>
#include <limits>
#include <thread>

namespace quill {

namespace {

// Async-signal-safe: only write(2), memcpy and _exit(2) below.
void writeRaw(int fd, const char* text, std::size_t length) {
  while (length > 0) {
    const ssize_t written = ::write(fd, text, length);
    // A failure ends the attempt silently, and an interrupted write counts as one.
    if (written <= 0) {
      return;
    }
    text += written;
    length -= static_cast<std::size_t>(written);
  }
}

constexpr char kSignalTag[] = "signal!:";
constexpr char kSignalReceived[] = "Received Signal";
// The decimal digits of any unsigned int: ten for 32 bits.
constexpr std::size_t kMostDigits = std::numeric_limits<unsigned>::digits10 + 1;

void onFatalSignal(int signalNumber) {
  // Built on the stack: no allocation or stdio is safe in a signal handler.
  std::array<char, sizeof kSignalTag + kMostDigits + 1> line{};
  std::size_t length = sizeof kSignalTag - 1;
  std::memcpy(line.data(), kSignalTag, length);
  std::array<char, kMostDigits> digits{};
  std::size_t count = 0;
  for (unsigned value = static_cast<unsigned>(signalNumber); count == 0 || value != 0; value /= 10) {
    digits[count++] = static_cast<char>('0' + value % 10);
  }
  while (count > 0) {
    line[length++] = digits[--count];
  }
  line[length++] = '\n';
  writeRaw(STDOUT_FILENO, line.data(), length);
  writeRaw(STDERR_FILENO, kSignalReceived, sizeof kSignalReceived - 1);
  ::_exit(kUnhandledErrorExitCode);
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
  // An unprivileged process may raise its soft limit up to the hard one, so this needs no special
  // rights.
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
