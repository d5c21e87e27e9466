#pragma once

#include <cstdint>

#include "platform/Text.h"

namespace quill::test {

// Every test talks over the loopback interface. The number is as TSocket and
// the host lookup give an address: the first octet in the most significant
// byte.
inline constexpr std::uint32_t kLoopbackIp = 0x7F000001;
inline constexpr char kLoopbackDotted[] = "127.0.0.1";
inline constexpr char16_t kLoopbackDottedText[] = u"127.0.0.1";

}  // namespace quill::test
