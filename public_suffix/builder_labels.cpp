// Packing the long labels into the one text the table's label fields point
// into, as short as a greedy merge of their overlaps makes it.
#include "builder_internal.hpp"

#include <algorithm>

#include "rule_table.hpp"

namespace public_suffix::builder {

using detail::mix;
using detail::process_key;
using detail::Slots;

namespace {

constexpr std::size_t kHead = kInlineLabel + 1;  // the length of the shortest long label
constexpr std::uint32_t kNone = UINT32_MAX;     // no label

// The first `length` bytes of `text` (at most seven), with the length
// above them: one key for each start of a label.
std::uint64_t start_key(std::string_view text, std::size_t length) {
    std::uint64_t key = std::uint64_t{length} << 56;
    for (std::size_t b = 0; b < length; ++b) {
        key |= std::uint64_t{static_cast<unsigned char>(text[b])} << (8 * b);
    }
    return key;
}

// Runs of labels in byte order that share a start: for each start of
// `shortest` to `longest` bytes that a label has, the labels from `first`
// up to `last` start with it, and no other.
class Starts {
public:
    struct Run {
        std::uint64_t key;
        std::uint32_t first, last;
    };

    Starts(const std::vector<std::string_view>& sorted, std::size_t shortest, std::size_t longest)
        : slots_(sorted.size() * (longest - shortest + 1)) {
        for (std::size_t length = shortest; length <= longest; ++length) {
            for (std::size_t i = 0; i < sorted.size(); ++i) {
                const std::uint64_t key = start_key(sorted[i], length);
                if (i > 0 && runs_.back().key == key) {
                    ++runs_.back().last;
                    continue;
                }
                runs_.push_back({key, static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(i + 1)});
                slots_.add(mix(process_key() ^ key), static_cast<std::uint32_t>(runs_.size() - 1));
            }
        }
    }

    // The run of labels that start with the first `length` bytes of text, or nullptr.
    const Run* find(std::string_view text, std::size_t length) const {
        const std::uint64_t key = start_key(text, length);
        const std::uint32_t run = slots_.find(mix(process_key() ^ key), [&](std::uint32_t other) { return runs_[other].key == key; });
        return run == Slots::kMissing ? nullptr : &runs_[run];
    }

private:
    std::vector<Run> runs_;
    Slots slots_;
};

// For each label of `sorted`, the longest other label that starts it, or
// kNone: the labels that start a label come before it in byte order, and
// every label between one of them and it starts with that one too.
std::vector<std::uint32_t> longest_starts(const std::vector<std::string_view>& sorted) {
    std::vector<std::uint32_t> start(sorted.size(), kNone), open;
    for (std::uint32_t i = 0; i < sorted.size(); ++i) {
        while (!open.empty() && !sorted[i].starts_with(sorted[open.back()])) {
            open.pop_back();
        }
        start[i] = open.empty() ? kNone : open.back();
        open.push_back(i);
    }
    return start;
}

// For each label, if it lies inside a longer one, the first of those that
// holds it, the longest first and of one length in byte order, and where:
// labels[holder[i]] holds labels[i] first at inside_at[i]; kNone for a label
// inside none, which is written whole.
//
// At each place of a label where some label's first bytes come, the labels
// that start the rest of it are found from the greatest label not above
// that rest: the longest label that starts the rest starts that one too,
// and is no longer than what the two share; each shorter one starts the
// next longer (longest_starts). A label given its holder has every label
// that starts it given one in the same walk, so a walk stops at the first
// label that has one: the work is one search per place, not one per label
// found inside another, which labels that share much text make many.
void outermost_labels(const std::vector<std::string_view>& labels, const Starts& heads,
                      std::vector<std::uint32_t>& holder, std::vector<std::uint32_t>& inside_at) {
    std::vector<std::uint32_t> by_length(labels.size());
    for (std::uint32_t i = 0; i < by_length.size(); ++i) {
        by_length[i] = i;
    }
    std::stable_sort(by_length.begin(), by_length.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return labels[a].size() > labels[b].size(); });
    const std::vector<std::uint32_t> start = longest_starts(labels);
    holder.assign(labels.size(), kNone);
    inside_at.assign(labels.size(), 0);
    for (const std::uint32_t outer : by_length) {
        if (holder[outer] != kNone) {
            continue;  // what it holds, the label that holds it holds too
        }
        const std::string_view label = labels[outer];
        for (std::size_t begin = 0; begin + kHead <= label.size(); ++begin) {
            const std::string_view rest = label.substr(begin);
            const Starts::Run* run = heads.find(rest, kHead);
            if (run == nullptr) {
                continue;
            }
            const auto first = labels.begin() + run->first;
            const auto after = std::upper_bound(first, labels.begin() + run->last, rest);
            if (after == first) {
                continue;
            }
            auto inner = static_cast<std::uint32_t>(after - 1 - labels.begin());
            std::size_t shared = 0;
            while (shared < labels[inner].size() && shared < rest.size() && labels[inner][shared] == rest[shared]) {
                ++shared;
            }
            while (inner != kNone && labels[inner].size() > shared) {
                inner = start[inner];
            }
            for (; inner != kNone; inner = start[inner]) {  // each starts `rest`
                if (inner == outer) {
                    continue;
                }
                if (holder[inner] != kNone) {
                    break;
                }
                holder[inner] = outer;
                inside_at[inner] = static_cast<std::uint32_t>(begin);
            }
        }
    }
}

// The labels chained one after the other: from the least label left, each
// is followed by the least label left that starts with the longest possible
// end of it. Returns the text; sets each label's offset.
std::string chain_labels(const std::vector<std::string_view>& order, std::vector<std::size_t>& offset) {
    const std::size_t count = order.size();
    const Starts starts(order, 1, kHead);
    std::vector<std::size_t> skip(count + 1);
    for (std::size_t i = 0; i <= count; ++i) {
        skip[i] = i;
    }
    const auto first_left = [&](std::size_t i) {
        std::size_t root = i;
        while (skip[root] != root) {
            root = skip[root];
        }
        while (skip[i] != root) {
            const std::size_t next = skip[i];
            skip[i] = root;
            i = next;
        }
        return root;
    };
    std::size_t size = 0;
    for (const std::string_view label : order) {
        size += label.size();
    }
    std::string text;
    text.reserve(size);
    offset.assign(count, 0);
    std::size_t found = first_left(0), overlap = 0;
    while (found < count) {
        const std::string_view current = order[found];
        skip[found] = found + 1;
        offset[found] = text.size() - overlap;
        text.append(current.substr(overlap));
        found = first_left(0);
        overlap = 0;
        for (std::size_t begin = 1; begin < current.size(); ++begin) {  // the longest end first
            const std::string_view end = current.substr(begin);
            const Starts::Run* run = starts.find(end, std::min(end.size(), kHead));
            if (run == nullptr) {
                continue;  // no label starts with it
            }
            const auto least = end.size() <= kHead ? order.begin() + run->first
                                                   : std::lower_bound(order.begin() + run->first,
                                                                      order.begin() + run->last, end);
            const std::size_t at = first_left(static_cast<std::size_t>(least - order.begin()));
            if (at < count && order[at].starts_with(end)) {
                found = at;
                overlap = end.size();
                break;
            }
        }
    }
    return text;
}

}  // namespace

// One text holding every long label, as short as a greedy merge makes it,
// and each node's label field: a long label's offset in it, a short one's
// bytes.
std::string detail::pack_labels(std::vector<TrieNode>& nodes) {
    // The distinct long labels in byte order, and which one each node has.
    std::vector<std::uint32_t> long_nodes;
    for (std::uint32_t i = 0; i < nodes.size(); ++i) {
        if (nodes[i].label.size() > kInlineLabel) {
            long_nodes.push_back(i);
        }
    }
    std::sort(long_nodes.begin(), long_nodes.end(),
              [&](std::uint32_t a, std::uint32_t b) { return nodes[a].label < nodes[b].label; });
    std::vector<std::string_view> distinct;
    std::vector<std::uint32_t> label_of(nodes.size(), 0);
    for (const std::uint32_t node : long_nodes) {
        if (distinct.empty() || distinct.back() != nodes[node].label) {
            distinct.push_back(nodes[node].label);
        }
        label_of[node] = static_cast<std::uint32_t>(distinct.size() - 1);
    }
    std::vector<std::uint32_t> holder, inside_at;
    outermost_labels(distinct, Starts(distinct, kHead, kHead), holder, inside_at);
    std::vector<std::string_view> whole;
    std::vector<std::uint32_t> whole_index(distinct.size(), 0);
    for (std::size_t i = 0; i < distinct.size(); ++i) {
        if (holder[i] == kNone) {
            whole_index[i] = static_cast<std::uint32_t>(whole.size());
            whole.push_back(distinct[i]);
        }
    }
    std::vector<std::size_t> whole_offset;
    std::string text = chain_labels(whole, whole_offset);
    std::vector<std::size_t> offset(distinct.size());
    for (std::size_t i = 0; i < distinct.size(); ++i) {
        offset[i] = holder[i] == kNone ? whole_offset[whole_index[i]]
                                       : whole_offset[whole_index[holder[i]]] + inside_at[i];
    }
    for (std::uint32_t i = 0; i < nodes.size(); ++i) {
        TrieNode& node = nodes[i];
        if (node.label.size() > kInlineLabel) {
            node.label_field = static_cast<std::uint32_t>(offset[label_of[i]]);
        } else {
            std::uint32_t field = 0;
            for (std::size_t b = node.label.size(); b > 0; --b) {
                field = field << 8 | static_cast<unsigned char>(node.label[b - 1]);
            }
            node.label_field = field;
        }
    }
    return text;
}

}  // namespace public_suffix::builder
