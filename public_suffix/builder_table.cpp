// From rules to the rule table: the trie, the hash key, the perfect hash
// that places its nodes, and the text of the wildcard and exception rules.
#include "builder_internal.hpp"

#include <sys/random.h>

#include <algorithm>
#include <bit>
#include <tuple>

#include "rule_table.hpp"

namespace public_suffix::builder {

using detail::hash_bytes;
using detail::pack_labels;
using detail::parse_list;
using detail::process_key;
using detail::refuse;
using detail::Refused;
using detail::Slots;
using detail::TrieNode;

std::uint64_t detail::process_key() {
    static const std::uint64_t key = [] {
        std::uint64_t drawn = 0;
        if (getrandom(&drawn, sizeof drawn, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof drawn)) {
            // No entropy yet: this object's and the stack's places, which
            // address-space randomisation moves from run to run.
            int local = 0;
            drawn = reinterpret_cast<std::uintptr_t>(&local) * 0x9E3779B97F4A7C15 ^
                    reinterpret_cast<std::uintptr_t>(&drawn);
        }
        return drawn;
    }();
    return key;
}

namespace {

// ---- the trie, in breadth-first order ----

// The trie's nodes in the order they were made, the root first: a parent
// before its children. A child is found by a hash of its parent and label.
std::vector<TrieNode> build_trie(const std::vector<Rule>& rules) {
    std::size_t most = 1;
    for (const Rule& rule : rules) {
        most += rule.labels.size();
    }
    std::vector<TrieNode> nodes(1);
    nodes.reserve(most);
    Slots children(most);
    for (const Rule& rule : rules) {
        const bool wildcard = rule.labels[0] == "*";
        std::uint32_t node = 0;
        for (std::size_t i = rule.labels.size(); i > (wildcard ? 1u : 0u); --i) {
            const std::string_view label = rule.labels[i - 1];
            const auto next = static_cast<std::uint32_t>(nodes.size());
            const std::uint32_t child = children.find_or_add(hash_bytes(label, node), next, [&](std::uint32_t other) {
                return nodes[other].parent == node && nodes[other].label == label;
            });
            if (child == next) {
                nodes.push_back({label, node});
                nodes[node].leaf = false;
            }
            node = child;
        }
        const std::uint8_t kind = rule.exception ? kException : wildcard ? kWildcard : kRule;
        nodes[node].kinds |= kind;
        if (rule.is_private) {
            nodes[node].private_kinds |= kind;
        }
    }
    return nodes;
}

// The nodes in breadth-first order, each node's children in the byte order
// of their labels, with their parents' new indices.
std::vector<TrieNode> breadth_first(const std::vector<TrieNode>& made) {
    // The children of each node as one run, by a counting sort on the parent.
    std::vector<std::uint32_t> run_start(made.size() + 1, 0);
    for (std::size_t i = 1; i < made.size(); ++i) {
        ++run_start[made[i].parent + 1];
    }
    for (std::size_t i = 1; i <= made.size(); ++i) {
        run_start[i] += run_start[i - 1];
    }
    std::vector<std::uint32_t> children(made.size() - 1);
    std::vector<std::uint32_t> filled(run_start.begin(), run_start.end() - 1);
    for (std::size_t i = 1; i < made.size(); ++i) {
        children[filled[made[i].parent]++] = static_cast<std::uint32_t>(i);
    }
    std::vector<TrieNode> order;
    order.reserve(made.size());
    std::vector<std::uint32_t> made_index = {0};  // of each node in `order`
    made_index.reserve(made.size());
    order.push_back(made[0]);
    for (std::size_t next = 0; next < order.size(); ++next) {
        const std::uint32_t node = made_index[next];
        const auto first = children.begin() + run_start[node], last = children.begin() + run_start[node + 1];
        std::sort(first, last, [&](std::uint32_t a, std::uint32_t b) { return made[a].label < made[b].label; });
        for (auto child = first; child != last; ++child) {
            made_index.push_back(*child);
            order.push_back(made[*child]);
            order.back().parent = static_cast<std::uint32_t>(next);
        }
    }
    return order;
}

// ---- the perfect hash ----

constexpr unsigned kKeysPerBucket = 3;  // fewer buckets take longer to build
constexpr unsigned kSeedAttempts = 1024;
// A hash key gives two nodes one key, or places not every bucket, only by
// chance, and then the next key is tried; with these many, the chance that
// none serves is nil.
constexpr unsigned kKeyAttempts = 16;

// The hash state of a suffix from its parent's state and its leftmost
// label, taken as rule_table.hpp says.
std::uint64_t label_state(std::uint64_t state, std::string_view label, std::uint64_t multiplier) {
    const std::size_t words = label.empty() ? 1 : (label.size() + 7) / 8;
    for (std::size_t w = 0; w < words; ++w) {
        std::uint64_t word = 0;
        for (std::size_t b = 0; b < 8 && 8 * w + b < label.size(); ++b) {
            word |= std::uint64_t{static_cast<unsigned char>(label[8 * w + b])} << (8 * b);
        }
        state = hash_word(state, word, w + 1 == words ? last_word_multiplier(multiplier, label.size()) : multiplier);
    }
    return state;
}

// SplitMix64's finaliser: a bijection that spreads every bit over all.
std::uint64_t spread(std::uint64_t value) {
    value += 0x9E3779B97F4A7C15;
    value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9;
    value = (value ^ (value >> 27)) * 0x94D049BB133111EB;
    return value ^ (value >> 31);
}

// A digest of the rules, their order and sections: what the key of a
// table made from the list is derived from, so that the same list gives
// the same table on every machine.
std::uint64_t rules_digest(const std::vector<Rule>& rules) {
    std::uint64_t digest = 0;
    for (const Rule& rule : rules) {
        for (const char byte : rule.text()) {
            digest = spread(digest ^ static_cast<unsigned char>(byte));
        }
        digest = spread(digest ^ (rule.is_private ? 0x201 : 0x200));  // no byte: where a rule ends
    }
    return digest;
}

struct HashKey {
    std::uint64_t root;
    std::uint64_t multiplier;
};

// The key of attempt `attempt`, from `origin`.
HashKey hash_key_of(std::uint64_t origin, unsigned attempt) {
    return {spread(origin + 2 * attempt), spread(origin + 2 * attempt + 1)};
}

unsigned bit_length(std::uint64_t value) {
    unsigned bits = 0;
    for (; value != 0; value >>= 1) {
        ++bits;
    }
    return bits;
}

// The keys grouped by bucket, which no seed changes: positions into `keys`
// (whose node indices are 1, 2, ...), each bucket's a run of `members`; and
// the buckets in the order they are placed, the fullest first, those of
// one size by number.
struct Buckets {
    Buckets(const std::vector<std::uint64_t>& keys, unsigned key_bits)
        : bits(key_bits), start((std::size_t{1} << key_bits) + 1) {
        const std::size_t count = std::size_t{1} << bits;
        std::vector<std::uint32_t> of_key(keys.size());
        for (std::size_t position = 0; position < keys.size(); ++position) {
            of_key[position] = static_cast<std::uint32_t>(keys[position] >> (64 - bits));
            ++start[of_key[position] + 1];
        }
        std::size_t fullest = 0;
        for (std::size_t b = 0; b < count; ++b) {
            fullest = std::max<std::size_t>(fullest, start[b + 1]);
            start[b + 1] += start[b];
        }
        members.resize(keys.size());
        std::vector<std::uint32_t> filled(start.begin(), start.end() - 1);
        for (std::size_t position = 0; position < keys.size(); ++position) {
            members[filled[of_key[position]]++] = static_cast<std::uint32_t>(position);
        }
        for (std::size_t size = fullest; size > 1; --size) {
            for (std::uint32_t b = 0; b < count; ++b) {
                if (this->size(b) == size) {
                    shared.push_back(b);
                }
            }
        }
        for (std::uint32_t b = 0; b < count; ++b) {
            if (this->size(b) == 1) {
                single.push_back(b);
            }
        }
    }

    std::size_t size(std::uint32_t bucket) const { return start[bucket + 1] - start[bucket]; }

    unsigned bits;
    std::vector<std::uint32_t> start;    // of each bucket's run of members, and the end
    std::vector<std::uint32_t> members;  // key positions
    std::vector<std::uint32_t> shared, single;
};

// The places not yet taken, as bits (1 for free), so that one test looks at
// 64 displacements of a home. Bit i stands for place i mod count: the first
// 64 places are repeated past the last, so a window of 64 places from any
// place reads from two words, with no wrap.
class FreePlaces {
public:
    explicit FreePlaces(std::size_t count) : count_(count), words_((count + 64) / 64 + 1, ~std::uint64_t{0}) {}

    // Bit j: whether place (from + j) mod count is free; from < count.
    std::uint64_t window(std::size_t from) const {
        const std::size_t word = from / 64, shift = from % 64;
        const std::uint64_t low = words_[word] >> shift;
        return shift == 0 ? low : low | words_[word + 1] << (64 - shift);
    }

    void take(std::size_t place) {
        for (std::size_t bit = place; bit < count_ + 64; bit += count_) {
            words_[bit / 64] &= ~(std::uint64_t{1} << (bit % 64));
        }
    }

private:
    std::size_t count_;
    std::vector<std::uint64_t> words_;
};

constexpr std::uint32_t kFree = UINT32_MAX;

// The least displacement that moves every home to a free place, or kFree.
std::uint32_t first_fit(const FreePlaces& free, std::size_t count, const std::uint32_t* homes, std::size_t size) {
    for (std::size_t base = 0; base < count; base += 64) {
        // Bit j: whether displacement base + j fits every home.
        std::uint64_t fits = count - base < 64 ? (std::uint64_t{1} << (count - base)) - 1 : ~std::uint64_t{0};
        for (std::size_t h = 0; h < size && fits != 0; ++h) {
            const std::size_t from = homes[h] + base;
            fits &= free.window(from >= count ? from - count : from);
        }
        if (fits != 0) {
            return static_cast<std::uint32_t>(base + static_cast<std::size_t>(std::countr_zero(fits)));
        }
    }
    return kFree;
}

// (place: the node index at each place, displacements) for one seed; false
// when the seed places not every bucket.
bool place_buckets(const Buckets& buckets, const std::vector<std::uint64_t>& keys, std::uint32_t seed,
                   std::vector<std::uint32_t>& place, std::vector<std::uint32_t>& displacements) {
    const std::size_t count = keys.size();
    // Each bucket's homes, in the order of its members.
    std::vector<std::uint32_t> homes(count);
    for (std::size_t m = 0; m < count; ++m) {
        homes[m] = home_place(keys[buckets.members[m]], seed, static_cast<std::uint32_t>(count));
    }
    for (const std::uint32_t bucket : buckets.shared) {
        const std::uint32_t* const first = homes.data() + buckets.start[bucket];
        const std::uint32_t* const last = homes.data() + buckets.start[bucket + 1];
        for (const std::uint32_t* home = first + 1; home != last; ++home) {
            if (std::find(first, home, *home) != home) {
                return false;  // two keys of one bucket share a home, which no displacement parts
            }
        }
    }
    place.assign(count, kFree);
    displacements.assign(std::size_t{1} << buckets.bits, 0);
    FreePlaces free(count);
    for (const std::uint32_t bucket : buckets.shared) {
        const std::uint32_t start = buckets.start[bucket];
        const std::size_t size = buckets.size(bucket);
        const std::uint32_t displacement = first_fit(free, count, homes.data() + start, size);
        if (displacement == kFree) {
            return false;
        }
        for (std::size_t m = start; m < start + size; ++m) {
            const std::size_t spot = (homes[m] + displacement) % count;
            place[spot] = buckets.members[m] + 1;
            free.take(spot);
        }
        displacements[bucket] = displacement;
    }
    std::size_t spot = 0;
    for (const std::uint32_t bucket : buckets.single) {  // any free place will do: each takes the first left
        const std::uint32_t m = buckets.start[bucket];
        while (place[spot] != kFree) {
            ++spot;
        }
        place[spot] = buckets.members[m] + 1;
        displacements[bucket] = static_cast<std::uint32_t>((spot + count - homes[m]) % count);
    }
    return true;
}

// The key of every node but the root: the hash state of its suffix.
std::vector<std::uint64_t> node_keys(const std::vector<TrieNode>& nodes, const HashKey& key) {
    std::vector<std::uint64_t> states(nodes.size(), key.root);
    for (std::size_t i = 1; i < nodes.size(); ++i) {
        states[i] = label_state(states[nodes[i].parent], nodes[i].label, key.multiplier);
    }
    return {states.begin() + 1, states.end()};
}

// Places the nodes of `keys` by a perfect hash: sets the table's buckets,
// their bits and the seed, and `place`, the node at each place. False when
// two keys are equal or no seed places every bucket.
bool place_nodes(const std::vector<std::uint64_t>& keys, Table& table, std::vector<std::uint32_t>& place) {
    // Sorted, so that a list whose keys crowd one bucket costs no more to
    // check than any other.
    std::vector<std::uint64_t> sorted = keys;
    std::sort(sorted.begin(), sorted.end());
    if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) {
        return false;
    }
    const std::size_t count = keys.size();
    const unsigned least_bits = std::max(1u, bit_length((count + kKeysPerBucket - 1) / kKeysPerBucket - 1));
    Buckets buckets(keys, least_bits);
    std::vector<std::uint32_t> displacements;
    for (std::uint32_t attempt = 0; attempt < kSeedAttempts; ++attempt) {
        const unsigned bits = least_bits + std::min(attempt / 256, 2u);
        if (buckets.bits != bits) {
            buckets = Buckets(keys, bits);
        }
        // Spread over all 32 bits: home_place xors the seed into the key's
        // low half before scaling it, where small seeds would move nothing.
        const auto seed = static_cast<std::uint32_t>(spread(attempt));
        if (place_buckets(buckets, keys, seed, place, displacements)) {
            table.bucket_bits = bits;
            table.seed = seed;
            table.buckets = std::move(displacements);
            return true;
        }
    }
    return false;
}

// The text of each wildcard and exception rule, by its node's index in the
// table (new_index) and its kind, in the order of their keys.
void name_rules(const std::vector<TrieNode>& nodes, const std::vector<std::uint32_t>& new_index, Table& table) {
    const auto suffix = [&](std::uint32_t node) {
        std::string text;
        for (; node != 0; node = nodes[node].parent) {
            text.append(text.empty() ? "" : ".").append(nodes[node].label);
        }
        return text;
    };
    // Each text is appended to its mark, not the mark inserted before it:
    // GCC 12 takes the insert for an overlapping copy and warns of it.
    std::vector<std::pair<std::uint32_t, std::string>> named;
    for (std::uint32_t i = 0; i < nodes.size(); ++i) {
        if (nodes[i].kinds & kException) {
            named.emplace_back(named_rule_key(new_index[i], kNamedException), std::string("!").append(suffix(i)));
        }
        if (nodes[i].kinds & kWildcard) {
            named.emplace_back(named_rule_key(new_index[i], kNamedWildcard),
                               i == 0 ? "*" : std::string("*.").append(suffix(i)));
        }
    }
    std::sort(named.begin(), named.end());
    for (const auto& [key, text] : named) {
        table.named_rules.push_back({key, static_cast<std::uint32_t>(table.rule_text.size())});
        table.rule_text += text;
    }
    table.named_rules.push_back({UINT32_MAX, static_cast<std::uint32_t>(table.rule_text.size())});
}

Table build_table(const std::vector<Rule>& rules, HashKeys hash_keys) {
    std::vector<TrieNode> nodes = build_trie(rules);
    if (nodes.size() > kNodeLimit) {
        refuse(0, std::to_string(nodes.size()) + " nodes do not fit the table's " + std::to_string(kParentBits) +
                      "-bit node indices (at most " + std::to_string(kNodeLimit) + ")");
    }
    nodes = breadth_first(nodes);
    if (nodes.size() == 1) {
        nodes.emplace_back();  // the rule "*" alone: a node no label of a name matches
    }
    Table table;
    table.labels = pack_labels(nodes);
    const std::uint64_t origin = hash_keys == HashKeys::kFromList ? rules_digest(rules) : process_key();
    std::vector<std::uint32_t> place;
    for (unsigned attempt = 0;; ++attempt) {
        if (attempt == kKeyAttempts) {
            refuse(0, "no hash key places every node; the table cannot be built");
        }
        const HashKey key = hash_key_of(origin, attempt);
        if (place_nodes(node_keys(nodes, key), table, place)) {
            table.hash_root = key.root;
            table.hash_multiplier = key.multiplier;
            break;
        }
    }
    // The nodes in placed order: the root, then the nodes at place 0, 1, ...
    std::vector<std::uint32_t> new_index(nodes.size());
    new_index[0] = 0;
    for (std::size_t i = 0; i < place.size(); ++i) {
        new_index[place[i]] = static_cast<std::uint32_t>(i + 1);
    }
    table.nodes.reserve(nodes.size());
    const auto add = [&](const TrieNode& node) {
        const std::uint8_t leaf = node.leaf ? kLeaf : 0;
        table.nodes.push_back({new_index[node.parent], std::string(node.label),
                               static_cast<std::uint8_t>(node.kinds | leaf | node.private_kinds << kPrivateShift),
                               node.label_field});
    };
    add(nodes[0]);
    for (const std::uint32_t old : place) {
        add(nodes[old]);
    }
    name_rules(nodes, new_index, table);
    table.rule_count = rules.size();
    return table;
}

// Every value fits the field the C++ side holds it in.
void check_fields(const Table& table) {
    std::uint64_t parent = 0, length = 0, field = 0, displacement = 0;
    for (const BuiltNode& node : table.nodes) {
        parent = std::max<std::uint64_t>(parent, node.parent);
        length = std::max<std::uint64_t>(length, node.label.size());
        field = std::max<std::uint64_t>(field, node.label_field);
    }
    for (const std::uint32_t bucket : table.buckets) {
        displacement = std::max<std::uint64_t>(displacement, bucket);
    }
    const std::tuple<const char*, std::uint64_t, unsigned> widths[] = {
        {"label text size", table.labels.size(), kLabelBits}, {"seed", table.seed, 32},
        {"displacement", displacement, kParentBits},           {"parent index", parent, kParentBits},
        {"label length", length, kLabelLengthBits},            {"label field", field, kLabelBits},
    };
    for (const auto& [what, value, bits] : widths) {
        if (value >> bits != 0) {
            refuse(0, std::string("a ") + what + " of " + std::to_string(value) + " does not fit " +
                          std::to_string(bits) + " bits");
        }
    }
}

}  // namespace

bool compile_list(std::string_view data, HashKeys hash_keys, Compiled& compiled, Refusal& refusal) {
    try {
        if (data.size() > kMaxListBytes) {
            refuse(0, "larger than " + std::to_string(kMaxListBytes >> 20) + " MiB; no public suffix list is");
        }
        compiled.rules = parse_list(data);
        if (compiled.rules.empty()) {
            refuse(0, "the list holds no rules");
        }
        compiled.table = build_table(compiled.rules, hash_keys);
        check_fields(compiled.table);
        return true;
    } catch (const Refused& refused) {
        refusal = {refused.line, refused.reason};
        return false;
    }
}

}  // namespace public_suffix::builder
