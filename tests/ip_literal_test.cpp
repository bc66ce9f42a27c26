#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "public_suffix/public_suffix.hpp"

namespace {

using public_suffix::is_ip_literal;

// Without a zone, every case here is an address exactly when glibc's
// inet_pton takes it, so the two recognisers check each other.
bool glibc_takes(std::string_view text) {
    const std::string copy(text);
    unsigned char address[16];
    return inet_pton(AF_INET, copy.c_str(), address) == 1 ||
           inet_pton(AF_INET6, copy.c_str(), address) == 1;
}

constexpr std::string_view kAddresses[] = {
    // IPv4
    "0.0.0.0", "192.0.2.1", "255.255.255.255", "10.0.0.1", "1.2.3.4",
    // IPv6, full and with leading zeros left out or kept
    "2001:db8:0:0:1:0:0:1", "2001:0db8:0000:0000:0001:0000:0000:0001",
    "FE80:0:0:0:0:0:0:1", "fFfF:ffff:FFFF:ffff:ffff:ffff:ffff:ffff",
    // compressed: "::" for one group or more, anywhere
    "::", "::1", "1::", "2001:db8::1", "1:2:3:4:5:6:7::", "::2:3:4:5:6:7:8",
    "1:2:3::6:7:8", "1::8", "0::0",
    // a dotted IPv4 part last
    "::ffff:192.0.2.1", "::192.0.2.1", "1:2:3:4:5:6:1.2.3.4", "1::1.2.3.4",
    "::ffff:0.0.0.0", "64:ff9b::255.255.255.255", "1:2:3:4:5::1.2.3.4",
};

constexpr std::string_view kNotAddresses[] = {
    // IPv4 near-misses
    "01.2.3.4", "1.02.3.4", "1.2.3.00", "00.0.0.0", "1.2.3", "1.2.3.4.5",
    "256.1.1.1", "1.2.3.256", "1.2.3.1000", "1.2.3.4.", ".1.2.3.4", "1..2.3",
    "1.2.3.-4", "1.2.3.+4", "0x1.2.3.4", "1.2.3.4 ", " 1.2.3.4", "1.2.3.a",
    "1.2.3.4/24", "1.2.3.4:80", "1.2.3.4%x", "1.2.3.4%eth0", "１.2.3.4",
    // IPv6 near-misses
    ":", ":::", "1:::2", "::1::", "1::2::3", "1:2:3:4:5:6:7:8::", "::1:2:3:4:5:6:7:8",
    "1:2:3:4:5:6:7:8:9", "1:2:3:4:5:6:7", "1:2:3:4:5:6:7:", ":1:2:3:4:5:6:7:8",
    "1:2:3:4:5:6:7:8:", "12345::", "::12345", "g::1", "1:2:3:4:5:6:7:8%",
    "::1%", "1::2 ", "[::1]", "::-1",
    // IPv4 part in the wrong place, too long, or with a leading zero
    "1.2.3.4::", "1.2.3.4::1", "::1.2.3.4:1", "::1.2.3.4.5", "::1.2.3",
    "1:2:3:4:5:6:7:1.2.3.4", "1:2:3:4:5:6:7:8:1.2.3.4", "::ffff:01.2.3.4",
    "::ffff:1.2.3.256", "::ffff:1.2.3.04", "1:2:3:4:5:1.2.3.4",
    // the first of '.', ':' and '%' decides
    "%1.2.3.4", "a%::1", "x", "", "1234",
};

using namespace std::string_view_literals;

constexpr std::string_view kZoned[] = {
    "fe80::1%e5\x02\0\0"sv,  // any byte, NUL too (found by fuzzing the reference)
    "fe80::1%eth0", "fe80::1%1", "::1%x", "::1%%", "fe80::1%a.b", "fe80::1%eth0.5",
    "fe80::1% ", "::ffff:1.2.3.4%z", "1:2:3:4:5:6:7:8%\xFF", "::%::1",
};

TEST(IpLiteral, TakesEveryStandardForm) {
    for (const std::string_view text : kAddresses) {
        EXPECT_TRUE(is_ip_literal(text)) << text;
    }
}

TEST(IpLiteral, RefusesNearMisses) {
    for (const std::string_view text : kNotAddresses) {
        EXPECT_FALSE(is_ip_literal(text)) << text;
    }
}

TEST(IpLiteral, AgreesWithGlibcOnAddressesWithoutZone) {
    for (const std::string_view text : kAddresses) {
        EXPECT_TRUE(glibc_takes(text)) << text;
    }
    for (const std::string_view text : kNotAddresses) {
        EXPECT_FALSE(glibc_takes(text)) << text;
    }
}

TEST(IpLiteral, TakesIpv6WithAnyNonEmptyZone) {
    for (const std::string_view text : kZoned) {
        EXPECT_TRUE(is_ip_literal(text)) << text;
    }
}

TEST(IpLiteral, ZoneFollowsOnlyAnIpv6Address) {
    EXPECT_FALSE(is_ip_literal("192.0.2.1%eth0"));
    EXPECT_FALSE(is_ip_literal("fe80::g%eth0"));
    EXPECT_FALSE(is_ip_literal("fe80::1%"));
}

}  // namespace
