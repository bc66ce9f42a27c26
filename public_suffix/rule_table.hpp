// The compiled form of a suffix list, and the lookups that take one as a
// parameter: a trie of labels read from the right, its nodes placed by a
// perfect hash of the suffix each one spells. Internal to the library, its
// tests and the generated tables; not installed.
//
// generate_table.py writes one RuleTable per list file; the layout is described
// there, where it is produced. Everything here is plain data with no pointers
// inside the arrays, so a table costs no relocations and no start-up work.
#ifndef PUBLIC_SUFFIX_RULE_TABLE_HPP
#define PUBLIC_SUFFIX_RULE_TABLE_HPP

#include <cstdint>
#include <optional>
#include <string_view>

#include "public_suffix/public_suffix.hpp"

namespace public_suffix {

// Node indices, and the displacements that place nodes, are 16 bits.
inline constexpr std::uint32_t kNodeLimit = 1u << 16;

// A label this long or shorter is held in its node.
inline constexpr std::uint32_t kInlineLabel = 4;

// Which rules end at a node's suffix; a node may carry several.
enum NodeFlag : std::uint8_t {
    kRule = 1,       // the suffix is a normal rule
    kException = 2,  // "!" + the suffix is a rule
    kWildcard = 4,   // "*." + the suffix is a rule
    kLeaf = 8,       // no rule is longer than the suffix and ends in it
};

// One label of one or more rules. The path from the root to a node spells a
// suffix, right to left.
struct Node {
    std::uint16_t parent;  // index of the node one label to the right
    std::uint8_t label_length;
    std::uint8_t flags;    // NodeFlag bits
    std::uint32_t label;   // up to kInlineLabel bytes, little-endian and
                           // zero-padded; a longer label's offset in labels
};

static_assert(sizeof(Node) == 8);

struct RuleTable {
    const char* labels;            // long labels, overlapping; 8 zero bytes after
    const Node* nodes;             // nodes[0] is the root, whose label is empty
    const std::uint16_t* buckets;  // of the perfect hash
    std::uint32_t node_count;
    std::uint32_t bucket_count;    // a power of two
    std::uint32_t bucket_shift;    // a key's bucket is key >> bucket_shift
    std::uint32_t seed;            // of the perfect hash
    std::uint32_t labels_size;
    std::uint32_t rule_count;
    const char* revision;          // of the list the table was made from
};

// registrable_domain and judge of public_suffix.hpp, by the list `rules`.
std::optional<std::string_view> registrable_domain(std::string_view name,
                                                   const RuleTable& rules);
Verdict judge(std::string_view argument, const RuleTable& rules);

// The list compiled into this library.
const RuleTable& builtin_rules();

}  // namespace public_suffix

#endif
