// The compiled form of a suffix list: a trie of labels, read from the right.
//
// generate_table.py writes one RuleTable per list file; the layout is described
// there, where it is produced. Everything here is plain data with no pointers
// inside the arrays, so a table costs no relocations and no start-up work.
#ifndef PUBLIC_SUFFIX_RULE_TABLE_HPP
#define PUBLIC_SUFFIX_RULE_TABLE_HPP

#include <cstddef>
#include <cstdint>

namespace public_suffix {

// Field widths of Node. The generator refuses a list that would overflow one.
inline constexpr unsigned kLabelOffsetBits = 20;
inline constexpr unsigned kLabelLengthBits = 6;
inline constexpr unsigned kFirstChildBits = 18;
inline constexpr unsigned kChildCountBits = 14;

// One label of one or more rules. The path from the root to a node spells a
// suffix right to left; the flags say which rules end at that suffix.
struct Node {
    std::uint32_t label_offset : kLabelOffsetBits;  // into RuleTable::labels
    std::uint32_t label_length : kLabelLengthBits;
    std::uint32_t is_rule : 1;       // the suffix is a normal rule
    std::uint32_t is_exception : 1;  // "!" + the suffix is a rule
    std::uint32_t has_wildcard : 1;  // "*." + the suffix is a rule
    std::uint32_t first_child : kFirstChildBits;  // index into RuleTable::nodes
    std::uint32_t child_count : kChildCountBits;  // children sorted by length, then bytes
};

static_assert(sizeof(Node) == 8);

struct RuleTable {
    const char* labels;  // every label once, back to back, no separators
    const Node* nodes;   // nodes[0] is the root, whose label is empty
    std::uint32_t node_count;
    std::uint32_t rule_count;
    std::uint32_t labels_size;
    const char* revision;  // of the list the table was made from
};

}  // namespace public_suffix

#endif
