// The compiled form of a suffix list, and the lookups that take one as a
// parameter: a trie of labels read from the right, its nodes placed by a
// perfect hash of the suffix each one spells. Internal to the library, its
// tests and the generated tables; not installed.
//
// build_table (builder.hpp) writes one RuleTable per list file, in the layout
// below; every table it writes checks the constants here by static_assert
// against the values it was written with, and it refuses a list whose table
// would not fit the fields. Everything is plain data with no pointers inside the
// arrays, so a table costs no relocations and no start-up work.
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
//          node but the root. A node's key is the hash state of its suffix:
//          kRootState for the root, then for each label from the right, the
//          label's bytes as little-endian words of eight (the last holding
//          the one to eight bytes left, zero above), each xor-ed into the
//          state and multiplied by kWordMix (mod 2^64). The key's top bits
//          (key >> bucket_shift) pick a bucket; its home place is
//          (((key ^ seed) * kPositionMix mod 2^64) >> 32) * (node_count - 1)
//          >> 32, and the node sits at place (home + the bucket's
//          displacement) mod (node_count - 1), which is nodes[place + 1].
//          The home can be computed while the bucket loads, so only an
//          addition and a wrap stand between that load and the node's. A
//          lookup compares the node's parent and label with what it read,
//          so a suffix the list does not hold costs one probe too.
#ifndef PUBLIC_SUFFIX_RULE_TABLE_HPP
#define PUBLIC_SUFFIX_RULE_TABLE_HPP

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "public_suffix/public_suffix.hpp"

namespace public_suffix {

// The format build_table writes, which every generated table checks by
// static_assert against what it was written in.
//
// A node's fields from its low bits up, as the lookup reads it in one word.
inline constexpr unsigned kParentBits = 16;
inline constexpr unsigned kLabelLengthBits = 8;
inline constexpr unsigned kFlagBits = 8;
inline constexpr unsigned kLabelBits = 32;

// Node indices, and the displacements that place nodes, are kParentBits.
inline constexpr std::uint32_t kNodeLimit = std::uint32_t{1} << kParentBits;

// A label this long or shorter is held in its node.
inline constexpr std::uint32_t kInlineLabel = kLabelBits / 8;

// The hash that places the nodes: a suffix's state is built from its
// parent's and its leftmost label, a word at a time (label_state).
inline constexpr std::uint64_t kRootState = 0xCBF29CE484222325;
inline constexpr std::uint64_t kWordMix = 0x9E3779B97F4A7C15;
inline constexpr std::uint64_t kPositionMix = 0x94D049BB133111EB;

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

// The revision comes first: a start that relocated every pointer but the
// last would then leave one the lookup reads, which a test can see.
struct RuleTable {
    const char* revision;          // of the list the table was made from
    const char* labels;            // long labels, overlapping; 8 zero bytes after
    const Node* nodes;             // nodes[0] is the root, whose label is empty;
                                   // at least one more
    const std::uint16_t* buckets;  // of the perfect hash
    std::uint32_t node_count;
    std::uint32_t bucket_count;    // a power of two
    std::uint32_t bucket_shift;    // a key's bucket is key >> bucket_shift
    std::uint32_t seed;            // of the perfect hash
    std::uint32_t labels_size;
    std::uint32_t rule_count;
};

// registrable_domain and judge of public_suffix.hpp, by the list `rules`.
std::optional<std::string_view> registrable_domain(std::string_view name,
                                                   const RuleTable& rules);
Verdict judge(std::string_view argument, const RuleTable& rules);
Match look_up(std::string_view name, Rules rules, const RuleTable& table);

// The list compiled into this library.
const RuleTable& builtin_rules();

// The table of a list loaded at run time; nothing when it is not loaded.
const RuleTable* rule_table(const List& list) noexcept;

}  // namespace public_suffix

#endif
