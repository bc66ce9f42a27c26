// The host of a URL: what the URL Standard's parser reads before and after
// it, for the special schemes, from the start of the input to the host's end.
#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#if defined(__SSE2__) && !defined(PUBLIC_SUFFIX_PORTABLE)
#define URL_SSE2 1
#include <emmintrin.h>
#endif

#include "byte_masks.hpp"
#include "public_suffix/url.hpp"

namespace public_suffix {
namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_slash(char c) { return c == '/' || c == '\\'; }

// Where a special URL's authority, or a file URL's host, ends.
bool ends_authority(char c) { return is_slash(c) || c == '?' || c == '#'; }

bool is_tab_or_newline(char c) { return c == '\t' || c == '\n' || c == '\r'; }

// `input` without the C0 controls and spaces at its ends.
std::string_view strip_controls_and_spaces(std::string_view input) {
    const auto control_or_space = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    while (!input.empty() && control_or_space(input.front())) {
        input.remove_prefix(1);
    }
    while (!input.empty() && control_or_space(input.back())) {
        input.remove_suffix(1);
    }
    return input;
}

enum class Scheme { kNone, kSpecial, kFile, kOther };

// The scheme that `input` starts with, and in `rest` what follows its colon.
// Only a special scheme, or one followed by "//", makes the input a URL
// with a scheme (kOther for the latter); else kNone, and the whole input
// is read as if "http://" stood before it.
Scheme scheme_of(std::string_view input, std::string_view& rest) {
    if (input.empty() || !is_alpha(input[0])) {
        return Scheme::kNone;
    }
    std::size_t end = 1;
    while (end < input.size() &&
           (is_alpha(input[end]) || is_digit(input[end]) || input[end] == '+' || input[end] == '-' ||
            input[end] == '.')) {
        ++end;
    }
    if (end == input.size() || input[end] != ':') {
        return Scheme::kNone;
    }
    std::string scheme(input.substr(0, end));
    for (char& c : scheme) {
        c = static_cast<char>(c | 0x20);
    }
    const std::string_view after = input.substr(end + 1);
    if (scheme == "file") {
        rest = after;
        return Scheme::kFile;
    }
    for (const std::string_view special : {"http", "https", "ws", "wss", "ftp"}) {
        if (scheme == special) {
            rest = after;
            return Scheme::kSpecial;
        }
    }
    return after.starts_with("//") ? Scheme::kOther : Scheme::kNone;
}

// A port: digits alone, at most 65535; or none.
bool is_valid_port(std::string_view port) {
    unsigned long value = 0;
    for (const char c : port) {
        if (!is_digit(c)) {
            return false;
        }
        value = value * 10 + static_cast<unsigned long>(c - '0');
        if (value > 65535) {
            return false;
        }
    }
    return true;
}

// A Windows drive letter, which a file URL reads as the start of its path.
bool is_drive_letter(std::string_view text) {
    return text.size() == 2 && is_alpha(text[0]) && (text[1] == ':' || text[1] == '|');
}

// Whether `text` may hold a tab, a line feed or a CR: whether it holds any
// byte below 0x0E, eight bytes at a time (names and URLs seldom do).
bool may_hold_tab_or_newline(std::string_view text) {
    constexpr std::uint64_t kOnes = 0x0101010101010101, kHigh = 0x8080808080808080;
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, sizeof word);
        if (((word - 0x0E * kOnes) & ~word & kHigh) != 0) {
            return true;
        }
    }
    for (; i < text.size(); ++i) {
        if (static_cast<unsigned char>(text[i]) < 0x0E) {
            return true;
        }
    }
    return false;
}

// The bytes that matter to a special URL's authority.
enum AuthorityByte : unsigned char { kPlain, kEnd, kAt, kColon, kOpenBracket, kCloseBracket };

constexpr std::array<AuthorityByte, 256> kAuthorityBytes = [] {
    std::array<AuthorityByte, 256> bytes{};
    bytes['/'] = bytes['\\'] = bytes['?'] = bytes['#'] = kEnd;
    bytes['@'] = kAt;
    bytes[':'] = kColon;
    bytes['['] = kOpenBracket;
    bytes[']'] = kCloseBracket;
    return bytes;
}();

// A special URL's authority, from after its slashes: the host, after the
// last "@" (what comes before it is user information), and the port after
// the first colon outside brackets that follows.
struct Authority {
    std::string_view host;
    std::string_view port;
    bool has_port = false;
};

// What find_authority has read so far.
class AuthorityReader {
public:
    // Takes the byte at `at`, of kind `kind` (not kPlain); false at the end.
    bool take(std::size_t at, AuthorityByte kind) {
        switch (kind) {
        case kEnd:
            end = at;
            return false;
        case kAt:
            host = at + 1;
            colon = std::string_view::npos;
            in_brackets_ = false;
            break;
        case kColon:
            colon = colon == std::string_view::npos && !in_brackets_ ? at : colon;
            break;
        case kOpenBracket:
            in_brackets_ = true;
            break;
        case kCloseBracket:
            in_brackets_ = false;
            break;
        case kPlain:
            break;
        }
        return true;
    }

    std::size_t host = 0, colon = std::string_view::npos, end = std::string_view::npos;

private:
    bool in_brackets_ = false;
};

#if URL_SSE2
// The bytes of the 16 at `at` that are no kPlain, as bits.
unsigned authority_bytes_16(const char* at) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    __m128i found = _mm_setzero_si128();
    for (const char c : std::string_view("/\\?#@:[]")) {
        found = _mm_or_si128(found, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c)));
    }
    return static_cast<unsigned>(_mm_movemask_epi8(found));
}
#endif

Authority find_authority(std::string_view rest) {
    AuthorityReader reader;
    std::size_t i = 0;
    bool more = true;
#if URL_SSE2
    for (; more && i + 16 <= rest.size(); i += 16) {
        for (unsigned found = authority_bytes_16(rest.data() + i); more && found != 0; found &= found - 1) {
            const std::size_t at = i + static_cast<std::size_t>(std::countr_zero(found));
            more = reader.take(at, kAuthorityBytes[static_cast<unsigned char>(rest[at])]);
        }
    }
#endif
    for (; more && i < rest.size(); ++i) {
        const AuthorityByte kind = kAuthorityBytes[static_cast<unsigned char>(rest[i])];
        more = kind == kPlain || reader.take(i, kind);
    }
    const std::size_t end = std::min(reader.end, rest.size());
    if (reader.colon == std::string_view::npos) {
        return {rest.substr(reader.host, end - reader.host), {}, false};
    }
    return {rest.substr(reader.host, reader.colon - reader.host), rest.substr(reader.colon + 1, end - reader.colon - 1),
            true};
}

// The length of the special scheme that `url` starts with, up to its colon
// ("http:" to "https:", in any case), or 0. "file:" is left to the full
// parser.
std::size_t special_scheme_length(std::string_view url) {
    // A letter's case is its bit 0x20 alone: (c | 0x20) == 't' is "t" or "T".
    const auto is = [url](std::size_t at, char lower) { return at < url.size() && (url[at] | 0x20) == lower; };
    const auto colon = [url](std::size_t at) { return at < url.size() && url[at] == ':'; };
    if (is(0, 'h')) {
        if (!is(1, 't') || !is(2, 't') || !is(3, 'p')) {
            return 0;
        }
        return colon(4) ? 4 : is(4, 's') && colon(5) ? 5 : 0;
    }
    if (is(0, 'w')) {
        if (!is(1, 's')) {
            return 0;
        }
        return colon(2) ? 2 : is(2, 's') && colon(3) ? 3 : 0;
    }
    return is(0, 'f') && is(1, 't') && is(2, 'p') && colon(3) ? 3 : 0;
}

}  // namespace

// Most URLs need none of the full parser's care: a special scheme or none,
// an authority of letters, digits, "-", ".", "_", "@" and ":", a port of
// digits or none. Their host is found in one pass over the authority, 16
// bytes at a time; anything else is left to the full parser.
bool HostParser::common_url_host(std::string_view url, Host& host) {
    if (url.empty() || static_cast<unsigned char>(url.front()) <= 0x20 ||
        static_cast<unsigned char>(url.back()) <= 0x20) {
        return false;
    }
    const std::size_t scheme = special_scheme_length(url);
    if (scheme == 0 && url.size() >= 5 && url[4] == ':' && (url[0] | 0x20) == 'f' && (url[1] | 0x20) == 'i' &&
        (url[2] | 0x20) == 'l' && (url[3] | 0x20) == 'e') {
        return false;  // a file URL's host is another matter
    }
    std::size_t from = scheme == 0 ? 0 : scheme + 1;
    while (from < url.size() && is_slash(url[from])) {
        ++from;
    }
    // The authority ends at its first end byte; its host starts after its
    // last "@" and ends at the first ":" after that.
    constexpr std::size_t kNone = std::string_view::npos;
    std::size_t start = from, colon = kNone, end = url.size();
    bool upper = false;
    char* const lowered = lowered_for(url.size());
    for (std::size_t i = from; i < url.size(); i += 16) {
        const url::ByteMasks masks = url::masks_at(url, i, lowered);
        const unsigned before_end = masks.end != 0 ? (masks.end & (0u - masks.end)) - 1 : ~0u;
        if ((masks.bytes & ~(masks.plain | masks.at | masks.colon) & before_end) != 0) {
            return false;
        }
        upper = upper || (masks.upper & before_end) != 0;
        const unsigned colons = masks.colon & before_end;
        if (const unsigned ats = masks.at & before_end; ats != 0) {
            const unsigned last = 31 - static_cast<unsigned>(std::countl_zero(ats));
            start = i + last + 1;
            const unsigned after = colons & ~((2u << last) - 1);
            colon = after != 0 ? i + static_cast<std::size_t>(std::countr_zero(after)) : kNone;
        } else if (colon == kNone && colons != 0) {
            colon = i + static_cast<std::size_t>(std::countr_zero(colons));
        }
        if (masks.end != 0) {
            end = i + static_cast<std::size_t>(std::countr_zero(masks.end));
            break;
        }
    }
    // Without a special scheme, "x:" and "//" (with tabs between the
    // slashes, even) may be a scheme of another kind.
    if (colon != kNone && scheme == 0 && end == colon + 1) {
        return false;
    }
    const std::size_t host_end = colon == kNone ? end : colon;
    if (host_end == start) {
        host = {HostError::kNoHost, HostKind::kEmpty, {}};
        return true;
    }
    host = finish_domain(std::string_view(upper ? lowered : url.data(), url.size()).substr(start, host_end - start));
    if (host.ok() && colon != kNone && !is_valid_port(url.substr(colon + 1, end - colon - 1))) {
        host = {HostError::kInvalidPort, HostKind::kEmpty, {}};
    }
    return true;
}

Host HostParser::url_host(std::string_view url) {
    if (Host host; common_url_host(url, host)) {
        return host;
    }
    return parsed_url_host(url);
}

Host HostParser::parsed_url_host(std::string_view url) {
    url = strip_controls_and_spaces(url);
    if (may_hold_tab_or_newline(url) && std::any_of(url.begin(), url.end(), is_tab_or_newline)) {
        cleaned_.clear();
        for (const char c : url) {
            if (!is_tab_or_newline(c)) {
                cleaned_ += c;
            }
        }
        url = cleaned_;
    }
    std::string_view rest = url;
    switch (scheme_of(url, rest)) {
    case Scheme::kOther:
        return {HostError::kUnsupportedScheme, HostKind::kEmpty, {}};
    case Scheme::kFile:
        return file_host(rest);
    case Scheme::kNone:
    case Scheme::kSpecial:
        break;
    }
    // Any run of slashes, either way, before the authority.
    while (!rest.empty() && is_slash(rest.front())) {
        rest.remove_prefix(1);
    }
    const Authority authority = find_authority(rest);
    if (authority.host.empty()) {
        return {HostError::kNoHost, HostKind::kEmpty, {}};
    }
    const Host parsed = parse_host(authority.host);
    if (parsed.ok() && authority.has_port && !is_valid_port(authority.port)) {
        return {HostError::kInvalidPort, HostKind::kEmpty, {}};
    }
    return parsed;
}

Host HostParser::file_host(std::string_view rest) {
    // "file:" and two slashes, either way, before a host; else none.
    if (rest.size() < 2 || !is_slash(rest[0]) || !is_slash(rest[1])) {
        return {HostError::kNone, HostKind::kEmpty, {}};
    }
    rest.remove_prefix(2);
    std::size_t end = 0;
    while (end < rest.size() && !ends_authority(rest[end])) {
        ++end;
    }
    const std::string_view host = rest.substr(0, end);
    if (host.empty() || is_drive_letter(host)) {
        return {HostError::kNone, HostKind::kEmpty, {}};
    }
    const Host parsed = parse_host(host);
    if (parsed.ok() && parsed.text == "localhost") {
        return {HostError::kNone, HostKind::kEmpty, {}};
    }
    return parsed;
}

}  // namespace public_suffix
