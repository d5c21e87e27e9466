#pragma once

#include <cstdint>

#include "platform/Text.h"

namespace quill {

// The first IPv4 address of a host name or dotted address, first octet in the
// most significant byte; 0 when the resolver gives none. Waits while the
// system resolves the name.
std::uint32_t lookupIpv4(TextView host);

}  // namespace quill
