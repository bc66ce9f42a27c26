// Registrable domains by a public suffix list: the one compiled into the
// program (the free functions), or one loaded when the program runs (List).
// The comments below are the contract: the one statement of how a name is
// judged, which the README and the man pages follow.
//
// Names are compared with the list byte for byte: no case folding, no
// conversion of internationalised labels, no removal of a trailing dot. Only
// "." separates labels; every other byte belongs to one. No lookup
// allocates, and the cost grows linearly with the length of the name.
//
// The header needs C++17 (std::optional, std::string_view). An older
// standard gets one plain error instead of the errors the rest would raise;
// the rest is skipped, since the #endif at the end closes this #if.
#if __cplusplus < 201703L
#error "public_suffix.hpp needs C++17 or later (e.g. -std=c++17)"
#elif !defined(PUBLIC_SUFFIX_PUBLIC_SUFFIX_HPP)
#define PUBLIC_SUFFIX_PUBLIC_SUFFIX_HPP

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// A shared build of the library is compiled with -fvisibility=hidden, so
// that it exports these functions and none of its internals; the build,
// and its CMake package and pkg-config file for its callers, define
// PUBLIC_SUFFIX_SHARED. The static library leaves visibility to whatever
// links it in (a plugin may keep the lookup to itself).
#if defined(PUBLIC_SUFFIX_SHARED) && defined(__GNUC__)
#define PUBLIC_SUFFIX_API __attribute__((visibility("default")))
#define PUBLIC_SUFFIX_LOCAL __attribute__((visibility("hidden")))  // a member for the library alone
#else
#define PUBLIC_SUFFIX_API
#define PUBLIC_SUFFIX_LOCAL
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
    // The section of the prevailing rule: kNone for the default rule (when
    // no rule matches; a rule "*" of the list is in its section), and when
    // there is no suffix.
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

// What look_up finds by both rule sets at once, and which rule prevailed.
struct FullMatch {
    Match all;    // by both sections: look_up(name)
    Match icann;  // by the ICANN section alone: look_up(name, Rules::kIcannOnly)
    // The prevailing rule of each, as the list holds it ("xn--" labels):
    // "co.uk", "*.ck", "!www.ck", "*". Empty for the default rule and when
    // there is no suffix. A view into the name, or into the list's table for
    // a wildcard or exception rule, which lives as long as the list does;
    // empty, it still points at bytes (memcpy takes no null).
    std::string_view rule = "";
    std::string_view icann_rule = "";
};

// look_up by both rule sets and the prevailing rules, in one walk of the
// list. With the list of look_up's examples:
//   "a.b.blogspot.com" -> all: suffix "blogspot.com", domain "b.blogspot.com",
//                         rule "blogspot.com"; icann: suffix "com", domain
//                         "blogspot.com", rule "com"
//   "x.www.ck"         -> both: suffix "ck", domain "www.ck", rule "!www.ck"
//   "a.b.ck"           -> both: suffix "b.ck", domain "a.b.ck", rule "*.ck"
//   "example.org"      -> both: suffix "org", rule "" (the default rule)
PUBLIC_SUFFIX_API FullMatch look_up_full(std::string_view name);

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

// Why a list could not be loaded.
struct PUBLIC_SUFFIX_API ListError {
    std::string file;     // the path given, or the name given with the text
    std::size_t line = 0; // counted from 1; 0 when it concerns the whole file
    std::string reason;   // "No such file or directory", "rule '..' has an empty label"

    // "FILE:LINE: reason", or "FILE: reason" when `line` is 0.
    std::string message() const;
};

// A public suffix list read when the program runs, from a file in the
// list's own format (such as a distribution's copy, which follows the
// list's updates without a rebuild of the program) or from its text. It
// is checked as strictly as the list compiled in, and compiled into the
// same kind of table, so its lookups judge exactly as the free functions
// above do with that list, and as fast.
//
// Loading throws nothing: a list that cannot be used (a file that cannot
// be read, a malformed rule, a table that would not fit) gives a List that
// is not loaded and says why in error(). Such a List holds no rule at all,
// not even the default "*": look_up gives an empty Match, registrable_domain
// nothing and judge kInvalid, so that no name is ever judged by a list that
// was not there.
//
// A List is read-only once loaded. Copies share its table, and any number
// of threads may look up through it, or through copies, at once.
//
//   auto list = public_suffix::List::load_file("/usr/share/publicsuffix/public_suffix_list.dat");
//   if (!list.loaded()) {
//       std::cerr << list.error().message() << "\n";  // FILE:LINE: reason
//       return 2;
//   }
//   list.registrable_domain("www.example.co.uk");  // -> "example.co.uk"
//   list.look_up("a.b.blogspot.com", public_suffix::Rules::kIcannOnly).suffix;  // -> "com"
class PUBLIC_SUFFIX_API List {
public:
    // The list compiled in, as a List: its lookups are the free functions',
    // its source is empty. It takes no memory and cannot fail.
    static List builtin() noexcept;
    // The list in the file at `path`, read whole.
    static List load_file(const std::string& path) noexcept;
    // The list whose text is `text`; `name` stands for the file in errors
    // and gives the revision when the text states none (as a file name does).
    static List load_text(std::string_view text, std::string_view name = "<text>") noexcept;

    // A List that is not loaded, with an empty error. (A List that could not
    // be loaded for want of memory has the error "out of memory" and no file.)
    List() noexcept;

    bool loaded() const noexcept;
    // Why the list is not loaded; empty for a loaded list.
    const ListError& error() const noexcept;

    // The path or name it was loaded from; empty for the list compiled in.
    std::string_view source() const noexcept;
    // As the list states it in a "// VERSION: " line at its head, else the
    // date in its file name (public_suffix_list-2026-08-19.dat), else
    // "unknown".
    std::string_view revision() const noexcept;
    // Its rules, of both sections.
    std::size_t rule_count() const noexcept;

    // As the free functions of the same names, by this list.
    std::optional<std::string_view> registrable_domain(std::string_view name) const noexcept;
    Match look_up(std::string_view name, Rules rules = Rules::kAll) const noexcept;
    FullMatch look_up_full(std::string_view name) const noexcept;
    Verdict judge(std::string_view argument) const noexcept;

    // Whether this is List::builtin() or a copy of it.
    bool is_builtin() const noexcept;

private:
    struct Loaded;
    PUBLIC_SUFFIX_LOCAL explicit List(std::shared_ptr<const Loaded> loaded) noexcept;
    PUBLIC_SUFFIX_LOCAL static List out_of_memory() noexcept;
    PUBLIC_SUFFIX_LOCAL static List failed(std::string_view source, std::string_view reason) noexcept;

    std::shared_ptr<const Loaded> loaded_;  // its table, or why there is none
    bool out_of_memory_ = false;            // when even that could not be had
};

}  // namespace public_suffix

#endif
