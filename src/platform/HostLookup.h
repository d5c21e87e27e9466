#pragma once

#include <cstdint>
#include <string>

#include "platform/Text.h"

namespace quill {

// The host name as the resolver gets it: one byte per character, its low 8
// bits, up to the first character whose low 8 bits are 0.
std::string resolverName(TextView host);

// The first IPv4 address of a host name or dotted address, first octet in the
// most significant byte; 0 when the resolver gives none. Waits while the
// system resolves the name.
std::uint32_t lookupIpv4(TextView host);

}  // namespace quill
