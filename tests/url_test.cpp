// HostParser on the rules of its own that the conformance suites do not
// reach: lines without a scheme, schemes that are not special, the errors
// it names, the host parser for a name alone, and the common URLs and
// names that a faster path of its own reads. (The URL Standard's own cases
// are url_conformance_test.py's.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "byte_masks.hpp"
#include "ip_address.hpp"
#include "public_suffix/url.hpp"

namespace {

using public_suffix::Host;
using public_suffix::HostError;
using public_suffix::HostKind;
using public_suffix::HostParser;

struct Case {
    std::string_view input;
    HostError error;
    HostKind kind;
    std::string_view host;
};

constexpr HostError kOk = HostError::kNone;
constexpr HostKind kDomain = HostKind::kDomain;
constexpr HostKind kEmpty = HostKind::kEmpty;

void expect_host(const Host& host, const Case& c) {
    EXPECT_EQ(host.error, c.error);
    EXPECT_EQ(host.ok(), c.error == kOk);
    if (c.error == kOk) {
        EXPECT_EQ(host.kind, c.kind);
        EXPECT_EQ(host.text, c.host);
    } else {
        EXPECT_TRUE(host.text.empty());
    }
}

TEST(UrlHost, ReadsEachLineAsAUrlOrAsHttpOfTheLine) {
    const Case cases[] = {
        // A special scheme, with any case, slashes either way or none.
        {"https://user:pw@Example.COM:8080/a?b#c", kOk, kDomain, "example.com"},
        {"HTTP:\\\\example.com\\x", kOk, kDomain, "example.com"},
        {"http:example.com", kOk, kDomain, "example.com"},
        {"wss://example.com", kOk, kDomain, "example.com"},
        // No scheme: read as if "http://" stood before the line.
        {"example.com", kOk, kDomain, "example.com"},
        {"Example.com/path?q", kOk, kDomain, "example.com"},
        {"example.com:8080", kOk, kDomain, "example.com"},
        {"localhost:3000/x", kOk, kDomain, "localhost"},
        {"user@example.com", kOk, kDomain, "example.com"},
        {"//example.com/x", kOk, kDomain, "example.com"},
        {"mailto:me@example.com", kOk, kDomain, "example.com"},
        {"1.2.3.4:80", kOk, HostKind::kIpv4, "1.2.3.4"},
        {"[::1]:80", kOk, HostKind::kIpv6, "[::1]"},
        // "//" after a scheme that is not special: not a host to guess at.
        {"git://example.com/x", HostError::kUnsupportedScheme, kEmpty, ""},
        {"android-app://com.example/", HostError::kUnsupportedScheme, kEmpty, ""},
        // What a browser reads around the host.
        {" \t http://a\tb.c\nom/ \n", kOk, kDomain, "ab.com"},
        {"http://example.com\\@evil.com/", kOk, kDomain, "example.com"},
        {"http://a@b@example.com/", kOk, kDomain, "example.com"},
        {"http://exa%6Dple.com/", kOk, kDomain, "example.com"},
        {"http://0x7f.1/", kOk, HostKind::kIpv4, "127.0.0.1"},
        {"http://[0:0::1]/", kOk, HostKind::kIpv6, "[::1]"},
        {"https://user@\u5c90\u961c.jp/", kOk, kDomain, "xn--nit225k.jp"},
        {"http://B\u00dcCHER.de/", kOk, kDomain, "xn--bcher-kva.de"},
        {"file:///etc/hosts", kOk, kEmpty, ""},
        {"file://localhost/etc/hosts", kOk, kEmpty, ""},
        {"file://C:/x", kOk, kEmpty, ""},
        {"file://Server/share", kOk, kDomain, "server"},
        // Failures, each with its reason.
        {"http://", HostError::kNoHost, kEmpty, ""},
        {"http://user@/x", HostError::kNoHost, kEmpty, ""},
        {"http://:80/", HostError::kNoHost, kEmpty, ""},
        {"http://example.com:65536/", HostError::kInvalidPort, kEmpty, ""},
        {"http://example.com:8a/", HostError::kInvalidPort, kEmpty, ""},
        {"http://example.com:65535/", kOk, kDomain, "example.com"},
        {"http://[::1/", HostError::kInvalidIpv6, kEmpty, ""},
        {"http://[1:2:3:4:5:6:7:8:9]/", HostError::kInvalidIpv6, kEmpty, ""},
        {"http://1.2.3.256/", HostError::kInvalidIpv4, kEmpty, ""},
        {"http://08/", HostError::kInvalidIpv4, kEmpty, ""},
        {"http://a%20b/", HostError::kForbiddenCodePoint, kEmpty, ""},
        {"http://a<b/", HostError::kForbiddenCodePoint, kEmpty, ""},
        {"http://%zz/", HostError::kForbiddenCodePoint, kEmpty, ""},
        {"http://xn--a.\u00df/", HostError::kInvalidDomain, kEmpty, ""},
        {"http://\xff.com/", HostError::kInvalidDomain, kEmpty, ""},
        {"http://\u00ad/", HostError::kInvalidDomain, kEmpty, ""},
        // A port error waits for the host's: the host is read first.
        {"http://a b:99999/", HostError::kForbiddenCodePoint, kEmpty, ""},
    };
    HostParser parser;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.input));
        expect_host(parser.url_host(c.input), c);
    }
}

TEST(UrlHost, NameHostIsTheHostParserAlone) {
    const Case cases[] = {
        {"Example.COM", kOk, kDomain, "example.com"},
        {"example.com.", kOk, kDomain, "example.com."},
        {"a..b", kOk, kDomain, "a..b"},
        {"xn--a", kOk, kDomain, "xn--a"},
        {"M\u00fcnchen.DE", kOk, kDomain, "xn--mnchen-3ya.de"},
        {"exa%6Dple.com", kOk, kDomain, "example.com"},
        {"0x7f.1", kOk, HostKind::kIpv4, "127.0.0.1"},
        {"3232235777", kOk, HostKind::kIpv4, "192.168.1.1"},
        {"[::ffff:1.2.3.4]", kOk, HostKind::kIpv6, "[::ffff:102:304]"},
        {"[1:0:0:2:0:0:0:3]", kOk, HostKind::kIpv6, "[1:0:0:2::3]"},
        {"[1:0:0:2:0:0:3:4]", kOk, HostKind::kIpv6, "[1::2:0:0:3:4]"},  // the first of two runs
        {"[::1.02.3.4]", HostError::kInvalidIpv6, kEmpty, ""},          // a leading zero
        // Nothing is cut or stripped: what a URL would end at is refused.
        {" example.com", HostError::kForbiddenCodePoint, kEmpty, ""},
        {"example.com/x", HostError::kForbiddenCodePoint, kEmpty, ""},
        {"a:80", HostError::kForbiddenCodePoint, kEmpty, ""},
        {"a\tb", HostError::kForbiddenCodePoint, kEmpty, ""},
        {"", HostError::kInvalidDomain, kEmpty, ""},
        {"1.2.3.4.5", HostError::kInvalidIpv4, kEmpty, ""},
        {"[::1", HostError::kInvalidIpv6, kEmpty, ""},
    };
    HostParser parser;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.input));
        expect_host(parser.name_host(c.input), c);
    }
}

TEST(UrlHost, EveryErrorHasItsOwnText) {
    EXPECT_EQ(public_suffix::host_error_text(HostError::kNone), "");
    const HostError errors[] = {HostError::kUnsupportedScheme, HostError::kNoHost,
                                HostError::kInvalidPort,       HostError::kInvalidIpv6,
                                HostError::kInvalidIpv4,       HostError::kForbiddenCodePoint,
                                HostError::kInvalidDomain};
    for (const HostError a : errors) {
        EXPECT_FALSE(public_suffix::host_error_text(a).empty());
        for (const HostError b : errors) {
            EXPECT_EQ(a == b, public_suffix::host_error_text(a) == public_suffix::host_error_text(b));
        }
    }
}

// The bytes a URL's parser tells apart, and pieces that make them into
// URLs of every shape: the common ones, and their neighbours that the full
// parser must read.
std::string random_url(std::mt19937& random) {
    static const std::vector<std::string_view> schemes = {
        "", "", "", "http:", "https:", "HTTPS:", "Ws:", "wss:", "ftp:", "file:", "FILE:", "foo:", "h2:",
        "https2:", "mailto:", "fil:", "httpx:", "a+b.c-d:", "\thttp:", " http:", "ht\ttp:"};
    static const std::vector<std::string_view> slashes = {"", "//", "//", "/", "\\", "///", "/\\", "/\t/"};
    // Some long enough that what the authority holds spans blocks of 16.
    static const std::vector<std::string_view> users = {
        "", "", "", "user@", "u:p@", "a@b@", ":@", "@", "u%40@", "U:\x01@", "a-long-user-name:and-its-password@",
        "user:password@more.than.sixteen@", "0123456789abcde:@"};
    static const std::vector<std::string_view> labels = {
        "example", "Example", "COM", "com", "a", "0x7f", "1", "256", "09", "0X", "xn--a", "", "%41", "%",
        "\xc3\xa9", "a b", "_x", "a-b", "[::1]", "[", "]", "<", "|", "^", "\x7f", "\n", "~!$&'()*+,;="};
    static const std::vector<std::string_view> ports = {"", "", "", ":", ":80", ":8080", ":65535", ":65536",
                                                        ":x", "://", ":\t1", "::"};
    static const std::vector<std::string_view> tails = {"", "", "/", "/path?q=1", "?q", "#f", "\\x", "/a@b:c",
                                                        "\t", " ", "/\xff"};
    const auto pick = [&random](const std::vector<std::string_view>& pieces) {
        return pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(random)];
    };
    std::string url;
    url += pick(schemes);
    url += pick(slashes);
    url += pick(users);
    const int count = std::uniform_int_distribution<int>(0, 6)(random);
    for (int i = 0; i < count; ++i) {
        url += i > 0 ? "." : "";
        url += pick(labels);
    }
    url += pick(ports);
    url += pick(tails);
    return url;
}

void expect_same_host(const Host& found, const Host& expected) {
    EXPECT_EQ(found.error, expected.error);
    EXPECT_EQ(found.kind, expected.kind);
    EXPECT_EQ(found.text, expected.text);
}

TEST(UrlHost, TheCommonPathAgreesWithTheFullParser) {
    // A leading space is stripped before anything else is read, and leaves
    // a URL to the full parser alone: a URL and the same with a space
    // before it must have one host, whichever path read the first.
    HostParser parser, full;
    std::mt19937 random(20270104);
    for (int round = 0; round < 200000; ++round) {
        const std::string url = random_url(random);
        SCOPED_TRACE(url);
        const Host host = parser.url_host(url);
        expect_same_host(host, full.url_host(" " + url));
        // A name alone: its first byte percent-encoded is the same name,
        // but one only the full parser decodes ("[" begins an IPv6 address
        // as it stands).
        if (url.empty() || url[0] == '%' || url[0] == '[') {
            continue;
        }
        static constexpr char kHex[] = "0123456789ABCDEF";
        const auto first = static_cast<unsigned char>(url[0]);
        std::string encoded = {'%', kHex[first >> 4], kHex[first & 15]};
        encoded += url.substr(1);
        expect_same_host(parser.name_host(url), full.name_host(encoded));
    }
}

TEST(UrlHost, ByteMasksOfEveryBlockEqualTheirPortableForm) {
    // Every byte at every place of every text up to 40 bytes long, so
    // that the last block's load (shifted, or copied from a short text)
    // is met at every length.
    std::mt19937 random(7);
    std::string text;
    for (std::size_t size = 0; size <= 40; ++size) {
        for (int byte = 0; byte < 256; ++byte) {
            text.assign(size, 'a');
            for (char& c : text) {
                c = static_cast<char>(random() % 256);
            }
            for (std::size_t at = 0; at < size; ++at) {
                const char kept = text[at];
                text[at] = static_cast<char>(byte);
                for (std::size_t from = 0; from < size; ++from) {
                    std::string fast_lowered(size + 16, '\0'), slow_lowered(size + 16, '\0');
                    const public_suffix::url::ByteMasks fast =
                        public_suffix::url::masks_at(text, from, fast_lowered.data());
                    const public_suffix::url::ByteMasks slow =
                        public_suffix::url::masks_at_portable(text, from, slow_lowered.data());
                    const std::size_t count = std::min<std::size_t>(16, size - from);
                    ASSERT_EQ(fast_lowered.substr(from, count), slow_lowered.substr(from, count));
                    ASSERT_EQ(fast.end, slow.end) << size << " " << at << " " << from;
                    ASSERT_EQ(fast.at, slow.at);
                    ASSERT_EQ(fast.colon, slow.colon);
                    ASSERT_EQ(fast.plain, slow.plain);
                    ASSERT_EQ(fast.bytes, slow.bytes);
                    // What a name alone asks for.
                    std::string name_lowered(size + 16, '\0');
                    const public_suffix::url::ByteMasks name =
                        public_suffix::url::masks_at<false>(text, from, name_lowered.data());
                    ASSERT_EQ(name.plain, slow.plain);
                    ASSERT_EQ(name.upper, slow.upper);
                    ASSERT_EQ(name.bytes, slow.bytes);
                    ASSERT_EQ(name_lowered.substr(from, count), slow_lowered.substr(from, count));
                    ASSERT_EQ(fast.upper, slow.upper);
                }
                text[at] = kept;
            }
        }
    }
}

TEST(UrlHost, AnAddressInDottedDecimalIsItsOwnSerialization) {
    // Exactly the addresses that the IPv4 parser writes back as they
    // stand: every string of digits and dots up to 16 bytes that one
    // random walk meets, and the edges.
    std::mt19937 random(4);
    std::vector<std::string> texts = {"0.0.0.0", "255.255.255.255", "256.0.0.0", "1.2.3.04", "01.2.3.4", "1.2.3",
                                      "1.2.3.4.", "1.2.3.4.5", "1..3.4", ".1.2.3", "1.2.3.4444", "0.0.0.00"};
    for (int i = 0; i < 200000; ++i) {
        std::string text(std::uniform_int_distribution<std::size_t>(1, 16)(random), '0');
        for (char& c : text) {
            const unsigned pick = random() % 13;
            c = pick < 3 ? '.' : static_cast<char>('0' + (pick < 6 ? pick - 3 : random() % 10));
        }
        texts.push_back(text);
    }
    std::string parsed;
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        const bool itself = public_suffix::url::parse_ipv4(text, parsed) && parsed == text;
        EXPECT_EQ(public_suffix::url::is_dotted_decimal(text), itself);
    }
}

}  // namespace
