/*
 * Checks name lookup through a table of hosts and expected addresses, where 0 stands for no
 * result.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "platform/HostLookup.h"
#include "support/Loopback.h"

namespace quill {
namespace {

struct LookupCase {
  const char* what;
  Text host;
  std::uint32_t address;
  friend void PrintTo(const LookupCase& c, std::ostream* os) { *os << c.what; }
};

class HostLookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(HostLookup, GivesTheFirstIpv4AddressOrZero) {
  EXPECT_EQ(lookupIpv4(GetParam().host), GetParam().address) << GetParam().what;
}

using namespace std::string_literals;

// Characters are cut to their low byte before the lookup: U+0131 becomes 0x31, the digit 1, and
// U+0100 becomes 0, which ends the name. The s suffix keeps the embedded NUL in the text.
INSTANTIATE_TEST_SUITE_P(
    Table, HostLookup,
    ::testing::Values(LookupCase{"dotted address, first octet highest", u"10.1.2.3", 0x0A010203},
                      LookupCase{"host name", u"localhost", test::kLoopbackIp},
                      LookupCase{"NUL ends the name", u"127.0.0.1\0ignored"s, test::kLoopbackIp},
                      LookupCase{"a character goes as its low 8 bits", u"127.0.0.\u0131", test::kLoopbackIp},
                      LookupCase{"low 8 bits of zero end the name", u"127.0.0.1\u0100ignored", test::kLoopbackIp},
                      LookupCase{"name that does not resolve", u"no-such-host.invalid", 0},
                      LookupCase{"empty text", u"", 0}));

}  // namespace
}  // namespace quill
