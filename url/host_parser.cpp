// The host parser: percent-decoding, the conversion to ASCII and the checks
// that a URL's host must pass, and the IP address forms.
#include <unicode/uidna.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#if defined(__SSE2__) && !defined(PUBLIC_SUFFIX_PORTABLE)
#define URL_SSE2 1
#include <emmintrin.h>
#endif

#include "byte_masks.hpp"
#include "ip_address.hpp"
#include "public_suffix/url.hpp"

namespace public_suffix {
namespace {

bool is_ascii(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

// `text` with every "%" and two hex digits as the byte they spell, into
// `out`; any other "%" stays as it is.
void percent_decode(std::string_view text, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && url::hex_value(text[i + 1]) >= 0 && url::hex_value(text[i + 2]) >= 0) {
            out += static_cast<char>(url::hex_value(text[i + 1]) * 16 + url::hex_value(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
}

// Each byte lowered (A-Z), and what it is (forbidden, not ASCII, upper
// case) as bits, for one test of a whole domain.
constexpr std::array<char, 256> kLowered = [] {
    std::array<char, 256> lowered{};
    for (unsigned byte = 0; byte < 256; ++byte) {
        lowered[byte] = static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte | 0x20 : byte);
    }
    return lowered;
}();
constexpr unsigned kForbiddenBit = 1, kNonAsciiBit = 2, kUpperBit = 4;
constexpr std::array<unsigned char, 256> kDomainBits = [] {
    std::array<unsigned char, 256> bits{};
    for (unsigned byte = 0; byte < 256; ++byte) {
        // Forbidden: C0 controls, the space, DEL, and (below) those that
        // mean something else in a URL.
        bits[byte] = byte <= 0x20 || byte == 0x7F ? kForbiddenBit
                     : byte >= 0x80               ? kNonAsciiBit
                     : byte >= 'A' && byte <= 'Z' ? kUpperBit
                                                  : 0;
    }
    for (const char c : std::string_view("#%/:<>?@[\\]^|")) {
        bits[static_cast<unsigned char>(c)] = kForbiddenBit;
    }
    return bits;
}();

#if URL_SSE2
// The kDomainBits of 16 bytes at `in`, lowered into `out` unless it is null.
unsigned lower_16(const char* in, char* out) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    const auto is = [bytes](char c) { return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c)); };
    // C0 controls and the space (unsigned, at most 0x20), DEL, and the rest.
    __m128i forbidden = _mm_cmpeq_epi8(_mm_subs_epu8(bytes, _mm_set1_epi8(0x20)), _mm_setzero_si128());
    forbidden = _mm_or_si128(forbidden, is(0x7F));
    for (const char c : std::string_view("#%/:<>?@[\\]^|")) {
        forbidden = _mm_or_si128(forbidden, is(c));
    }
    // A-Z, as signed bytes: those of 0x80 and above are below 'A'.
    const __m128i upper = _mm_and_si128(_mm_cmpgt_epi8(bytes, _mm_set1_epi8('A' - 1)),
                                        _mm_cmplt_epi8(bytes, _mm_set1_epi8('Z' + 1)));
    if (out != nullptr) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                         _mm_or_si128(bytes, _mm_and_si128(upper, _mm_set1_epi8(0x20))));
    }
    return (_mm_movemask_epi8(forbidden) != 0 ? kForbiddenBit : 0) |
           (_mm_movemask_epi8(bytes) != 0 ? kNonAsciiBit : 0) | (_mm_movemask_epi8(upper) != 0 ? kUpperBit : 0);
}
#endif

// The kDomainBits of every byte of `domain`, or'ed, and with `out` not
// null the domain lowered into it (as large as the domain).
unsigned domain_bits(std::string_view domain, char* out) {
    unsigned bits = 0;
    std::size_t i = 0;
#if URL_SSE2
    for (; i + 16 <= domain.size(); i += 16) {
        bits |= lower_16(domain.data() + i, out != nullptr ? out + i : nullptr);
    }
#endif
    for (; i < domain.size(); ++i) {
        const auto byte = static_cast<unsigned char>(domain[i]);
        if (out != nullptr) {
            out[i] = kLowered[byte];
        }
        bits |= kDomainBits[byte];
    }
    return bits;
}

bool has_forbidden(std::string_view domain) {
    for (const char c : domain) {
        if (kDomainBits[static_cast<unsigned char>(c)] & kForbiddenBit) {
            return true;
        }
    }
    return false;
}

// The errors of UTS #46 that the URL Standard's options turn off: it does
// not check hyphens or DNS lengths, and an empty label is its own concern.
constexpr std::uint32_t kIgnoredErrors = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                         UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                         UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

}  // namespace

// ICU's UTS #46 converter, with the URL Standard's options: nontransitional,
// the bidi and joiner checks, no STD3 rules.
struct HostParser::Converter {
    UIDNA* idna = nullptr;

    // `domain` (UTF-8) to ASCII into `out`; false when UTS #46 refuses it,
    // or when it is too long for ICU's sizes (a gigabyte and more).
    bool to_ascii(std::string_view domain, std::string& out) const {
        if (domain.size() > static_cast<std::size_t>(INT32_MAX / 4)) {
            return false;
        }
        out.resize(domain.size() + 64);
        for (;;) {
            UErrorCode status = U_ZERO_ERROR;
            UIDNAInfo info = UIDNA_INFO_INITIALIZER;
            const int32_t size = uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()),
                                                        out.data(), static_cast<int32_t>(out.size()), &info, &status);
            if (status == U_BUFFER_OVERFLOW_ERROR) {
                out.resize(static_cast<std::size_t>(size));
                continue;
            }
            if (U_FAILURE(status)) {
                return false;
            }
            out.resize(static_cast<std::size_t>(size));
            return (info.errors & ~kIgnoredErrors) == 0 && is_ascii(out);
        }
    }
};

std::string_view host_error_text(HostError error) {
    switch (error) {
    case HostError::kNone:
        return "";
    case HostError::kUnsupportedScheme:
        return "unsupported scheme";
    case HostError::kNoHost:
        return "no host";
    case HostError::kInvalidPort:
        return "invalid port";
    case HostError::kInvalidIpv6:
        return "invalid IPv6 address";
    case HostError::kInvalidIpv4:
        return "invalid IPv4 address";
    case HostError::kForbiddenCodePoint:
        return "forbidden code point";
    case HostError::kInvalidDomain:
        return "invalid domain";
    }
    return "";
}

HostParser::HostParser() : converter_(new Converter) {
    UErrorCode status = U_ZERO_ERROR;
    converter_->idna = uidna_openUTS46(UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE |
                                           UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ,
                                       &status);
    if (U_FAILURE(status)) {
        delete converter_;
        throw std::runtime_error(std::string("ICU's UTS #46 converter: ") + u_errorName(status));
    }
}

HostParser::~HostParser() {
    uidna_close(converter_->idna);
    delete converter_;
}

Host HostParser::name_host(std::string_view name) {
    // The common name: letters, digits, "-", "." and "_", which ask for
    // nothing but lowering.
    bool upper = false;
    char* const lowered = lowered_for(name.size());
    for (std::size_t i = 0; i < name.size(); i += 16) {
        const url::ByteMasks masks = url::masks_at<false>(name, i, lowered);
        if (masks.plain != masks.bytes) {
            return parse_host(name);
        }
        upper = upper || masks.upper != 0;
    }
    return finish_domain(upper ? std::string_view(lowered, name.size()) : name);
}

char* HostParser::grow_lowered(std::size_t size) {
    lowered_.resize(size);
    return lowered_.data();
}

Host HostParser::parse_host(std::string_view input) {
    if (input.starts_with('[')) {
        if (!input.ends_with(']') || !url::parse_ipv6(input.substr(1, input.size() - 2), host_)) {
            return {HostError::kInvalidIpv6, HostKind::kEmpty, {}};
        }
        return {HostError::kNone, HostKind::kIpv6, host_};
    }
    return domain_host(input, false);
}

// A host that is no IPv6 address, percent-decoded unless it is `decoded`
// already. An ASCII domain is only lowered: UTS #46 would give it back in
// lower case, with its "xn--" labels unchecked, as the URL Standard has it.
// One in lower case already (most) is the host as it stands, not copied.
Host HostParser::domain_host(std::string_view domain, bool decoded) {
    const unsigned bits = domain_bits(domain, nullptr);
    // Most domains hold no "%", which is a forbidden byte: they are
    // decoded only then.
    if ((bits & (kForbiddenBit | kNonAsciiBit)) != 0 && !decoded && domain.find('%') != std::string_view::npos) {
        percent_decode(domain, decoded_);
        return domain_host(decoded_, true);
    }
    if ((bits & kNonAsciiBit) != 0) {
        // A forbidden byte may be part of a character that UTS #46
        // composes: "<" and U+0338 are U+226E.
        if (!converter_->to_ascii(domain, host_)) {
            return {HostError::kInvalidDomain, HostKind::kEmpty, {}};
        }
        if (has_forbidden(host_)) {
            return {HostError::kForbiddenCodePoint, HostKind::kEmpty, {}};
        }
        return finish_domain(host_);
    }
    if ((bits & kForbiddenBit) != 0) {
        return {HostError::kForbiddenCodePoint, HostKind::kEmpty, {}};
    }
    // A decoded domain lies in decoded_, which the IPv4 parse writes: it is
    // copied as a lowered one is.
    if ((bits & kUpperBit) == 0 && !decoded) {
        return finish_domain(domain);
    }
    host_.resize(domain.size());
    domain_bits(domain, host_.data());
    return finish_domain(host_);
}

Host HostParser::finish_domain(std::string_view host) {
    if (host.empty()) {
        return {HostError::kInvalidDomain, HostKind::kEmpty, {}};
    }
    if (url::ends_in_number(host)) {
        if (url::is_dotted_decimal(host)) {
            return {HostError::kNone, HostKind::kIpv4, host};
        }
        if (!url::parse_ipv4(host, decoded_)) {
            return {HostError::kInvalidIpv4, HostKind::kEmpty, {}};
        }
        host_.swap(decoded_);
        return {HostError::kNone, HostKind::kIpv4, host_};
    }
    return {HostError::kNone, HostKind::kDomain, host};
}

}  // namespace public_suffix
