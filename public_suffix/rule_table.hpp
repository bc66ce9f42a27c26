// The compiled form of a suffix list, and the lookups that take one as a
// parameter: a trie of labels read from the right, its nodes placed by a
// perfect hash of the suffix each one spells. Internal to the library, its
// tests and the generated tables; not installed.
//
// The list compiler (builder.hpp) makes one RuleTable per list, in the layout
// below, for build_table to write as C++ or for a List to hold in memory; it
// refuses a list whose table would not fit the fields. Everything is plain
// data with no pointers inside the arrays, so a compiled-in table costs no
// relocations and no start-up work.
//
// nodes    A trie read from the right, one node per suffix that some rule
//          ends in or passes through; nodes[0] is the root (empty label).
//          A node (Node) holds its parent's index, its label's length, the
//          rules that end at it and whether any goes further (NodeFlag), and
//          its label: the bytes themselves, little-endian and zero-padded,
//          when there are at most kInlineLabel (so most top-level labels are
//          checked without a second load), else where it starts in `labels`.
//          A list of the rule "*" alone gets a filler node with an empty
//          label (which no label of a name has), so that there is always a
//          place for the hash to point at.
// labels   Every label longer than kInlineLabel bytes, in one text where
//          labels overlap: a label inside another is not written again, and
//          each label written starts with as much of the end of the one
//          before as it can. Eight zero bytes follow, so a lookup may read
//          whole words.
// buckets  The displacements of a minimal perfect hash that places every
//          node but the root. A node's key is the hash state of its suffix
//          (hash_word below): the table's hash_root for the root, then for each
//          label from the right, the label's bytes as little-endian words of
//          eight (the last holding the one to eight bytes left, zero above),
//          each xor-ed into the state and multiplied by the table's
//          hash_multiplier, the product's two halves xor-ed together; the
//          last word of a label is multiplied by hash_multiplier xor the
//          label's length instead, so that a label's end is part of the key
//          (without it, "businesssolution" would hash as "solution.business").
//          The key's top bits (key >> bucket_shift) pick a bucket, and
//          home_place below gives where the node sits.
//          The two hash words are the table's own: build_table derives them
//          from the list, so a build's table is the same on every machine,
//          and a list loaded at run time draws them at random. Either way a
//          list cannot be written to make its keys meet or crowd: hash
//          words under which two nodes share a key, or whose keys no seed
//          places, are replaced by the next (builder_table.cpp).
// rules    The text of every rule a suffix cannot show: each wildcard rule
//          ("*.ck", "*") and exception rule ("!www.ck"), by its node and
//          kind (NamedRule), in the order of their keys, and the text they
//          point into. A normal rule is the suffix it matched, so it needs
//          no text of its own.
#ifndef PUBLIC_SUFFIX_RULE_TABLE_HPP
#define PUBLIC_SUFFIX_RULE_TABLE_HPP

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "public_suffix/public_suffix.hpp"

namespace public_suffix {

// The format of a table. A node's fields from its low bits up, as the lookup
// reads it in one word.
inline constexpr unsigned kParentBits = 16;
inline constexpr unsigned kLabelLengthBits = 8;
inline constexpr unsigned kFlagBits = 8;
inline constexpr unsigned kLabelBits = 32;

// Node indices, and the displacements that place nodes, are kParentBits.
inline constexpr std::uint32_t kNodeLimit = std::uint32_t{1} << kParentBits;

// A label this long or shorter is held in its node.
inline constexpr std::uint32_t kInlineLabel = kLabelBits / 8;

// The 128-bit product of `a` and `b`, its high half xor-ed into its low:
// every bit of either factor reaches every bit of the result.
inline std::uint64_t folded_product(std::uint64_t a, std::uint64_t b) {
#if defined(__x86_64__) && defined(__GNUC__)
    // The one instruction, in the registers it uses: in a lookup's many
    // live values, g++ 12 keeps an __int128 in memory, and the store and
    // reload between the multiply and the xor cost the lookup 3%.
    std::uint64_t low, high;
    __asm__("mulq %3" : "=a"(low), "=d"(high) : "a"(a), "rm"(b) : "cc");
    return low ^ high;
#else
    __extension__ using Wide = unsigned __int128;
    const Wide product = static_cast<Wide>(a) * b;
    return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
#endif
}

// The hash state after one more word of a label; `multiplier` is the
// table's hash_multiplier, or last_word_multiplier for the label's last word.
inline std::uint64_t hash_word(std::uint64_t state, std::uint64_t word, std::uint64_t multiplier) {
    return folded_product(state ^ word, multiplier);
}

// The multiplier of a label's last word: the label's length is mixed in, so
// that where one label ends and the next begins changes the key.
inline std::uint64_t last_word_multiplier(std::uint64_t multiplier, std::size_t label_length) {
    return multiplier ^ label_length;
}

// Where the node of key `key` would sit with no displacement, one of
// `places` (the nodes but the root): the key's low half, which the bucket
// (its top bits) does not use, with the seed mixed in, scaled onto the
// places. Only the key and the seed go into it, so a lookup computes it
// while the key's bucket loads; the bucket's displacement then moves it,
// with a wrap at `places`. A lookup compares the node there with what it
// read, so a suffix the list does not hold costs one probe too.
inline std::uint32_t home_place(std::uint64_t key, std::uint32_t seed, std::uint32_t places) {
    return static_cast<std::uint32_t>((std::uint64_t{static_cast<std::uint32_t>(key) ^ seed} * places) >> 32);
}

// Which rules end at a node's suffix; a node may carry several.
enum NodeFlag : std::uint8_t {
    kRule = 1,       // the suffix is a normal rule
    kException = 2,  // "!" + the suffix is a rule
    kWildcard = 4,   // "*." + the suffix is a rule
    kLeaf = 8,       // no rule is longer than the suffix and ends in it
    // A rule of the private section has, beside its kind's bit, the same bit
    // kPrivateShift higher.
    kPrivateRule = kRule << 4,
    kPrivateException = kException << 4,
    kPrivateWildcard = kWildcard << 4,
};
inline constexpr unsigned kPrivateShift = 4;

// One label of one or more rules. The path from the root to a node spells a
// suffix, right to left.
struct Node {
    std::uint16_t parent;  // index of the node one label to the right
    std::uint8_t label_length;
    std::uint8_t flags;    // NodeFlag bits
    std::uint32_t label;   // up to kInlineLabel bytes, little-endian and
                           // zero-padded; a longer label's offset in labels
};

static_assert(sizeof(Node) * 8 == kParentBits + kLabelLengthBits + kFlagBits + kLabelBits);
static_assert(offsetof(Node, label_length) * 8 == kParentBits);
static_assert(offsetof(Node, flags) * 8 == kParentBits + kLabelLengthBits);
static_assert(offsetof(Node, label) * 8 == kParentBits + kLabelLengthBits + kFlagBits);

// The kinds of rule whose text a table holds (NamedRule::key).
inline constexpr std::uint32_t kNamedException = 1;
inline constexpr std::uint32_t kNamedWildcard = 2;

// A rule's text in `rule_text`: the rule of kind kNamedException or
// kNamedWildcard that ends at node `key >> 2` (its suffix's node; the root
// for "*"), `key & 3` being the kind. The rule's text runs from `offset` to
// the next entry's offset; a last entry of key UINT32_MAX ends the array.
struct NamedRule {
    std::uint32_t key;
    std::uint32_t offset;
};

inline constexpr std::uint32_t named_rule_key(std::uint32_t node, std::uint32_t kind) { return node << 2 | kind; }

// The revision comes first: a start that relocated every pointer but the
// last would then leave one the lookup reads, which a test can see.
struct RuleTable {
    const char* revision;          // of the list the table was made from
    const char* labels;            // long labels, overlapping; 8 zero bytes after
    const Node* nodes;             // nodes[0] is the root, whose label is empty;
                                   // at least one more
    const std::uint16_t* buckets;  // of the perfect hash
    const NamedRule* named_rules;  // named_rule_count entries and the end
    const char* rule_text;         // what they point into
    std::uint64_t hash_root;       // the hash state of the root's (empty) suffix
    std::uint64_t hash_multiplier;
    std::uint32_t node_count;
    std::uint32_t bucket_count;    // a power of two
    std::uint32_t bucket_shift;    // a key's bucket is key >> bucket_shift
    std::uint32_t seed;            // of the perfect hash
    std::uint32_t labels_size;
    std::uint32_t rule_count;
    std::uint32_t named_rule_count;
};

// registrable_domain and judge of public_suffix.hpp, by the list `rules`.
std::optional<std::string_view> registrable_domain(std::string_view name,
                                                   const RuleTable& rules) noexcept;
Verdict judge(std::string_view argument, const RuleTable& rules) noexcept;
Match look_up(std::string_view name, Rules rules, const RuleTable& table) noexcept;
FullMatch look_up_full(std::string_view name, const RuleTable& table) noexcept;

// The text of the named rule of key `key`, which the table holds.
std::string_view named_rule(const RuleTable& rules, std::uint32_t key);

// The list compiled into this library.
const RuleTable& builtin_rules();

}  // namespace public_suffix

#endif
