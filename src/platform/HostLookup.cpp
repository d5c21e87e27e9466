#include "platform/HostLookup.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <memory>
#include <string>

namespace quill {

namespace {

using AddressList = std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)>;

AddressList resolveIpv4(const std::string& name) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0) {
    // A null pointer makes the returned list skip freeaddrinfo, so failure and no result look
    // alike to the caller.
    found = nullptr;
  }
  return AddressList(found, &::freeaddrinfo);
}

// The host name as the resolver gets it: one byte per character, its low 8
// bits, up to the first character whose low 8 bits are 0.
std::string resolverName(TextView host) {
  std::string name;
  name.reserve(host.size());
  for (const char16_t c : host) {
    // U+0141 becomes 0x41, the letter A.
    const auto byte = static_cast<char>(c & 0xFFu);
    if (byte == '\0') {
      break;
    }
    name.push_back(byte);
  }
  return name;
}

}  // namespace

std::uint32_t lookupIpv4(TextView host) {
  const AddressList found = resolveIpv4(resolverName(host));
  if (!found || found->ai_family != AF_INET || found->ai_addrlen < sizeof(sockaddr_in)) {
    return 0;
  }
  const auto* address = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
  return ntohl(address->sin_addr.s_addr);
}

}  // namespace quill
