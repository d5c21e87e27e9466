// quill_loadgen: drives chat users against a running server and prints one
// key=value report line; see bench/README.md.
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <exception>
#include <iostream>
#include <string_view>

#include "LoadRun.h"
#include "Options.h"

namespace {

// Ten thousand users need ten thousand descriptors; the soft limit is usually 1024.
void raiseDescriptorLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
}

// For the scripts: a loopback port that was free a moment ago (bound to 0).
int printFreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return 3;
  }
  ::close(fd);
  std::cout << ntohs(address.sin_port) << std::endl;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "--free-port") return printFreePort();
  const auto options = quill::bench::parseOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (!options) return 3;
  signal(SIGPIPE, SIG_IGN);
  raiseDescriptorLimit();
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  if (limit.rlim_cur < options->users + 64) {
    std::cerr << "quill_loadgen: descriptor limit " << limit.rlim_cur << " is too low for " << options->users
              << " users\n";
    return 3;
  }
  try {
    quill::bench::LoadRun run(*options);
    const quill::bench::Report report = run.execute();
    std::cout << report.format() << std::endl;
    return report.exitCode();
  } catch (const std::exception& error) {
    std::cerr << "quill_loadgen: " << error.what() << "\n";
    return 3;
  }
}
