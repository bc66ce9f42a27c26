// A table the list compiler made, held in memory in the layout the lookups
// read (rule_table.hpp): what a List loaded at run time judges by, and what
// the compiler's tests read back.
#ifndef PUBLIC_SUFFIX_LOADED_TABLE_HPP
#define PUBLIC_SUFFIX_LOADED_TABLE_HPP

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "builder.hpp"
#include "rule_table.hpp"

namespace public_suffix {

class LoadedTable {
public:
    LoadedTable(const builder::Table& built, std::string revision)
        : revision_(std::move(revision)), labels_(built.labels), named_rules_(built.named_rules),
          rule_text_(built.rule_text) {
        labels_.append(8, '\0');  // a lookup reads whole words
        nodes_.reserve(built.nodes.size());
        for (const builder::BuiltNode& node : built.nodes) {
            nodes_.push_back({static_cast<std::uint16_t>(node.parent), static_cast<std::uint8_t>(node.label.size()),
                              node.kinds, node.label_field});
        }
        buckets_.assign(built.buckets.begin(), built.buckets.end());
        rules_ = RuleTable{
            .revision = revision_.c_str(),
            .labels = labels_.data(),
            .nodes = nodes_.data(),
            .buckets = buckets_.data(),
            .named_rules = named_rules_.data(),
            .rule_text = rule_text_.data(),
            .hash_root = built.hash_root,
            .hash_multiplier = built.hash_multiplier,
            .node_count = static_cast<std::uint32_t>(nodes_.size()),
            .bucket_count = static_cast<std::uint32_t>(buckets_.size()),
            .bucket_shift = 64 - built.bucket_bits,
            .seed = built.seed,
            .labels_size = static_cast<std::uint32_t>(built.labels.size()),
            .rule_count = static_cast<std::uint32_t>(built.rule_count),
            .named_rule_count = static_cast<std::uint32_t>(named_rules_.size() - 1),
        };
    }
    // The RuleTable points into the members.
    LoadedTable(const LoadedTable&) = delete;
    LoadedTable& operator=(const LoadedTable&) = delete;

    const RuleTable& rules() const { return rules_; }

private:
    std::string revision_;
    std::string labels_;
    std::vector<Node> nodes_;
    std::vector<std::uint16_t> buckets_;
    std::vector<NamedRule> named_rules_;
    std::string rule_text_;
    RuleTable rules_{};
};

}  // namespace public_suffix

#endif
