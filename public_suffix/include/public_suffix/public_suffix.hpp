// Registrable domains by a public suffix list compiled into the program.
// The comments below are the contract: the one statement of how a name is
// judged, which the README and the man pages follow.
//
// Names are compared with the list byte for byte: no case folding, no
// conversion of internationalised labels, no removal of a trailing dot. Only
// "." separates labels; every other byte belongs to one. Nothing allocates,
// and the cost grows linearly with the length of the name.
//
// The header needs C++17 (std::optional, std::string_view). An older
// standard gets one plain error instead of the errors the rest would raise;
// the rest is skipped, since the #endif at the end closes this #if.
#if __cplusplus < 201703L
#error "public_suffix.hpp needs C++17 or later (e.g. -std=c++17)"
#elif !defined(PUBLIC_SUFFIX_PUBLIC_SUFFIX_HPP)
#define PUBLIC_SUFFIX_PUBLIC_SUFFIX_HPP

#include <optional>
#include <string_view>

// A shared build of the library is compiled with -fvisibility=hidden, so
// that it exports these functions and none of its internals; the build,
// and its CMake package and pkg-config file for its callers, define
// PUBLIC_SUFFIX_SHARED. The static library leaves visibility to whatever
// links it in (a plugin may keep the lookup to itself).
#if defined(PUBLIC_SUFFIX_SHARED) && defined(__GNUC__)
#define PUBLIC_SUFFIX_API __attribute__((visibility("default")))
#else
#define PUBLIC_SUFFIX_API
#endif

namespace public_suffix {

// Returns the registrable domain of `name`, the public suffix and the one label
// left of it, as the trailing bytes of `name` itself. Returns nothing when
//   1. a label is empty (a leading or trailing dot, or two dots in a row),
//   2. the whole name is an IP address (see is_ip_literal), or
//   3. the public suffix is the whole name.
// The public suffix is the part covered by the prevailing rule: a matching
// exception rule, minus its leftmost label; else the matching rule with the
// most labels ("*" matches any one label); else the name's last label.
//
// With a list holding "com", "*.ck" and "!www.ck":
//   "www.example.com" -> "example.com"
//   "example.com"     -> "example.com"
//   "com"             -> nothing      (a public suffix)
//   "a.b.ck"          -> "a.b.ck"     (*.ck makes b.ck a public suffix)
//   "www.ck"          -> "www.ck"     (the exception cuts the suffix to ck)
//   "Example.COM"     -> "Example.COM" (COM matches no rule, so it is the suffix)
//   "example.com."    -> nothing      (empty last label)
//   "192.0.2.1"       -> nothing      (an IPv4 address)
PUBLIC_SUFFIX_API std::optional<std::string_view> registrable_domain(std::string_view name);

enum class Verdict {
    kValid,      // the name is a registrable domain
    kSubdomain,  // the name lies below a registrable domain
    kInvalid,    // the name is empty or has no registrable domain
};

// The section of the list that a rule comes from.
enum class Section : unsigned char {
    kNone,     // no rule: the default rule "*" prevailed
    kIcann,    // the ICANN section
    kPrivate,  // the private section
};

// The rules a lookup judges by.
enum class Rules : unsigned char {
    kAll,        // both sections alike, as registrable_domain and judge do
    kIcannOnly,  // the ICANN section's alone: the same algorithm, applied as
                 // if the private section were empty
};

// Everything one lookup of a name finds.
struct Match {
    // The public suffix, as the trailing bytes of the name. Nothing when a
    // label is empty or the name is an IP address (so no rule applies).
    std::optional<std::string_view> suffix;
    // The registrable domain, exactly as registrable_domain gives it (with
    // the same rules): nothing as well when the suffix is the whole name.
    std::optional<std::string_view> domain;
    // The section of the prevailing rule: kNone for the default rule, and
    // when there is no suffix.
    Section section = Section::kNone;
    // What judge gives for the name as it stands (look_up does not trim):
    // kValid when the domain is the whole name, kSubdomain when it is less,
    // kInvalid without a domain.
    Verdict verdict = Verdict::kInvalid;
};

// The public suffix, registrable domain, prevailing rule's section and
// verdict of `name`, in one lookup, judged by both sections or by the ICANN
// section alone. With a list holding "com", "*.ck", "!www.ck" in the ICANN
// section and "blogspot.com" in the private section:
//   "a.b.blogspot.com"  -> suffix "blogspot.com", domain "b.blogspot.com",
//                          kPrivate, kSubdomain
//     with kIcannOnly   -> suffix "com", domain "blogspot.com", kIcann
//   "blogspot.com"      -> suffix "blogspot.com", no domain, kPrivate, kInvalid
//     with kIcannOnly   -> suffix "com", domain "blogspot.com", kIcann, kValid
//   "x.www.ck"          -> suffix "ck", domain "www.ck", kIcann (the exception's)
//   "b.ck"              -> suffix "b.ck", no domain, kIcann (the wildcard's)
//   "example.org"       -> suffix "org", domain "example.org", kNone when the
//                          list holds no rule "org" (the default rule)
//   "a..com", "::1"     -> no suffix, no domain, kNone, kInvalid
PUBLIC_SUFFIX_API Match look_up(std::string_view name, Rules rules = Rules::kAll);

// The verdict on `argument` as the domaincheck command gives it: the argument
// without white space at its ends (trim_white_space), judged by
// registrable_domain. Empty after the trim is kInvalid.
//   " example.com\n"  -> kValid
//   "www.example.com" -> kSubdomain
//   "co.uk", "", " "  -> kInvalid
PUBLIC_SUFFIX_API Verdict judge(std::string_view argument);

// "valid", "subdomain" or "invalid".
PUBLIC_SUFFIX_API std::string_view verdict_word(Verdict verdict);

// Whether the whole of `text` is an IP address in a standard text form:
//   IPv4: four decimal fields 0-255, without leading zeros ("192.0.2.1");
//   IPv6: any form of RFC 4291 section 2.2, "::" standing for one or more
//         zero groups, a dotted IPv4 part last ("::ffff:192.0.2.1"), and
//         optionally "%" and a zone of one or more bytes of any kind
//         ("fe80::1%eth0").
// The first of ".", ":" and "%" in `text` decides which form is tried; "%"
// first, or none of them, is no address. So "01.2.3.4", "1.2.3",
// "256.1.1.1" and "1.2.3.4%x" are not addresses.
PUBLIC_SUFFIX_API bool is_ip_literal(std::string_view text);

// `text` without the Unicode White_Space characters (U+0009-U+000D, U+0020,
// U+0085, U+00A0, U+1680, U+2000-U+200A, U+2028, U+2029, U+202F, U+205F,
// U+3000) at its start and end, read as UTF-8. Bytes that are not valid UTF-8
// are not white space, so they stop the trim on their side.
//   " \t a.b\xC2\xA0" -> "a.b"
//   "\xE2\x80\x8Ba.b" -> unchanged (U+200B is not white space)
PUBLIC_SUFFIX_API std::string_view trim_white_space(std::string_view text);

// The revision of the list compiled in ("2026-08-19"): as the list states it,
// or as the build was told for a list that states none.
PUBLIC_SUFFIX_API std::string_view list_revision();

}  // namespace public_suffix

#endif
