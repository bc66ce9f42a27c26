#include <cstddef>
#include <cstring>
#include <optional>
#include <string_view>

#include "public_suffix/public_suffix.hpp"

namespace public_suffix {
namespace builtin {
extern const RuleTable kRules;
}

namespace {

constexpr std::size_t kNone = std::string_view::npos;

bool has_empty_label(std::string_view name) {
    return name.empty() || name.front() == '.' || name.back() == '.' ||
           name.find("..") != kNone;
}

// Returns where the label that ends at `end` begins. The name has no empty
// label, so the byte before `end` belongs to that label.
std::size_t label_start(std::string_view name, std::size_t end) {
    const std::size_t dot = name.rfind('.', end - 1);
    return dot == kNone ? 0 : dot + 1;
}

// Orders a node's label against `label` the way the generator sorted
// siblings: shorter first, then by bytes.
int compare_label(const RuleTable& rules, const Node& node, std::string_view label) {
    if (node.label_length != label.size()) {
        return node.label_length < label.size() ? -1 : 1;
    }
    return std::memcmp(rules.labels + node.label_offset, label.data(), label.size());
}

// Returns the child of `parent` whose label equals `label`, or nullptr.
const Node* find_child(const RuleTable& rules, const Node& parent, std::string_view label) {
    const Node* first = rules.nodes + parent.first_child;
    std::size_t count = parent.child_count;
    while (count > 0) {
        const std::size_t half = count / 2;
        const int order = compare_label(rules, first[half], label);
        if (order == 0) {
            return &first[half];
        }
        if (order < 0) {
            first += half + 1;
            count -= half + 1;
        } else {
            count = half;
        }
    }
    return nullptr;
}

// Returns where the public suffix of `name` begins. Walks the trie one label
// at a time from the right, so it stops after as many labels as the deepest
// rule has, however long the name.
std::size_t public_suffix_start(std::string_view name, const RuleTable& rules) {
    std::size_t exception = kNone;  // an exception rule, when one matches, prevails
    std::size_t longest = kNone;    // else the matching rule with the most labels
    const Node* node = rules.nodes;
    std::size_t suffix = name.size();  // `node` spells name[suffix, size)
    while (suffix > 0) {
        const std::size_t end = suffix == name.size() ? suffix : suffix - 1;
        const std::size_t start = label_start(name, end);
        if (node->has_wildcard) {
            longest = start;
        }
        const Node* child = find_child(rules, *node, name.substr(start, end - start));
        if (child == nullptr) {
            break;
        }
        if (child->is_exception) {
            exception = suffix;  // the rule without its leftmost label
        }
        if (child->is_rule) {
            longest = start;
        }
        node = child;
        suffix = start;
    }
    if (exception != kNone) {
        return exception;
    }
    return longest != kNone ? longest : label_start(name, name.size());
}

}  // namespace

std::optional<std::string_view> registrable_domain(std::string_view name,
                                                   const RuleTable& rules) {
    if (has_empty_label(name) || is_ip_literal(name)) {
        return std::nullopt;
    }
    const std::size_t suffix = public_suffix_start(name, rules);
    if (suffix == 0) {
        return std::nullopt;
    }
    return name.substr(label_start(name, suffix - 1));
}

std::optional<std::string_view> registrable_domain(std::string_view name) {
    return registrable_domain(name, builtin::kRules);
}

const RuleTable& builtin_rules() {
    return builtin::kRules;
}

}  // namespace public_suffix
