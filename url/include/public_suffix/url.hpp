// Host names as a browser's URL parser reads them: the host of a URL, and
// the host parser alone for a name, so that URLs and names in Unicode or in
// mixed case can be judged by the lookup, which takes a host's ASCII form.
//
// The host of a URL is the one the URL Standard's parser gives for the
// special schemes (http, https, ws, wss, ftp, file): leading and trailing C0
// controls and spaces stripped, tabs and newlines removed, the scheme, user
// information, port, path, query and fragment cut away, backslashes read as
// slashes, the host percent-decoded and converted to ASCII (UTS #46 with the
// Standard's options, by ICU), forbidden code points refused, the IPv4 forms
// a browser accepts written as dotted decimal, IPv6 compressed in brackets.
// Where a browser's parser fails, so does this, with the reason.
//
// A line counts as a URL with a scheme when it starts with one and a colon,
// and either the scheme is special or "//" follows the colon; any other line
// is read as if "http://" stood before it, as an address bar reads what is
// typed into it:
//   "https://user@Example.COM:8080/x"  -> domain "example.com"
//   "example.com:8080/path"            -> domain "example.com" (no scheme)
//   "mailto:me@example.com"            -> domain "example.com" (no "//": read
//                                         as user information and a host)
//   "http://0x7f.1/"                   -> IPv4 "127.0.0.1"
//   "http://[0:0::1]/"                 -> IPv6 "[::1]"
//   "http://exa%6Dple.com/"            -> domain "example.com"
//   "https://user@岐阜.jp/"             -> domain "xn--nit225k.jp"
//   "http://example.com\@evil.com/"    -> domain "example.com" (a backslash
//                                         ends the host, as a slash does)
//   "file:///etc/hosts"                -> empty host
//   "git://example.com/"               -> kUnsupportedScheme
//   "http://a b.com/"                  -> kForbiddenCodePoint
//   "http://1.2.3.256/"                -> kInvalidIpv4
//
// A HostParser holds ICU's converter and the bytes of the last host it gave;
// one per thread.
#ifndef PUBLIC_SUFFIX_URL_HPP
#define PUBLIC_SUFFIX_URL_HPP

#include <cstdint>
#include <string>
#include <string_view>

namespace public_suffix {

// What a host is.
enum class HostKind : std::uint8_t {
    kDomain,  // a name, in ASCII and lower case
    kIpv4,    // dotted decimal
    kIpv6,    // compressed, in brackets
    kEmpty,   // none, where the scheme allows that (file)
};

// Why there is no host.
enum class HostError : std::uint8_t {
    kNone,
    kUnsupportedScheme,   // "//" after a scheme that is not special
    kNoHost,              // none where the scheme needs one ("http:///x", "http://a@/")
    kInvalidPort,         // not digits, or above 65535
    kInvalidIpv6,
    kInvalidIpv4,         // ends in a number, but no IPv4 address
    kForbiddenCodePoint,  // a space, "%", "<", a control character, ...
    kInvalidDomain,       // refused by UTS #46, or empty once converted
};

// The reason as a few words ("unsupported scheme"); empty for kNone.
std::string_view host_error_text(HostError error);

// A host, or why there is none.
struct Host {
    HostError error = HostError::kNone;
    HostKind kind = HostKind::kEmpty;
    // The host; empty on an error. It lies within the input where the
    // input holds it as it stands (a name in lower case), else in the
    // parser, until its next call: so a host is not to be handed back to
    // the parser that gave it.
    std::string_view text;

    bool ok() const { return error == HostError::kNone; }
};

class HostParser {
public:
    // Opens ICU's UTS #46 converter; throws std::runtime_error when ICU
    // cannot (its data missing, no memory).
    HostParser();
    ~HostParser();
    HostParser(const HostParser&) = delete;
    HostParser& operator=(const HostParser&) = delete;

    // The host of `url`, as above.
    Host url_host(std::string_view url);

    // The host parser alone: `name` percent-decoded, converted to ASCII and
    // checked as a URL's host is, "[...]" read as IPv6. Nothing is stripped
    // or cut: a space, a tab or a "/" is a forbidden code point.
    //   "Example.COM" -> "example.com", "BÜCHER.de" -> "xn--bcher-kva.de",
    //   "0x7f.1" -> IPv4 "127.0.0.1", "a..b" -> "a..b", "" -> kInvalidDomain
    Host name_host(std::string_view name);

private:
    struct Converter;
    Host file_host(std::string_view after_scheme);
    Host parse_host(std::string_view input);
    Host domain_host(std::string_view domain, bool decoded);
    bool common_url_host(std::string_view url, Host& host);
    [[gnu::noinline]] Host parsed_url_host(std::string_view url);
    char* lowered_for(std::size_t size) {
        return lowered_.size() >= size + 16 ? lowered_.data() : grow_lowered(size + 16);
    }
    char* grow_lowered(std::size_t size);
    Host finish_domain(std::string_view host);

    Converter* converter_;
    std::string cleaned_;  // a URL without its tabs and newlines
    std::string decoded_;  // a host percent-decoded, or an IPv4 address
    std::string host_;     // what the last Host points at
    std::string lowered_;  // the bytes of the last input lowered, as a common one is read
};

}  // namespace public_suffix

#endif
