// What the list compiler's files share: the refusal they throw, the hash
// table over entries kept elsewhere, the trie's node, and what one file
// calls in another.
#ifndef PUBLIC_SUFFIX_BUILDER_INTERNAL_HPP
#define PUBLIC_SUFFIX_BUILDER_INTERNAL_HPP

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "builder.hpp"

namespace public_suffix::builder::detail {

// A refusal thrown anywhere in the list compiler and caught by its entry
// points (compile_list, list_revision), which hand it on as a Refusal.
struct Refused {
    std::size_t line;
    std::string reason;
};

[[noreturn]] inline void refuse(std::size_t line, std::string reason) { throw Refused{line, std::move(reason)}; }

// ---- hash tables over entries kept elsewhere ----

// Spreads every bit of `value` over the low bits, which pick a table's slot.
inline std::uint64_t mix(std::uint64_t value) {
    value ^= value >> 32;
    value *= 0xD6E8FEB86659FD93;
    value ^= value >> 32;
    return value;
}

// A key drawn once a process, which every hash below starts from, and the
// hash keys of the tables of lists loaded at run time: a list file may come
// from anyone (--list), and with a key it cannot know, it cannot choose
// rules whose hashes crowd one run of a table's slots and make its
// compilation quadratic, nor rules that no table can place.
std::uint64_t process_key();

inline std::uint64_t hash_bytes(std::string_view text, std::uint64_t seed = 0) {
    std::uint64_t hash = mix(process_key() ^ seed ^ text.size());
    std::size_t at = 0;
    for (; at + 8 <= text.size(); at += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + at, 8);
        hash = mix(hash ^ word);
    }
    std::uint64_t rest = 0;
    for (std::size_t b = 0; at + b < text.size(); ++b) {
        rest |= std::uint64_t{static_cast<unsigned char>(text[at + b])} << (8 * b);
    }
    return mix(hash ^ rest);
}

// The slots of an open-addressing hash table whose entries live in a vector
// of the caller's: a slot holds an entry's index + 1, or 0 when free. It is
// made for the most entries it will ever hold, and never grows. (A standard
// container would allocate a node for each rule and each trie node.)
class Slots {
public:
    explicit Slots(std::size_t most) : mask_(std::bit_ceil(std::max<std::size_t>(2 * most, 16)) - 1), slots_(mask_ + 1) {}

    // The entry of `hash` that `same` accepts, else `index`, which is added.
    template <typename Same>
    std::uint32_t find_or_add(std::uint64_t hash, std::uint32_t index, Same same) {
        for (std::size_t at = hash & mask_;; at = (at + 1) & mask_) {
            if (slots_[at] == 0) {
                slots_[at] = index + 1;
                return index;
            }
            if (same(slots_[at] - 1)) {
                return slots_[at] - 1;
            }
        }
    }

    // Adds `index`, which is no entry yet.
    void add(std::uint64_t hash, std::uint32_t index) {
        std::size_t at = hash & mask_;
        while (slots_[at] != 0) {
            at = (at + 1) & mask_;
        }
        slots_[at] = index + 1;
    }

    // The entry of `hash` that `same` accepts, else kMissing.
    template <typename Same>
    std::uint32_t find(std::uint64_t hash, Same same) const {
        for (std::size_t at = hash & mask_;; at = (at + 1) & mask_) {
            if (slots_[at] == 0) {
                return kMissing;
            }
            if (same(slots_[at] - 1)) {
                return slots_[at] - 1;
            }
        }
    }

    static constexpr std::uint32_t kMissing = UINT32_MAX;

private:
    std::size_t mask_;
    std::vector<std::uint32_t> slots_;
};

// A node of the trie of rules, the root its first: what the table's node is
// made from, once its label is packed and its place is known.
struct TrieNode {
    std::string_view label;  // viewing a rule's label
    std::uint32_t parent = 0;
    std::uint8_t kinds = 0;  // kRule, kException, kWildcard of the rules ending here
    std::uint8_t private_kinds = 0;
    bool leaf = true;
    std::uint32_t label_field = 0;
};

// The rules of the list `data` (its bytes as read), in the order the list
// states them; throws Refused for a list no table should be made from.
std::vector<Rule> parse_list(std::string_view data);

// Packs the long labels of `nodes` into one text, which it returns, and sets
// each node's label field.
std::string pack_labels(std::vector<TrieNode>& nodes);

}  // namespace public_suffix::builder::detail

#endif
