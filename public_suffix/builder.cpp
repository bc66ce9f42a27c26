#include "builder.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "rule_table.hpp"
#include "unicode.hpp"

namespace public_suffix::builder {
namespace {

constexpr std::string_view kMarkers[] = {"===BEGIN ICANN DOMAINS===", "===END ICANN DOMAINS===",
                                         "===BEGIN PRIVATE DOMAINS===", "===END PRIVATE DOMAINS==="};
constexpr std::size_t kMaxLabelBytes = 63;
constexpr std::size_t kMaxRuleBytes = 253;  // the longest name the DNS can carry

// A refusal thrown within this file and caught by its entry points.
struct Refused {
    std::size_t line;
    std::string reason;
};

[[noreturn]] void refuse(std::size_t line, std::string reason) { throw Refused{line, std::move(reason)}; }

std::string hex(std::uint32_t value, int digits) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    do {
        text.insert(text.begin(), kDigits[value & 15]);
        value >>= 4;
    } while (value != 0 || static_cast<int>(text.size()) < digits);
    return text;
}

std::string upper_hex(std::uint32_t value) {
    std::string text = hex(value, 4);
    std::transform(text.begin(), text.end(), text.begin(), [](char c) { return c >= 'a' ? c - 32 : c; });
    return text;
}

bool is_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::size_t count_line_feeds(std::string_view data, std::size_t end) {
    return static_cast<std::size_t>(std::count(data.begin(), data.begin() + static_cast<long>(end), '\n'));
}

// Lines end with LF or CR LF. A file whose lines end with CR alone would
// read as one long line, and a CR alone among LF line ends would hide what
// follows it on the line, perhaps in a comment: both are refused.
void check_line_ends(std::string_view data) {
    for (std::size_t at = data.find('\r'); at != std::string_view::npos; at = data.find('\r', at + 1)) {
        const bool ends_a_line = at + 1 == data.size() || data[at + 1] == '\r' || data[at + 1] == '\n';
        if (ends_a_line) {
            continue;
        }
        if (data.find('\n') == std::string_view::npos) {
            refuse(0, "line ends are CR only; a list's lines end with LF or CR LF");
        }
        refuse(count_line_feeds(data, at) + 1, "a CR that ends no line (line ends mixing CR only with LF)");
    }
}

// The lines, numbered from 1, of a list that is UTF-8 (a byte-order mark
// at its start is dropped).
std::vector<std::string_view> decoded_lines(std::string_view data) {
    check_line_ends(data);
    if (data.substr(0, 3) == "\xEF\xBB\xBF") {
        data.remove_prefix(3);
    }
    if (const std::size_t bad = unicode::first_invalid_utf8(data); bad != std::string_view::npos) {
        refuse(count_line_feeds(data, bad) + 1, "invalid UTF-8");
    }
    std::vector<std::string_view> lines;
    for (;;) {
        const std::size_t end = data.find('\n');
        lines.push_back(data.substr(0, end));
        if (end == std::string_view::npos) {
            return lines;
        }
        data.remove_prefix(end + 1);
    }
}

// The four section markers must each appear once, in order: a file without
// them is no list (an HTML page, say), or was cut short.
void check_markers(const std::vector<std::string_view>& lines) {
    std::vector<std::size_t> found;
    for (const std::string_view text : lines) {
        if (text.find("===") == std::string_view::npos) {
            continue;
        }
        for (std::size_t i = 0; i < std::size(kMarkers); ++i) {
            if (text.find(kMarkers[i]) != std::string_view::npos) {
                found.push_back(i);
            }
        }
    }
    for (std::size_t position = 0; position < std::size(kMarkers); ++position) {
        const std::string marker(kMarkers[position]);
        const auto first = std::find(found.begin(), found.end(), position);
        if (first == found.end()) {
            refuse(0, "no '" + marker + "' line: not a complete public suffix list");
        }
        if (std::count(found.begin(), found.end(), position) > 1) {
            refuse(0, "'" + marker + "' appears more than once");
        }
        if (static_cast<std::size_t>(first - found.begin()) != position) {
            refuse(0, "section markers out of order");
        }
    }
}

bool is_stray(char32_t c) { return unicode::is_control(c) || unicode::is_space(c); }

// The names of the characters a rule may hold in place of a full stop or
// of nothing, for the message that refuses them.
std::string_view character_name(char32_t c) {
    switch (c) {
    case 0x3002: return "IDEOGRAPHIC FULL STOP";
    case 0xFF0E: return "FULLWIDTH FULL STOP";
    case 0xFF61: return "HALFWIDTH IDEOGRAPHIC FULL STOP";
    case 0x00AD: return "SOFT HYPHEN";
    case 0x200B: return "ZERO WIDTH SPACE";
    case 0x200C: return "ZERO WIDTH NON-JOINER";
    case 0x200D: return "ZERO WIDTH JOINER";
    case 0x200E: return "LEFT-TO-RIGHT MARK";
    case 0x200F: return "RIGHT-TO-LEFT MARK";
    case 0x2060: return "WORD JOINER";
    case 0xFEFF: return "ZERO WIDTH NO-BREAK SPACE";
    default: return "";
    }
}

// The text up to the first space or tab.
std::string_view first_word(std::string_view text) { return text.substr(0, text.find_first_of(" \t")); }

// The rule a line holds, or an empty view for a blank or comment line. The
// rule runs to the first space or tab (anything after it is comment). Other
// white space or a control character inside it is refused rather than
// taken as its end: a rule cut short there would be a different rule. A
// line that starts with a space or tab holds no rule word; unless all it
// holds is a comment, it is refused, since it was surely meant to hold one.
// A format character (invisible) or a full stop other than "." inside a
// rule is refused too: encoded into an "xn--" label, it would make a rule
// that names no domain anyone registers, where a dot was meant or nothing.
std::string_view rule_word(std::string_view text, std::size_t line) {
    while (!text.empty() && text.back() == '\r') {
        text.remove_suffix(1);
    }
    const std::string_view word = first_word(text);
    if (word.empty()) {
        const std::size_t start = text.find_first_not_of(" \t");
        const std::string_view indented = start == std::string_view::npos ? "" : text.substr(start);
        if (indented.empty() || indented.starts_with("//")) {
            return {};
        }
        refuse(line, "'" + shown(first_word(indented)) +
                         "' after white space at the start of the line: a rule must start its line");
    }
    if (word.starts_with("//")) {
        return {};
    }
    const bool ascii = is_ascii(word);
    const std::u32string characters = ascii ? std::u32string() : unicode::decode_utf8(word);
    const auto refuse_stray = [&](char32_t c) {
        refuse(line, "rule '" + shown(word) + "' holds the control or white-space character U+" + upper_hex(c));
    };
    if (ascii) {
        for (const char c : word) {
            if (is_stray(static_cast<unsigned char>(c))) {
                refuse_stray(static_cast<unsigned char>(c));
            }
        }
    }
    for (const char32_t c : characters) {
        if (is_stray(c)) {
            refuse_stray(c);
        }
    }
    if (!ascii) {
        for (const char32_t c : characters) {
            if (c == 0x3002 || c == 0xFF0E || c == 0xFF61) {
                refuse(line, "rule '" + std::string(word) + "' holds U+" + upper_hex(c) + " " +
                                 std::string(character_name(c)) + ", not the full stop '.'");
            }
            if (unicode::is_format(c)) {
                std::string reason = "rule '" + shown(word) + "' holds the invisible format character U+" +
                                     upper_hex(c) + " " + std::string(character_name(c));
                while (reason.back() == ' ') {
                    reason.pop_back();
                }
                refuse(line, reason);
            }
        }
    }
    return word;
}

std::string ascii_label(std::string_view label, std::size_t line) {
    if (is_ascii(label)) {
        return std::string(label);
    }
    const std::u32string characters = unicode::decode_utf8(label);
    if (std::any_of(characters.begin(), characters.end(), unicode::changes_when_lowered)) {
        refuse(line, "label '" + std::string(label) + "' is not lower case");
    }
    if (!unicode::is_nfc(characters)) {
        refuse(line, "label '" + std::string(label) + "' is not in Unicode normal form C");
    }
    return "xn--" + unicode::punycode(characters);
}

bool is_label_byte(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; }

// Refuses the first label that a table cannot hold.
void check_labels(const std::vector<std::string>& labels, std::size_t line) {
    for (std::size_t i = labels[0] == "*" ? 1 : 0; i < labels.size(); ++i) {
        const std::string& label = labels[i];
        if (label.empty() || !std::all_of(label.begin(), label.end(), is_label_byte)) {
            refuse(line, "label '" + label + "' holds bytes other than a-z, 0-9 and '-'");
        }
        if (label.size() > kMaxLabelBytes) {
            refuse(line, "label '" + label.substr(0, 20) + "...' is longer than " + std::to_string(kMaxLabelBytes) +
                             " bytes");
        }
    }
}

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t end = text.find(separator);
        parts.push_back(text.substr(0, end));
        if (end == std::string_view::npos) {
            return parts;
        }
        text.remove_prefix(end + 1);
    }
}

// The rule `word` (at `line`) states.
Rule parse_rule(std::string_view word, std::size_t line) {
    const bool exception = word.starts_with('!');
    const std::string_view body = exception ? word.substr(1) : word;
    if (body.empty()) {
        refuse(line, "'!' with no rule after it");
    }
    const std::vector<std::string_view> labels = split(body, '.');
    const std::string quoted = "'" + std::string(word) + "'";
    if (std::find(labels.begin(), labels.end(), "") != labels.end()) {
        refuse(line, "empty label in rule " + quoted);
    }
    if (std::find(labels.begin() + 1, labels.end(), "*") != labels.end()) {
        refuse(line, "'*' is not the leftmost label in rule " + quoted);
    }
    if (exception && labels[0] == "*") {
        refuse(line, "exception rule " + quoted + " is a wildcard");
    }
    if (exception && labels.size() < 2) {
        refuse(line, "exception rule " + quoted + " has no label under it");
    }
    Rule rule{line, exception, {}, std::string(word), false};
    const bool ascii = is_ascii(body);
    for (const std::string_view label : labels) {
        rule.labels.push_back(ascii ? std::string(label) : ascii_label(label, line));
    }
    check_labels(rule.labels, line);
    if (rule.text().size() - (exception ? 1 : 0) > kMaxRuleBytes) {
        refuse(line, "rule is longer than " + std::to_string(kMaxRuleBytes) + " bytes");
    }
    return rule;
}

std::vector<Rule> parse_list(std::string_view data) {
    const std::vector<std::string_view> lines = decoded_lines(data);
    check_markers(lines);
    std::vector<Rule> rules;
    std::unordered_map<std::string, std::size_t> seen;
    int section = -1;  // the marker whose section a line is in, or -1
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::size_t number = i + 1;
        const std::string_view text = lines[i];
        if (text.find("===") != std::string_view::npos) {
            for (std::size_t m = 0; m < std::size(kMarkers); ++m) {
                if (text.find(kMarkers[m]) != std::string_view::npos) {
                    section = kMarkers[m].find("BEGIN") != std::string_view::npos ? static_cast<int>(m) : -1;
                }
            }
        }
        const std::string_view word = rule_word(text, number);
        if (word.empty()) {
            continue;
        }
        if (section < 0) {
            refuse(number, "rule '" + std::string(word) + "' outside the ICANN and private sections");
        }
        Rule rule = parse_rule(word, number);
        rule.is_private = section == 2;
        const auto [first, added] = seen.emplace(rule.text(), number);
        if (!added) {
            refuse(number, "duplicate rule '" + rule.text() + "' (first on line " + std::to_string(first->second) + ")");
        }
        rules.push_back(std::move(rule));
    }
    return rules;
}

// ---- the trie, in breadth-first order ----

struct TrieNode {
    std::string label;
    std::map<std::string, std::unique_ptr<TrieNode>> children;  // by label, as bytes
    std::uint8_t kinds = 0;      // kRule, kException, kWildcard of the rules ending here
    std::uint8_t private_kinds = 0;
    std::uint32_t index = 0, parent = 0, label_field = 0;
};

std::unique_ptr<TrieNode> build_trie(const std::vector<Rule>& rules) {
    auto root = std::make_unique<TrieNode>();
    for (const Rule& rule : rules) {
        const bool wildcard = rule.labels[0] == "*";
        TrieNode* node = root.get();
        for (std::size_t i = rule.labels.size(); i > (wildcard ? 1u : 0u); --i) {
            auto& child = node->children[rule.labels[i - 1]];
            if (child == nullptr) {
                child = std::make_unique<TrieNode>();
                child->label = rule.labels[i - 1];
            }
            node = child.get();
        }
        const std::uint8_t kind = rule.exception ? kException : wildcard ? kWildcard : kRule;
        node->kinds |= kind;
        if (rule.is_private) {
            node->private_kinds |= kind;
        }
    }
    return root;
}

std::vector<TrieNode*> breadth_first(TrieNode& root) {
    std::vector<TrieNode*> order = {&root};
    for (std::size_t next = 0; next < order.size(); ++next) {
        TrieNode* const node = order[next];
        for (auto& [label, child] : node->children) {
            child->index = static_cast<std::uint32_t>(order.size());
            child->parent = node->index;
            order.push_back(child.get());
        }
    }
    return order;
}

// ---- the perfect hash ----

constexpr unsigned kKeysPerBucket = 3;  // fewer buckets take longer to build
constexpr unsigned kSeedAttempts = 1024;

// The hash state of a suffix from its parent's state and its leftmost
// label, taken as rule_table.hpp says.
std::uint64_t label_state(std::uint64_t state, std::string_view label) {
    const std::size_t words = label.empty() ? 1 : (label.size() + 7) / 8;
    for (std::size_t w = 0; w < words; ++w) {
        std::uint64_t word = 0;
        for (std::size_t b = 0; b < 8 && 8 * w + b < label.size(); ++b) {
            word |= std::uint64_t{static_cast<unsigned char>(label[8 * w + b])} << (8 * b);
        }
        state = (state ^ word) * kWordMix;
    }
    return state;
}

std::uint32_t home_place(std::uint64_t key, std::uint64_t seed, std::uint64_t count) {
    return static_cast<std::uint32_t>(((((key ^ seed) * kPositionMix) >> 32) * count) >> 32);
}

unsigned bit_length(std::uint64_t value) {
    unsigned bits = 0;
    for (; value != 0; value >>= 1) {
        ++bits;
    }
    return bits;
}

// The keys grouped by bucket, which no seed changes: positions into `keys`
// (whose node indices are 1, 2, ...), and the buckets in the order they are
// placed, the fullest first.
struct Buckets {
    Buckets(const std::vector<std::uint64_t>& keys, unsigned bits) : bits(bits), members(std::size_t{1} << bits) {
        for (std::size_t position = 0; position < keys.size(); ++position) {
            const auto bucket = static_cast<std::size_t>(keys[position] >> (64 - bits));
            of_key.push_back(bucket);
            members[bucket].push_back(position);
        }
        std::vector<std::size_t> order(members.size());
        for (std::size_t b = 0; b < order.size(); ++b) {
            order[b] = b;
        }
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return members[a].size() > members[b].size(); });
        for (const std::size_t b : order) {
            (members[b].size() > 1 ? shared : members[b].size() == 1 ? single : empty).push_back(b);
        }
    }
    unsigned bits;
    std::vector<std::size_t> of_key;
    std::vector<std::vector<std::size_t>> members;
    std::vector<std::size_t> shared, single, empty;
};

constexpr std::uint32_t kFree = UINT32_MAX;

// The least displacement that moves every home to a free place, or kFree.
std::uint32_t first_fit(const std::vector<std::uint32_t>& place, const std::vector<std::uint32_t>& homes) {
    const auto count = static_cast<std::uint32_t>(place.size());
    for (std::uint32_t displacement = 0; displacement < count; ++displacement) {
        const bool fits = std::all_of(homes.begin(), homes.end(), [&](std::uint32_t home) {
            const std::uint32_t spot = home + displacement;
            return place[spot >= count ? spot - count : spot] == kFree;
        });
        if (fits) {
            return displacement;
        }
    }
    return kFree;
}

// (place: the node index at each place, displacements) for one seed; false
// when the seed places not every bucket.
bool place_buckets(const Buckets& buckets, const std::vector<std::uint64_t>& keys, std::uint32_t seed,
                   std::vector<std::uint32_t>& place, std::vector<std::uint32_t>& displacements) {
    const std::size_t count = keys.size();
    std::vector<std::uint32_t> homes(count);
    std::vector<std::uint64_t> pairs(count);  // bucket and home, to find two the same
    for (std::size_t p = 0; p < count; ++p) {
        homes[p] = home_place(keys[p], seed, count);
        pairs[p] = std::uint64_t{buckets.of_key[p]} << 32 | homes[p];
    }
    std::sort(pairs.begin(), pairs.end());
    if (std::adjacent_find(pairs.begin(), pairs.end()) != pairs.end()) {
        return false;  // two keys of one bucket share a home, which no displacement parts
    }
    place.assign(count, kFree);
    displacements.assign(buckets.members.size(), 0);
    std::vector<std::uint32_t> bucket_homes;
    for (const std::size_t bucket : buckets.shared) {
        bucket_homes.clear();
        for (const std::size_t p : buckets.members[bucket]) {
            bucket_homes.push_back(homes[p]);
        }
        const std::uint32_t displacement = first_fit(place, bucket_homes);
        if (displacement == kFree) {
            return false;
        }
        for (const std::size_t p : buckets.members[bucket]) {
            place[(homes[p] + displacement) % count] = static_cast<std::uint32_t>(p + 1);
        }
        displacements[bucket] = displacement;
    }
    std::size_t spot = 0;
    for (const std::size_t bucket : buckets.single) {  // any free place will do: each takes the first left
        const std::size_t p = buckets.members[bucket][0];
        while (place[spot] != kFree) {
            ++spot;
        }
        place[spot] = static_cast<std::uint32_t>(p + 1);
        displacements[bucket] = static_cast<std::uint32_t>((spot + count - homes[p]) % count);
    }
    return true;
}

// ---- the label text ----

constexpr std::size_t kHead = kInlineLabel + 1;  // the length of the shortest long label

using Labels = std::unordered_set<std::string_view>;

// (the labels inside no other, longest first; for every other label the
// first of those that holds it and where).
void outermost_labels(const std::set<std::string_view>& distinct, const Labels& heads,
                      std::vector<std::string_view>& whole,
                      std::unordered_map<std::string_view, std::pair<std::string_view, std::size_t>>& inside) {
    const Labels known(distinct.begin(), distinct.end());
    std::vector<std::string_view> by_length(distinct.begin(), distinct.end());
    std::stable_sort(by_length.begin(), by_length.end(),
                     [](std::string_view a, std::string_view b) { return a.size() > b.size(); });
    for (const std::string_view label : by_length) {
        if (inside.count(label) != 0) {
            continue;
        }
        whole.push_back(label);
        const std::size_t size = label.size();
        for (std::size_t begin = 0; begin + kHead <= size; ++begin) {
            if (heads.count(label.substr(begin, kHead)) == 0) {
                continue;
            }
            for (std::size_t end = begin + kHead; end <= size; ++end) {
                const std::string_view part = label.substr(begin, end - begin);
                if (part.size() != size && known.count(part) != 0) {
                    inside.emplace(part, std::make_pair(label, label.find(part)));
                }
            }
        }
    }
}

// The labels chained one after the other: from the least label left, each
// is followed by the least label left that starts with the longest possible
// end of it. Returns the text; sets each label's offset.
std::string chain_labels(const std::vector<std::string_view>& labels, const Labels& heads,
                         std::unordered_map<std::string_view, std::size_t>& offset) {
    std::vector<std::string_view> order = labels;
    std::sort(order.begin(), order.end());
    const std::size_t count = order.size();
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
    std::string text;
    std::size_t found = first_left(0), overlap = 0;
    while (found < count) {
        const std::string_view current = order[found];
        skip[found] = found + 1;
        offset[current] = text.size() - overlap;
        text += current.substr(overlap);
        found = first_left(0);
        overlap = 0;
        for (std::size_t begin = 1; begin < current.size(); ++begin) {  // the longest end first
            const std::string_view end = current.substr(begin);
            if (end.size() >= kHead && heads.count(end.substr(0, kHead)) == 0) {
                continue;
            }
            const std::size_t at = first_left(static_cast<std::size_t>(
                std::lower_bound(order.begin(), order.end(), end) - order.begin()));
            if (at < count && order[at].starts_with(end)) {
                found = at;
                overlap = end.size();
                break;
            }
        }
    }
    return text;
}

// One text holding every long label, as short as a greedy merge makes it,
// and each node's label field: a long label's offset in it, a short one's
// bytes.
std::string pack_labels(const std::vector<TrieNode*>& nodes) {
    std::set<std::string_view> distinct;  // viewing the nodes' labels
    Labels heads;
    for (const TrieNode* node : nodes) {
        if (node->label.size() > kInlineLabel) {
            distinct.insert(node->label);
            heads.insert(std::string_view(node->label).substr(0, kHead));
        }
    }
    std::vector<std::string_view> whole;
    std::unordered_map<std::string_view, std::pair<std::string_view, std::size_t>> inside;
    outermost_labels(distinct, heads, whole, inside);
    std::unordered_map<std::string_view, std::size_t> offset;
    std::string text = chain_labels(whole, heads, offset);
    for (const auto& [label, holder] : inside) {
        offset[label] = offset[holder.first] + holder.second;
    }
    for (TrieNode* node : nodes) {
        if (node->label.size() > kInlineLabel) {
            node->label_field = static_cast<std::uint32_t>(offset[node->label]);
        } else {
            std::uint32_t field = 0;
            for (std::size_t b = node->label.size(); b > 0; --b) {
                field = field << 8 | static_cast<unsigned char>(node->label[b - 1]);
            }
            node->label_field = field;
        }
    }
    return text;
}

Table build_table(const std::vector<Rule>& rules) {
    std::unique_ptr<TrieNode> root = build_trie(rules);
    std::vector<TrieNode*> nodes = breadth_first(*root);
    if (nodes.size() > kNodeLimit) {
        refuse(0, std::to_string(nodes.size()) + " nodes do not fit the table's " + std::to_string(kParentBits) +
                      "-bit node indices (at most " + std::to_string(kNodeLimit) + ")");
    }
    TrieNode empty;  // the rule "*" alone: a node no label of a name matches
    if (nodes.size() == 1) {
        empty.index = 1;
        nodes.resize(2, &empty);
    }
    Table table;
    table.labels = pack_labels(nodes);
    // The key of every node but the root: the hash state of its suffix.
    std::vector<std::uint64_t> states(nodes.size(), kRootState);
    for (std::size_t i = 1; i < nodes.size(); ++i) {
        states[i] = label_state(states[nodes[i]->parent], nodes[i]->label);
    }
    const std::vector<std::uint64_t> keys(states.begin() + 1, states.end());
    if (std::set<std::uint64_t>(keys.begin(), keys.end()).size() != keys.size()) {
        refuse(0, "two suffixes share a 64-bit hash; the table cannot be built");
    }
    const std::size_t count = keys.size();
    const unsigned least_bits = std::max(1u, bit_length((count + kKeysPerBucket - 1) / kKeysPerBucket - 1));
    std::unique_ptr<Buckets> buckets;
    std::vector<std::uint32_t> place, displacements;
    for (std::uint32_t attempt = 0;; ++attempt) {
        if (attempt == kSeedAttempts) {
            refuse(0, "no seed places every bucket; the table cannot be built");
        }
        const unsigned bits = least_bits + std::min(attempt / 256, 2u);
        if (buckets == nullptr || buckets->bits != bits) {
            buckets = std::make_unique<Buckets>(keys, bits);
        }
        if (place_buckets(*buckets, keys, attempt, place, displacements)) {
            table.bucket_bits = bits;
            table.seed = attempt;
            break;
        }
    }
    table.buckets = displacements;
    // The nodes in placed order: the root, then the nodes at place 0, 1, ...
    std::vector<std::uint32_t> new_index(nodes.size());
    std::vector<TrieNode*> ordered = {nodes[0]};
    for (const std::uint32_t old : place) {
        ordered.push_back(nodes[old]);
    }
    for (std::size_t i = 0; i < ordered.size(); ++i) {
        new_index[ordered[i]->index] = static_cast<std::uint32_t>(i);
    }
    for (const TrieNode* node : ordered) {
        const std::uint8_t leaf = node->children.empty() ? kLeaf : 0;
        table.nodes.push_back({new_index[node->parent], node->label,
                               static_cast<std::uint8_t>(node->kinds | leaf | node->private_kinds << kPrivateShift),
                               node->label_field});
    }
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

std::string Refusal::message(std::string_view file) const {
    return std::string(file) + (line == 0 ? "" : ":" + std::to_string(line)) + ": " + reason;
}

std::string Rule::text() const {
    std::string text = exception ? "!" : "";
    for (std::size_t i = 0; i < labels.size(); ++i) {
        text += (i == 0 ? "" : ".") + labels[i];
    }
    return text;
}

std::string shown(std::string_view text) {
    std::string out;
    // A revision line is shown before the list is checked for UTF-8: a byte
    // that is no part of a character is shown as its value.
    for (std::size_t bad; (bad = unicode::first_invalid_utf8(text)) != std::string_view::npos;
         text.remove_prefix(bad + 1)) {
        out += shown(text.substr(0, bad));
        out += "\\x" + hex(static_cast<unsigned char>(text[bad]), 2);
    }
    for (const char32_t c : unicode::decode_utf8(text)) {
        if ((c >= 0x21 && c <= 0x7E) || c == 0x20 || !(is_stray(c) || unicode::is_format(c))) {
            out += unicode::encode_utf8(std::u32string_view(&c, 1));
        } else {
            out += c < 0x100 ? "\\x" + hex(c, 2) : "\\u" + hex(c, 4);
        }
    }
    return out;
}

bool compile_list(std::string_view data, Compiled& compiled, Refusal& refusal) {
    try {
        compiled.rules = parse_list(data);
        if (compiled.rules.empty()) {
            refuse(0, "the list holds no rules");
        }
        compiled.table = build_table(compiled.rules);
        check_fields(compiled.table);
        return true;
    } catch (const Refused& refused) {
        refusal = {refused.line, refused.reason};
        return false;
    }
}

std::string revision_problem(std::string_view text) {
    const auto word = [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
               std::strchr("._:+-", c) != nullptr;
    };
    const bool good = !text.empty() && text.size() <= 64 && word(text[0]) && std::strchr("._:+-", text[0]) == nullptr &&
                      std::all_of(text.begin(), text.end(), word) && text.find('\0') == std::string_view::npos;
    return good ? "" : "is not 1 to 64 letters, digits and '._:+-' starting with a letter or digit";
}

bool list_revision(std::string_view path, std::string_view data, std::string& revision, Refusal& refusal) {
    try {
        check_line_ends(data);  // else a list of CR line ends reads as one header line
        std::string_view rest = data;
        for (std::size_t number = 1; number <= 50; ++number) {
            const std::size_t end = rest.find('\n');
            std::string_view line = rest.substr(0, end);
            if (line.starts_with("//")) {
                std::string_view after = line.substr(2);
                while (!after.empty() && static_cast<unsigned char>(after[0]) < 0x80 &&
                       unicode::is_space(static_cast<unsigned char>(after[0]))) {
                    after.remove_prefix(1);
                }
                if (after.starts_with("VERSION:")) {
                    after.remove_prefix(8);
                    while (!after.empty() && std::strchr(" \t\r", after.front()) != nullptr) {
                        after.remove_prefix(1);
                    }
                    while (!after.empty() && std::strchr(" \t\r", after.back()) != nullptr) {
                        after.remove_suffix(1);
                    }
                    if (const std::string problem = revision_problem(after); !problem.empty()) {
                        refuse(number, "revision '" + shown(after) + "' " + problem);
                    }
                    revision = after;
                    return true;
                }
            }
            if (end == std::string_view::npos) {
                break;
            }
            rest.remove_prefix(end + 1);
        }
    } catch (const Refused& refused) {
        refusal = {refused.line, refused.reason};
        return false;
    }
    // A date in the file name: four digits, two, and perhaps two more, with
    // or without hyphens between.
    std::string_view name = path.substr(path.find_last_of("/\\") == std::string_view::npos
                                            ? 0
                                            : path.find_last_of("/\\") + 1);
    const auto digits = [&](std::size_t at, std::size_t count) {
        return at + count <= name.size() &&
               std::all_of(name.begin() + static_cast<long>(at), name.begin() + static_cast<long>(at + count),
                           [](char c) { return c >= '0' && c <= '9'; });
    };
    for (std::size_t at = 0; at < name.size(); ++at) {
        if (!digits(at, 4)) {
            continue;
        }
        std::size_t month = at + 4 + (at + 4 < name.size() && name[at + 4] == '-' ? 1 : 0);
        if (!digits(month, 2)) {
            month = at + 4;
            if (!digits(month, 2)) {
                continue;
            }
        }
        revision = std::string(name.substr(at, 4)) + "-" + std::string(name.substr(month, 2));
        std::size_t day = month + 2 + (month + 2 < name.size() && name[month + 2] == '-' ? 1 : 0);
        if (digits(day, 2)) {
            revision += "-" + std::string(name.substr(day, 2));
        } else if (digits(month + 2, 2)) {
            revision += "-" + std::string(name.substr(month + 2, 2));
        }
        return true;
    }
    revision = "unknown";
    return true;
}

}  // namespace public_suffix::builder
