// The registrable-domain lookup. A lookup of a name runs in four steps:
//
//  1. Dots: where the name's dots are, found once. For a name of at most 64
//     bytes they are a bit mask (bit i set where byte i is a dot); a longer
//     name is scanned a word at a time as each step needs it.
//  2. Refusals: a name with an empty label (a dot at either end, or two side
//     by side) or one that is an IP address has no registrable domain.
//  3. The walk: from the right, one label at a time,
//     through the trie of the rule table. A label cursor gives each label's
//     start; the label's bytes extend the running hash state of the suffix
//     read so far, the state picks the one node that can spell that suffix,
//     and a comparison of the node's parent and label with what was read
//     tells whether it does. Each node found tells a tracker (Prevailing)
//     of the rules that end there. The walk ends at the first suffix the
//     table does not hold or at a node no rule goes past, and the tracker
//     says where the public suffix begins, by the prevailing rule
//     (registrable_domain's contract in public_suffix.hpp).
//  4. The registrable domain: the public suffix and one label more, as a
//     view into the name itself.
//
// Invariants the steps rely on: after step 2 every label is non-empty, so a
// label's end is one less than the start of the label to its right; the walk
// asks a cursor only for labels that exist (never past the one at 0); and a
// table holds at least one node besides its root, so the hash always points
// inside it (the list compiler, builder_table.cpp, sees to that).
#include <algorithm>
#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#if defined(__SSE2__) && !defined(PUBLIC_SUFFIX_PORTABLE)
#define PUBLIC_SUFFIX_SSE2 1
#include <emmintrin.h>
#endif

#include "ascii.hpp"
#include "public_suffix/public_suffix.hpp"
#include "rule_table.hpp"

namespace public_suffix {
namespace builtin {
extern const RuleTable kRules;
}

namespace {

constexpr std::size_t kNone = std::string_view::npos;

// The eight bytes at `at` as a little-endian number.
std::uint64_t load_word(const char* at) {
    std::uint64_t word;
    std::memcpy(&word, at, sizeof word);
    if constexpr (std::endian::native == std::endian::big) {
        word = __builtin_bswap64(word);
    }
    return word;
}

// Bit 7 of each byte of the result is set where `word` holds a dot, and no
// other bit (no carry crosses a byte).
std::uint64_t dot_bytes(std::uint64_t word) {
    constexpr std::uint64_t kDots = 0x2E2E2E2E2E2E2E2E;
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7F;
    const std::uint64_t x = word ^ kDots;
    return ~(((x & kLow7) + kLow7) | x | kLow7);
}

// The scans below read eight bytes at a time, where a call into the C
// library per label would cost more than the bytes it reads (the benchmark's
// 128 KiB name of one-byte labels shows it). They serve names longer than 64
// bytes.
bool scan_for_empty_label(std::string_view name) {
    assert(name.size() >= 8);
    if (name.front() == '.' || name.back() == '.') {
        return true;
    }
    // Stepping seven puts every pair of neighbours within one word, where two
    // dots side by side show as neighbouring bits; the last word may overlap
    // the one before it.
    for (std::size_t i = 0;; i += 7) {
        const std::size_t at = i + 8 <= name.size() ? i : name.size() - 8;
        const std::uint64_t dots = dot_bytes(load_word(name.data() + at));
        if (dots & (dots >> 8)) {
            return true;
        }
        if (at + 8 == name.size()) {
            return false;
        }
    }
}

// Returns where the label that ends at `end` begins: after the nearest dot
// before `end`, or at 0.
std::size_t scan_label_start(std::string_view name, std::size_t end) {
    assert(end >= 1 && end <= name.size());
    for (; end >= 8; end -= 8) {
        const std::uint64_t dots = dot_bytes(load_word(name.data() + end - 8));
        if (dots != 0) {
            const int last_dot = (63 - std::countl_zero(dots)) / 8;
            return end - 8 + static_cast<std::size_t>(last_dot) + 1;
        }
    }
    while (end > 0 && name[end - 1] != '.') {
        --end;
    }
    return end;
}

#ifndef PUBLIC_SUFFIX_SSE2
// Bit k of the result is set where byte k of `word` is a dot.
std::uint64_t dot_byte_mask(std::uint64_t word) {
    // Moves bit 7 of byte k to bit 56 + k; no two partial products overlap.
    return ((dot_bytes(word) >> 7) * 0x0102040810204080) >> 56;
}
#endif

// Where the dots of a name are. For a name of at most 64 bytes, nearly all of
// them, a bit mask built a block at a time turns every question about label
// boundaries into a few bit operations without branches; longer names are
// scanned.
class Dots {
public:
    explicit Dots(std::string_view name)
        : name_(name), short_(name.size() <= 64) {
        if (short_) {
            scan(name);
        }
    }

    bool any_empty_label() const {
        if (name_.empty()) {
            return true;
        }
        if (!short_) {
            return scan_for_empty_label(name_);
        }
        const std::uint64_t ends = 1 | (std::uint64_t{1} << (name_.size() - 1));
        return ((mask_ & ends) | (mask_ & (mask_ >> 1))) != 0;
    }

    // False when the name cannot be an IP address, which is_ip_literal would
    // take longer to find out: an IPv4 address ends with a digit, and in an
    // IPv6 address a colon is among the first five bytes. Requires a name
    // that is not empty.
    bool may_be_ip_literal() const {
        assert(!name_.empty());
        return !short_ || early_colon_ || is_digit(name_.back());
    }

    bool is_short() const { return short_; }

    // For a short name, bit s is set for every s where a label starts.
    std::uint64_t start_bits() const { return (mask_ << 1) | 1; }

    // Returns where the label that ends at `end` begins.
    std::size_t label_start(std::size_t end) const {
        assert(end >= 1 && end <= name_.size());
        if (!short_) {
            return scan_label_start(name_, end);
        }
        const std::uint64_t before = mask_ & (~std::uint64_t{0} >> (64 - end));  // 1 <= end <= 64
        // One past the last dot, or 0 without one. Bit 63 is clear (the name
        // does not end with a dot), so the shift loses nothing, and the low
        // bit spares countl_zero its test for zero.
        return static_cast<std::size_t>(63 - std::countl_zero((before << 1) | 1));
    }

private:
    void scan(std::string_view name) {
        const char* bytes = name.data();
        const std::size_t size = name.size();
        if (size < 8) {
            bool colon = false;
            for (std::size_t i = 0; i < size; ++i) {
                mask_ |= std::uint64_t{bytes[i] == '.'} << i;
                colon |= bytes[i] == ':' && i < 5;
            }
            early_colon_ = colon;
            return;
        }
        // Blocks at 0, 16, 32 and 48 (or words at 0, 8, 16, ...), none
        // starting past the last place that has room for one: a block that
        // would is read there instead, overlapping the one before, and ORs
        // in the same bits again. A fixed count of blocks has no loop exit
        // to mispredict. The first five bytes are also searched for a
        // colon, where an IPv6 address has its first.
#ifdef PUBLIC_SUFFIX_SSE2
        const __m128i dots = _mm_set1_epi8('.');
        const auto find = [](__m128i block, __m128i byte) {
            return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, byte)));
        };
        __m128i first;
        if (size >= 16) {
            first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
            mask_ = find(first, dots);
            for (std::size_t k = 1; k < 4; ++k) {
                const std::size_t at = std::min(16 * k, size - 16);
                const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
                mask_ |= std::uint64_t{find(block, dots)} << at;
            }
        } else {  // two words, the second overlapping the first
            first = _mm_set_epi64x(static_cast<long long>(load_word(bytes + size - 8)),
                                   static_cast<long long>(load_word(bytes)));
            const std::uint32_t found = find(first, dots);
            mask_ = (found & 0xFF) | std::uint64_t{found >> 8} << (size - 8);
        }
        early_colon_ = (find(first, _mm_set1_epi8(':')) & 0x1F) != 0;
#else
        const std::size_t words = size <= 16 ? 2 : size <= 32 ? 4 : 8;
        for (std::size_t k = 0; k < words; ++k) {
            const std::size_t at = std::min(8 * k, size - 8);
            mask_ |= dot_byte_mask(load_word(bytes + at)) << at;
        }
        // ':' is '.' ^ 0x14
        early_colon_ = (dot_bytes(load_word(bytes) ^ 0x1414141414141414) & 0x8080808080) != 0;
#endif
    }

    std::string_view name_;
    bool short_;
    bool early_colon_ = false;  // among the first five bytes
    std::uint64_t mask_ = 0;
};

// The one to eight bytes text[begin, end) as a little-endian number, read as
// the word that ends at `end` when the text has room for it.
std::uint64_t last_word(std::string_view text, std::size_t begin, std::size_t end) {
    if (end >= 8) {
        return load_word(text.data() + end - 8) >> (8 * (8 - (end - begin)));
    }
    if (text.size() >= 8) {  // the word that starts the text, shifted and masked
        return (load_word(text.data()) >> (8 * begin)) & ((std::uint64_t{1} << (8 * (end - begin))) - 1);
    }
    std::uint64_t word = 0;
    for (std::size_t i = end; i > begin; --i) {
        word = (word << 8) | static_cast<unsigned char>(text[i - 1]);
    }
    return word;
}

// A label of the name being looked up: name[start, end). Hashing and the
// comparison with a node both take it eight bytes at a time, the last one to
// eight bytes as the word `last`.
struct Label {
    std::size_t start;
    std::size_t end;
    std::size_t last_start;
    std::uint64_t last;
};

Label make_label(std::string_view name, std::size_t start, std::size_t end) {
    assert(start < end && end <= name.size());
    const std::size_t last_start = start + ((end - start - 1) & ~std::size_t{7});
    return {start, end, last_start, last_word(name, last_start, end)};
}

// The labels of a name from the right, one after the other. Two cursors with
// one contract: take() returns where the next label begins, the last label's
// at the first call; it must not be called again once it has returned 0.
//
// For a name of up to 64 bytes the starts not yet taken are a set of bits,
// and the next one is the highest: a few instructions, fewer than finding it
// from the label's end.
class ShortNameLabels {
public:
    explicit ShortNameLabels(std::uint64_t starts) : starts_(starts) {}

    std::size_t take() {
        assert(starts_ != 0);
        const auto start = static_cast<std::size_t>(63 - std::countl_zero(starts_));
        starts_ ^= std::uint64_t{1} << start;
        return start;
    }

private:
    std::uint64_t starts_;  // bit 0 stays until the label at 0 is taken
};

// For a longer name, the next label ends where the one taken before begins,
// less the dot.
class LongNameLabels {
public:
    explicit LongNameLabels(std::string_view name) : name_(name), end_(name.size()) {}

    std::size_t take() {
        assert(end_ != kNone);
        const std::size_t start = scan_label_start(name_, end_);
        end_ = start == 0 ? kNone : start - 1;
        return start;
    }

private:
    std::string_view name_;
    std::size_t end_;  // of the next label; kNone after the label at 0
};

// The hash state of the suffix that `label` begins, from the state of the
// suffix to its right (rule_table.hpp states the hash).
std::uint64_t label_state(std::uint64_t state, std::string_view name, const Label& label, std::uint64_t multiplier) {
    for (std::size_t at = label.start; at < label.last_start; at += 8) {
        state = hash_word(state, load_word(name.data() + at), multiplier);
    }
    return hash_word(state, label.last, last_word_multiplier(multiplier, label.end - label.start));
}

// Returns the index of the only node that can spell the suffix whose hash
// state is `key`; whether it does is for the caller to check.
std::uint32_t candidate_node(const RuleTable& rules, std::uint64_t key) {
    assert(rules.node_count >= 2);
    const std::uint32_t places = rules.node_count - 1;
    const std::uint32_t place = home_place(key, rules.seed, places) + rules.buckets[key >> rules.bucket_shift];
    return (place >= places ? place - places : place) + 1;
}

// Whether a label longer than kInlineLabel bytes equals the node's, which
// starts at `text` (the table pads its labels so that whole words can be read).
bool same_long_label(const char* text, std::string_view name, const Label& label) {
    for (std::size_t at = label.start; at < label.last_start; at += 8, text += 8) {
        if (load_word(text) != load_word(name.data() + at)) {
            return false;
        }
    }
    const std::size_t tail = label.end - label.last_start;
    const std::uint64_t mask = tail == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * tail)) - 1;
    return (load_word(text) & mask) == label.last;
}

// Where a node's fields sit in its word: its layout in memory, read
// little-endian.
constexpr unsigned kLengthShift = kParentBits;
constexpr unsigned kFlagShift = kLengthShift + kLabelLengthBits;
constexpr unsigned kLabelShift = kFlagShift + kFlagBits;
constexpr std::uint64_t kPlaceMask = (std::uint64_t{1} << kFlagShift) - 1;  // parent and label length
constexpr std::uint64_t kFlagMask = ((std::uint64_t{1} << kFlagBits) - 1) << kFlagShift;

// A node as one number, its fields at the shifts above.
std::uint64_t node_word(const Node& node) {
    if constexpr (std::endian::native == std::endian::little) {
        std::uint64_t word;
        std::memcpy(&word, &node, sizeof word);
        return word;
    }
    return node.parent | std::uint64_t{node.label_length} << kLengthShift |
           std::uint64_t{node.flags} << kFlagShift | std::uint64_t{node.label} << kLabelShift;
}

// Whether `node` is the child of node `parent` with the label `label`.
bool is_child(const RuleTable& rules, const Node& node, std::uint32_t parent, std::string_view name,
              const Label& label) {
    // The test on the label's size comes first: it needs nothing from the
    // node, so it is settled before the node arrives from memory. The node
    // is then compared as one word, all of it but its flags.
    const std::uint64_t size = label.end - label.start;
    const std::uint64_t place = parent | size << kLengthShift;
    const std::uint64_t word = node_word(node);
    if (size <= kInlineLabel) {
        return (word & ~kFlagMask) == (place | label.last << kLabelShift);
    }
    return (word & kPlaceMask) == place && same_long_label(rules.labels + node.label, name, label);
}

// Where a public suffix begins, and the section of the rule that put it there.
struct SuffixStart {
    std::size_t start;
    Section section;
};

// A rule that prevailed, as a key of the table's named rules (named_rule_key)
// for a wildcard or exception rule, the node's index with kind 0 for a
// normal rule, or kDefaultRule.
constexpr std::uint32_t kNormalRule = 0;
constexpr std::uint32_t kDefaultRule = UINT32_MAX;

// What a walk keeps of the rules it meets, for one rule set: the matching
// exception and the longest other matching rule so far, each as where the
// public suffix it gives begins; with kSections, the section of each; with
// kNamed, which rule each is, for its text. Judging by the ICANN section
// alone (kIcannOnly), a node's private rules are passed over as if the list
// did not hold them. The updates are selects rather than branches, as which
// rules match varies from name to name.
template <bool kIcannOnly, bool kSections, bool kNamed>
class Prevailing {
public:
    // Before any label is read: the default rule "*", which makes the last
    // label the suffix, or the list's own rule "*" where it has one.
    Prevailing(std::size_t last_label, const RuleTable& rules) : longest_(last_label) {
        if constexpr (kSections || kNamed) {
            const unsigned flags = own(rules.nodes[0].flags);
            const bool star = (flags & kWildcard) != 0;
            if constexpr (kSections) {
                longest_section_ = star ? section_of(flags, kWildcard) : Section::kNone;
            }
            if constexpr (kNamed) {
                longest_rule_ = star ? named_rule_key(0, kNamedWildcard) : kDefaultRule;
            }
        }
    }

    // Node `node`, with `flags`, spells name[start, size); `suffix` is where
    // the suffix of its parent begins.
    void found(unsigned flags, std::size_t start, std::size_t suffix, std::uint32_t node) {
        flags = own(flags);
        // An exception's suffix is the rule without its leftmost label.
        exception_ = flags & kException ? suffix : exception_;
        longest_ = flags & kRule ? start : longest_;
        if constexpr (kSections) {
            exception_section_ = flags & kException ? section_of(flags, kException) : exception_section_;
            longest_section_ = flags & kRule ? section_of(flags, kRule) : longest_section_;
        }
        if constexpr (kNamed) {
            exception_rule_ = flags & kException ? named_rule_key(node, kNamedException) : exception_rule_;
            longest_rule_ = flags & kRule ? named_rule_key(node, kNormalRule) : longest_rule_;
        }
    }

    // The same node, when the name has a label `next` left of it: "*." + its
    // suffix covers that label too.
    void found_wildcard(unsigned flags, std::size_t next, std::uint32_t node) {
        flags = own(flags);
        longest_ = flags & kWildcard ? next : longest_;
        if constexpr (kSections) {
            longest_section_ = flags & kWildcard ? section_of(flags, kWildcard) : longest_section_;
        }
        if constexpr (kNamed) {
            longest_rule_ = flags & kWildcard ? named_rule_key(node, kNamedWildcard) : longest_rule_;
        }
    }

    // A matching exception rule prevails; else the longest matching rule.
    SuffixStart result() const {
        return exception_ != kNone ? SuffixStart{exception_, exception_section_}
                                   : SuffixStart{longest_, longest_section_};
    }

    // Which rule prevailed, as rule texts are keyed (kNamed).
    std::uint32_t rule_key() const { return exception_ != kNone ? exception_rule_ : longest_rule_; }

    // Where the public suffix begins, and the section of the prevailing
    // rule, found from the rule itself (kNamed, without kSections): one
    // load of its node's flags, where keeping the sections as the walk goes
    // takes two selects a node. By selects: which rule prevails, the
    // default one among them, varies from name to name.
    SuffixStart result_of_rule(const RuleTable& rules) const {
        const std::uint32_t key = rule_key();
        const std::size_t start = exception_ != kNone ? exception_ : longest_;
        if constexpr (kIcannOnly) {
            return {start, key == kDefaultRule ? Section::kNone : Section::kIcann};
        }
        // The default rule's key names no node: read the root's flags
        // instead, and pass over what they say.
        const unsigned flags = rules.nodes[key == kDefaultRule ? 0 : key >> 2].flags;
        const Section section = section_of(flags, kind_flag(key));
        return {start, key == kDefaultRule ? Section::kNone : section};
    }

    // The prevailing rule's text, as the table holds it (kNamed).
    std::string_view rule(std::string_view name, const RuleTable& rules) const {
        const std::uint32_t key = rule_key();
        if (is_named(key)) [[unlikely]] {
            return named_rule(rules, key);
        }
        // A normal rule is the suffix it matched; the default rule has no
        // text.
        const std::size_t size = key == kDefaultRule ? 0 : name.size() - longest_;
        return {name.data() + longest_, size};
    }

private:
    static unsigned own(unsigned flags) {
        if constexpr (kIcannOnly) {
            flags &= ~(flags >> kPrivateShift);  // a private rule's kind bit off
        }
        return flags;
    }

    // The NodeFlag of the kind of rule that `key` names.
    static unsigned kind_flag(std::uint32_t key) { return 1u << (key & 3); }
    static_assert(kRule == 1u << kNormalRule && kException == 1u << kNamedException &&
                  kWildcard == 1u << kNamedWildcard);

    // Whether `key` names a rule of the table's rule texts.
    static bool is_named(std::uint32_t key) { return key != kDefaultRule && (key & 3) != kNormalRule; }

    static Section section_of(unsigned flags, unsigned kind) {
        return flags & (kind << kPrivateShift) ? Section::kPrivate : Section::kIcann;
    }

    std::size_t exception_ = kNone;
    std::size_t longest_;
    Section exception_section_ = Section::kNone;
    Section longest_section_ = Section::kNone;
    std::uint32_t exception_rule_ = kDefaultRule;
    std::uint32_t longest_rule_ = kDefaultRule;
};

// Both rule sets at once, in one walk. Each node goes to both trackers:
// whether a name meets a private rule varies from name to name, and a
// branch on it would be mispredicted more often than the second tracker's
// selects cost.
class PrevailingInBoth {
public:
    PrevailingInBoth(std::size_t last_label, const RuleTable& rules)
        : all(last_label, rules), icann(last_label, rules) {}

    void found(unsigned flags, std::size_t start, std::size_t suffix, std::uint32_t node) {
        all.found(flags, start, suffix, node);
        icann.found(flags, start, suffix, node);
    }
    void found_wildcard(unsigned flags, std::size_t next, std::uint32_t node) {
        all.found_wildcard(flags, next, node);
        icann.found_wildcard(flags, next, node);
    }

    Prevailing<false, false, true> all;
    Prevailing<true, false, true> icann;
};

using PrevailingForDomain = Prevailing<false, false, false>;
using PrevailingInAll = Prevailing<false, true, false>;
using PrevailingInIcann = Prevailing<true, true, false>;

// Walks the trie one label at a time from the right, telling `prevailing`
// of each node the name reaches, so it stops after as many labels as the
// deepest rule has, however long the name. Returns what `prevailing` made
// of them.
template <typename Tracker, typename Labels>
Tracker walk(std::string_view name, Labels labels, const RuleTable& rules) {
    std::size_t end = name.size();  // of the label being read
    std::size_t start = labels.take();
    Tracker prevailing(start, rules);
    std::uint32_t node = 0;
    std::uint64_t state = rules.hash_root;  // the hash of name[suffix, size)
    std::size_t suffix = name.size();       // `node` spells name[suffix, size)
    for (;;) {
        const Label label = make_label(name, start, end);
        state = label_state(state, name, label, rules.hash_multiplier);
        const std::uint32_t child = candidate_node(rules, state);
        if (!is_child(rules, rules.nodes[child], node, name, label)) {
            break;
        }
        // The child spells name[start, size).
        const unsigned flags = rules.nodes[child].flags;
        prevailing.found(flags, start, suffix, child);
        if (start == 0) {
            break;
        }
        end = start - 1;
        const std::size_t next = labels.take();
        prevailing.found_wildcard(flags, next, child);
        if (flags & kLeaf) {  // no rule goes further
            break;
        }
        node = child;
        suffix = start;
        start = next;
    }
    return prevailing;
}

// What `Tracker` makes of the rules that match `name`, or nothing for a name
// with an empty label or an IP address.
template <typename Tracker>
std::optional<Tracker> find_rules(std::string_view name, const Dots& dots, const RuleTable& rules) {
    if (dots.any_empty_label() || (dots.may_be_ip_literal() && is_ip_literal(name))) {
        return std::nullopt;
    }
    return dots.is_short() ? walk<Tracker>(name, ShortNameLabels(dots.start_bits()), rules)
                           : walk<Tracker>(name, LongNameLabels(name), rules);
}

// Where the registrable domain of a name whose public suffix begins at
// `start` begins; kNone when the suffix is the whole name.
std::size_t domain_start(const Dots& dots, std::size_t start) {
    return start == 0 ? kNone : dots.label_start(start - 1);
}

// The Match of a name whose public suffix begins at `found` and whose domain
// at `domain`. Inlined, and made where the caller's Match is: a call would
// return the Match through memory, and a copy would store it twice.
[[gnu::always_inline]] inline Match match_of(std::string_view name, SuffixStart found, std::size_t domain) {
    const std::string_view suffix(name.data() + found.start, name.size() - found.start);
    if (domain == kNone) {
        return {suffix, std::nullopt, found.section, Verdict::kInvalid};
    }
    return {suffix, std::string_view(name.data() + domain, name.size() - domain), found.section,
            domain == 0 ? Verdict::kValid : Verdict::kSubdomain};
}

// match_of for a name whose domain is yet to be found, which it looks for
// only where the suffix is not the whole name.
[[gnu::always_inline]] inline Match match_at(std::string_view name, const Dots& dots, SuffixStart found) {
    return found.start == 0 ? match_of(name, found, kNone) : match_of(name, found, dots.label_start(found.start - 1));
}

template <typename Tracker>
Match match_name(std::string_view name, const RuleTable& rules) {
    const Dots dots(name);
    const auto found = find_rules<Tracker>(name, dots, rules);
    if (!found) {
        return {};
    }
    return match_at(name, dots, found->result());
}

}  // namespace

std::string_view named_rule(const RuleTable& rules, std::uint32_t key) {
    const NamedRule* const first = rules.named_rules;
    const NamedRule* const last = first + rules.named_rule_count;
    const NamedRule* const found =
        std::lower_bound(first, last, key, [](const NamedRule& rule, std::uint32_t k) { return rule.key < k; });
    assert(found != last && found->key == key);
    return {rules.rule_text + found->offset, found[1].offset - found->offset};
}

std::optional<std::string_view> registrable_domain(std::string_view name,
                                                   const RuleTable& rules) noexcept {
    const Dots dots(name);
    const auto found = find_rules<PrevailingForDomain>(name, dots, rules);
    const std::size_t start = found ? found->result().start : 0;
    if (start == 0) {
        return std::nullopt;
    }
    name.remove_prefix(dots.label_start(start - 1));
    return name;
}

Match look_up(std::string_view name, Rules which, const RuleTable& rules) noexcept {
    return which == Rules::kIcannOnly ? match_name<PrevailingInIcann>(name, rules)
                                      : match_name<PrevailingInAll>(name, rules);
}

FullMatch look_up_full(std::string_view name, const RuleTable& rules) noexcept {
    const Dots dots(name);
    const auto found = find_rules<PrevailingInBoth>(name, dots, rules);
    if (!found) {
        return {};
    }
    const SuffixStart all = found->all.result_of_rule(rules), icann = found->icann.result_of_rule(rules);
    const std::size_t all_domain = domain_start(dots, all.start), icann_domain = domain_start(dots, icann.start);
    return {match_of(name, all, all_domain), match_of(name, icann, icann_domain), found->all.rule(name, rules),
            found->icann.rule(name, rules)};
}

Match look_up(std::string_view name, Rules which) {
    return look_up(name, which, builtin::kRules);
}

FullMatch look_up_full(std::string_view name) {
    return look_up_full(name, builtin::kRules);
}

std::optional<std::string_view> registrable_domain(std::string_view name) {
    return registrable_domain(name, builtin::kRules);
}

const RuleTable& builtin_rules() {
    return builtin::kRules;
}

}  // namespace public_suffix
