// Compiling a public suffix list into the lookup's rule table: the list's
// text in; its rules, and the table's nodes, hash buckets and label text
// out, in the layout rule_table.hpp states; or the reason the list is
// refused, at a line of it or for the whole. The same code makes the
// compiled-in table (through build_table) and a list read at run time.
#ifndef PUBLIC_SUFFIX_BUILDER_HPP
#define PUBLIC_SUFFIX_BUILDER_HPP

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "list_file.hpp"  // kMaxListBytes
#include "rule_table.hpp"

namespace public_suffix::builder {

// Why a list is refused: at `line` (counted from 1), or the whole list (0).
struct Refusal {
    std::size_t line = 0;
    std::string reason;
};

struct Rule {
    std::size_t line;
    bool exception;
    std::vector<std::string> labels;  // left to right, "xn--" for others, "*" kept
    std::string written;              // as the list has it
    bool is_private;                  // from the private section, else the ICANN one

    // "!"-prefixed for an exception, the labels joined by dots.
    std::string text() const;
};

// A node as the table holds it.
struct BuiltNode {
    std::uint32_t parent;
    std::string label;
    std::uint8_t kinds;     // NodeFlag bits of the rules ending here, kLeaf included
    std::uint32_t label_field;
};

struct Table {
    std::vector<BuiltNode> nodes;  // in placed order, the root first
    std::string labels;            // the packed long labels
    std::vector<std::uint32_t> buckets;
    unsigned bucket_bits = 0;
    std::uint32_t seed = 0;
    std::uint64_t hash_root = 0;
    std::uint64_t hash_multiplier = 0;
    std::vector<NamedRule> named_rules;  // and the entry that ends them
    std::string rule_text;               // what they point into
    std::size_t rule_count = 0;
};

struct Compiled {
    std::vector<Rule> rules;
    Table table;
};

// Where a table's hash key comes from: derived from the list, so that a
// list gives the same table wherever it is compiled (build_table), or drawn
// at random (a list loaded at run time).
enum class HashKeys { kFromList, kRandom };

// Compiles the list `data` (its bytes as read). False, with `refusal` set,
// for a list that would make a wrong table or none.
bool compile_list(std::string_view data, HashKeys hash_keys, Compiled& compiled, Refusal& refusal);

// The revision the list states in its first lines ("// VERSION: ..."), else
// a date in its file name, else "unknown"; false, with `refusal` set, when
// the stated one is no revision.
bool list_revision(std::string_view path, std::string_view data, std::string& revision, Refusal& refusal);

// Why `text` is no revision (1 to 64 letters, digits and "._:+-" starting
// with a letter or digit), or empty when it is one.
std::string revision_problem(std::string_view text);

// `text` for a one-line message: its control, white-space (but the space)
// and invisible characters escaped as \xNN or \uNNNN.
std::string shown(std::string_view text);

// The C++ source of the table, and of the rules as text (for the tests'
// slow matcher), in the namespace `name_space`; each opens with a comment
// naming what made it and from which list (`source_name`).
std::string table_source(const Table& table, std::string_view revision, std::string_view source_name,
                         std::string_view name_space);
std::string rules_source(const std::vector<Rule>& rules, std::string_view source_name, std::string_view name_space);

// The line configuring prints: the revision and the table's figures.
std::string summary(const Table& table, std::string_view revision);

}  // namespace public_suffix::builder

#endif
