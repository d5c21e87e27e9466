#pragma once

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include "platform/UniqueFd.h"

namespace quill::bench {

// A shard cannot run without its epoll, wake-up and timer descriptors, so
// failing to get one ends the run with the reason.
inline UniqueFd checkedFd(int fd, const char* what) {
  if (fd < 0) throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
  return UniqueFd(fd);
}

}  // namespace quill::bench
