#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "public_suffix/public_suffix.hpp"

namespace {

using public_suffix::is_ip_literal;

// Each text is checked against the recogniser and against glibc's inet_pton,
// which takes exactly the addresses without a zone: the two check each other.
bool glibc_takes(std::string_view text) {
    const std::string copy(text);
    unsigned char address[16];
    return inet_pton(AF_INET, copy.c_str(), address) == 1 ||
           inet_pton(AF_INET6, copy.c_str(), address) == 1;
}

enum class Kind {
    kAddress,       // an IP address in a standard text form
    kZoned,         // an IPv6 address with a zone, which inet_pton refuses
    kNotAnAddress,
};

struct Case {
    std::string_view text;
    Kind kind;
};

using enum Kind;
using namespace std::string_view_literals;

constexpr Case kCases[] = {
    // IPv4
    {"0.0.0.0", kAddress}, {"192.0.2.1", kAddress}, {"255.255.255.255", kAddress},
    {"10.0.0.1", kAddress}, {"1.2.3.4", kAddress},
    // IPv6, full and with leading zeros left out or kept
    {"2001:db8:0:0:1:0:0:1", kAddress}, {"2001:0db8:0000:0000:0001:0000:0000:0001", kAddress},
    {"FE80:0:0:0:0:0:0:1", kAddress}, {"fFfF:ffff:FFFF:ffff:ffff:ffff:ffff:ffff", kAddress},
    // compressed: "::" for one group or more, anywhere
    {"::", kAddress}, {"::1", kAddress}, {"1::", kAddress}, {"2001:db8::1", kAddress},
    {"1:2:3:4:5:6:7::", kAddress}, {"::2:3:4:5:6:7:8", kAddress}, {"1:2:3::6:7:8", kAddress},
    {"1::8", kAddress}, {"0::0", kAddress},
    // a dotted IPv4 part last
    {"::ffff:192.0.2.1", kAddress}, {"::192.0.2.1", kAddress}, {"1:2:3:4:5:6:1.2.3.4", kAddress},
    {"1::1.2.3.4", kAddress}, {"::ffff:0.0.0.0", kAddress}, {"64:ff9b::255.255.255.255", kAddress},
    {"1:2:3:4:5::1.2.3.4", kAddress},
    // any non-empty zone after an IPv6 address, any byte in it, NUL too
    // (found by fuzzing the reference)
    {"fe80::1%e5\x02\0\0"sv, kZoned}, {"fe80::1%eth0", kZoned}, {"fe80::1%1", kZoned},
    {"::1%x", kZoned}, {"::1%%", kZoned}, {"fe80::1%a.b", kZoned}, {"fe80::1%eth0.5", kZoned},
    {"fe80::1% ", kZoned}, {"::ffff:1.2.3.4%z", kZoned}, {"1:2:3:4:5:6:7:8%\xFF", kZoned},
    {"::%::1", kZoned},
    // IPv4 near-misses
    {"01.2.3.4", kNotAnAddress}, {"1.02.3.4", kNotAnAddress}, {"1.2.3.00", kNotAnAddress},
    {"00.0.0.0", kNotAnAddress}, {"1.2.3", kNotAnAddress}, {"1.2.3.4.5", kNotAnAddress},
    {"256.1.1.1", kNotAnAddress}, {"1.2.3.256", kNotAnAddress}, {"1.2.3.1000", kNotAnAddress},
    {"1.2.3.4.", kNotAnAddress}, {".1.2.3.4", kNotAnAddress}, {"1..2.3", kNotAnAddress},
    {"1.2.3.-4", kNotAnAddress}, {"1.2.3.+4", kNotAnAddress}, {"0x1.2.3.4", kNotAnAddress},
    {"1.2.3.4 ", kNotAnAddress}, {" 1.2.3.4", kNotAnAddress}, {"1.2.3.a", kNotAnAddress},
    {"1.2.3.4/24", kNotAnAddress}, {"1.2.3.4:80", kNotAnAddress}, {"1.2.3.4%x", kNotAnAddress},
    {"1.2.3.4%eth0", kNotAnAddress}, {"１.2.3.4", kNotAnAddress},
    // IPv6 near-misses
    {":", kNotAnAddress}, {":::", kNotAnAddress}, {"1:::2", kNotAnAddress}, {"::1::", kNotAnAddress},
    {"1::2::3", kNotAnAddress}, {"1:2:3:4:5:6:7:8::", kNotAnAddress},
    {"::1:2:3:4:5:6:7:8", kNotAnAddress}, {"1:2:3:4:5:6:7:8:9", kNotAnAddress},
    {"1:2:3:4:5:6:7", kNotAnAddress}, {"1:2:3:4:5:6:7:", kNotAnAddress},
    {":1:2:3:4:5:6:7:8", kNotAnAddress}, {"1:2:3:4:5:6:7:8:", kNotAnAddress},
    {"12345::", kNotAnAddress}, {"::12345", kNotAnAddress}, {"g::1", kNotAnAddress},
    {"1:2:3:4:5:6:7:8%", kNotAnAddress}, {"::1%", kNotAnAddress}, {"1::2 ", kNotAnAddress},
    {"[::1]", kNotAnAddress}, {"::-1", kNotAnAddress},
    // IPv4 part in the wrong place, too long, or with a leading zero
    {"1.2.3.4::", kNotAnAddress}, {"1.2.3.4::1", kNotAnAddress}, {"::1.2.3.4:1", kNotAnAddress},
    {"::1.2.3.4.5", kNotAnAddress}, {"::1.2.3", kNotAnAddress},
    {"1:2:3:4:5:6:7:1.2.3.4", kNotAnAddress}, {"1:2:3:4:5:6:7:8:1.2.3.4", kNotAnAddress},
    {"::ffff:01.2.3.4", kNotAnAddress}, {"::ffff:1.2.3.256", kNotAnAddress},
    {"::ffff:1.2.3.04", kNotAnAddress}, {"1:2:3:4:5:1.2.3.4", kNotAnAddress},
    // a zone after anything but an IPv6 address, or empty
    {"192.0.2.1%eth0", kNotAnAddress}, {"fe80::g%eth0", kNotAnAddress}, {"fe80::1%", kNotAnAddress},
    // the first of '.', ':' and '%' decides
    {"%1.2.3.4", kNotAnAddress}, {"a%::1", kNotAnAddress}, {"x", kNotAnAddress},
    {"", kNotAnAddress}, {"1234", kNotAnAddress},
};

TEST(IpLiteral, AgreesWithTheTableAndWithGlibc) {
    for (const Case& c : kCases) {
        EXPECT_EQ(is_ip_literal(c.text), c.kind != kNotAnAddress) << c.text;
        EXPECT_EQ(glibc_takes(c.text), c.kind == kAddress) << c.text;
    }
}

}  // namespace
