#pragma once

#include <cstdint>

namespace quill::test {

// A loopback port that was free a moment ago: bound to port 0, read back,
// released. Whoever listens next should set SO_REUSEADDR.
std::uint16_t freePort();

}  // namespace quill::test
