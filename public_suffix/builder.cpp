#include "builder.hpp"

#include <sys/random.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <deque>
#include <tuple>

#include "rule_table.hpp"
#include "unicode.hpp"

namespace public_suffix::builder {
namespace {

constexpr std::string_view kMarkers[] = {"===BEGIN ICANN DOMAINS===", "===END ICANN DOMAINS===",
                                         "===BEGIN PRIVATE DOMAINS===", "===END PRIVATE DOMAINS==="};
constexpr std::size_t kMaxLabelBytes = 63;
constexpr std::size_t kMaxRuleBytes = 253;  // the longest name the DNS can carry
// No rule written in UTF-8 is longer: four bytes a character, and each
// character one byte of its label's "xn--" form at least.
constexpr std::size_t kMaxWordBytes = 4 * kMaxRuleBytes;
// A node carries at most three rules (a rule, its exception, its wildcard).
constexpr std::size_t kMaxRules = 3 * kNodeLimit;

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
    // Eight bytes at a time: the test is run on every line of the list.
    std::uint64_t high = 0;
    std::size_t at = 0;
    for (; at + 8 <= text.size(); at += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + at, 8);
        high |= word;
    }
    for (; at < text.size(); ++at) {
        high |= static_cast<unsigned char>(text[at]);
    }
    return (high & 0x8080808080808080) == 0;
}

std::size_t count_line_feeds(std::string_view data, std::size_t end) {
    return static_cast<std::size_t>(std::count(data.begin(), data.begin() + static_cast<long>(end), '\n'));
}

// ---- hash tables over entries kept elsewhere ----

// Spreads every bit of `value` over the low bits, which pick a table's slot.
std::uint64_t mix(std::uint64_t value) {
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
std::uint64_t process_key() {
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

std::uint64_t hash_bytes(std::string_view text, std::uint64_t seed = 0) {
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

// ---- the rules ----

// A word as a message quotes it: whole, unless it is longer than any rule
// can be, when its start is enough to find it by (a refusal of a line of a
// megabyte should not be a megabyte).
// The first `most` bytes of UTF-8 `text`, or fewer, not to cut a character.
std::string_view cut(std::string_view text, std::size_t most) {
    if (text.size() <= most) {
        return text;
    }
    while (most > 0 && (static_cast<unsigned char>(text[most]) & 0xC0) == 0x80) {
        --most;
    }
    return text.substr(0, most);
}

std::string_view excerpt(std::string_view word) { return word.size() <= kMaxWordBytes ? word : cut(word, 64); }

std::string excerpt_shown(std::string_view word) {
    return shown(excerpt(word)) + (excerpt(word).size() < word.size() ? "..." : "");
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
// at its start is dropped). Only a line with a byte past ASCII is decoded:
// no UTF-8 sequence holds a line feed, so the first bad byte of the list
// is the first bad byte of the first line that has one.
std::vector<std::string_view> decoded_lines(std::string_view data) {
    check_line_ends(data);
    if (data.substr(0, 3) == "\xEF\xBB\xBF") {
        data.remove_prefix(3);
    }
    std::vector<std::string_view> lines;
    lines.reserve(count_line_feeds(data, data.size()) + 1);
    for (;;) {
        const std::size_t end = data.find('\n');
        const std::string_view line = data.substr(0, end);
        if (!is_ascii(line) && unicode::first_invalid_utf8(line) != std::string_view::npos) {
            refuse(lines.size() + 1, "invalid UTF-8");
        }
        lines.push_back(line);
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

// is_stray of each ASCII character, so that an ASCII rule is checked
// without a search of the Unicode tables per byte.
bool is_stray_ascii(unsigned char c) {
    static const std::array<bool, 128> kStray = [] {
        std::array<bool, 128> stray{};
        for (char32_t ascii = 0; ascii < stray.size(); ++ascii) {
            stray[ascii] = is_stray(ascii);
        }
        return stray;
    }();
    return kStray[c];
}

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
        refuse(line, "'" + excerpt_shown(first_word(indented)) +
                         "' after white space at the start of the line: a rule must start its line");
    }
    if (word.starts_with("//")) {
        return {};
    }
    const auto refuse_stray = [&](char32_t c) {
        refuse(line, "rule '" + excerpt_shown(word) + "' holds the control or white-space character U+" +
                         upper_hex(c));
    };
    if (is_ascii(word)) {
        for (const char c : word) {
            if (is_stray_ascii(static_cast<unsigned char>(c))) {
                refuse_stray(static_cast<unsigned char>(c));
            }
        }
        return word;
    }
    const std::u32string characters = unicode::decode_utf8(word);
    for (const char32_t c : characters) {
        if (is_stray(c)) {
            refuse_stray(c);
        }
    }
    for (const char32_t c : characters) {
        if (c == 0x3002 || c == 0xFF0E || c == 0xFF61) {
            refuse(line, "rule '" + std::string(excerpt(word)) + (excerpt(word).size() < word.size() ? "..." : "") +
                             "' holds U+" + upper_hex(c) + " " +
                             std::string(character_name(c)) + ", not the full stop '.'");
        }
        if (unicode::is_format(c)) {
            std::string reason = "rule '" + excerpt_shown(word) + "' holds the invisible format character U+" +
                                 upper_hex(c) + " " + std::string(character_name(c));
            while (reason.back() == ' ') {
                reason.pop_back();
            }
            refuse(line, reason);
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
    // Its "xn--" form has a byte for each character at least.
    if (characters.size() + 4 > kMaxLabelBytes) {
        refuse(line, "label '" + shown(cut(label, 20)) + "...' is longer than " +
                         std::to_string(kMaxLabelBytes) + " bytes in its xn-- form");
    }
    return std::string("xn--").append(unicode::punycode(characters));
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

// `text` split at each `separator`, into `parts`.
void split(std::string_view text, char separator, std::vector<std::string_view>& parts) {
    parts.clear();
    for (;;) {
        const std::size_t end = text.find(separator);
        parts.push_back(text.substr(0, end));
        if (end == std::string_view::npos) {
            return;
        }
        text.remove_prefix(end + 1);
    }
}

// The rule `word` (at `line`) states; `labels` is room for its labels as
// written, kept from one rule to the next.
Rule parse_rule(std::string_view word, std::size_t line, std::vector<std::string_view>& labels) {
    const bool exception = word.starts_with('!');
    const std::string_view body = exception ? word.substr(1) : word;
    if (body.empty()) {
        refuse(line, "'!' with no rule after it");
    }
    split(body, '.', labels);
    const auto quoted = [&](std::string_view before, std::string_view after = "") {
        return std::string(before)
            .append("'")
            .append(excerpt(word))
            .append(excerpt(word).size() < word.size() ? "..." : "")
            .append("'")
            .append(after);
    };
    if (std::find(labels.begin(), labels.end(), "") != labels.end()) {
        refuse(line, quoted("empty label in rule "));
    }
    if (std::find(labels.begin() + 1, labels.end(), "*") != labels.end()) {
        refuse(line, quoted("'*' is not the leftmost label in rule "));
    }
    if (exception && labels[0] == "*") {
        refuse(line, quoted("exception rule ", " is a wildcard"));
    }
    if (exception && labels.size() < 2) {
        refuse(line, quoted("exception rule ", " has no label under it"));
    }
    // Too long whatever its labels' "xn--" forms, and converting them costs
    // time that grows with the square of a label's length.
    if (body.size() > kMaxWordBytes) {
        refuse(line, "rule is longer than " + std::to_string(kMaxRuleBytes) + " bytes");
    }
    Rule rule{line, exception, {}, std::string(word), false};
    rule.labels.reserve(labels.size());
    const bool ascii = is_ascii(body);
    for (const std::string_view label : labels) {
        rule.labels.push_back(ascii ? std::string(label) : ascii_label(label, line));
    }
    check_labels(rule.labels, line);
    std::size_t size = rule.labels.size() - 1;  // the dots
    for (const std::string& label : rule.labels) {
        size += label.size();
    }
    if (size > kMaxRuleBytes) {
        refuse(line, "rule is longer than " + std::to_string(kMaxRuleBytes) + " bytes");
    }
    return rule;
}

std::vector<Rule> parse_list(std::string_view data) {
    const std::vector<std::string_view> lines = decoded_lines(data);
    check_markers(lines);
    std::vector<Rule> rules;
    // Each rule's text, to find one that comes twice: an ASCII rule's is its
    // word, a view of `data`; the text of one with other labels is kept in
    // `converted`, whose strings stay where they are.
    std::vector<std::string_view> texts;
    std::deque<std::string> converted;
    Slots seen(lines.size());
    std::vector<std::string_view> labels;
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
            refuse(number, "rule '" + std::string(excerpt(word)) + (excerpt(word).size() < word.size() ? "..." : "") +
                               "' outside the ICANN and private sections");
        }
        if (rules.size() == kMaxRules) {
            refuse(0, "more than " + std::to_string(kMaxRules) + " rules; a table holds at most " +
                          std::to_string(kNodeLimit) + " nodes, and a node three rules");
        }
        Rule rule = parse_rule(word, number, labels);
        rule.is_private = section == 2;
        const std::string_view rule_text = is_ascii(word) ? word : std::string_view(converted.emplace_back(rule.text()));
        const auto index = static_cast<std::uint32_t>(rules.size());
        const std::uint32_t first =
            seen.find_or_add(hash_bytes(rule_text), index, [&](std::uint32_t other) { return texts[other] == rule_text; });
        if (first != index) {
            refuse(number, "duplicate rule '" + std::string(rule_text) + "' (first on line " +
                               std::to_string(rules[first].line) + ")");
        }
        texts.push_back(rule_text);
        rules.push_back(std::move(rule));
    }
    return rules;
}

// ---- the trie, in breadth-first order ----

struct TrieNode {
    std::string_view label;  // viewing a rule's label
    std::uint32_t parent = 0;
    std::uint8_t kinds = 0;  // kRule, kException, kWildcard of the rules ending here
    std::uint8_t private_kinds = 0;
    bool leaf = true;
    std::uint32_t label_field = 0;
};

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

// ---- the label text ----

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

// One text holding every long label, as short as a greedy merge makes it,
// and each node's label field: a long label's offset in it, a short one's
// bytes.
std::string pack_labels(std::vector<TrieNode>& nodes) {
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
        if (place_buckets(buckets, keys, attempt, place, displacements)) {
            table.bucket_bits = bits;
            table.seed = attempt;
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
    std::vector<std::pair<std::uint32_t, std::string>> named;
    for (std::uint32_t i = 0; i < nodes.size(); ++i) {
        if (nodes[i].kinds & kException) {
            named.emplace_back(named_rule_key(new_index[i], kNamedException), "!" + suffix(i));
        }
        if (nodes[i].kinds & kWildcard) {
            named.emplace_back(named_rule_key(new_index[i], kNamedWildcard), i == 0 ? "*" : "*." + suffix(i));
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

std::string Rule::text() const {
    std::size_t size = (exception ? 1 : 0) + labels.size() - 1;
    for (const std::string& label : labels) {
        size += label.size();
    }
    std::string text;
    text.reserve(size);
    if (exception) {
        text.push_back('!');
    }
    for (std::size_t i = 0; i < labels.size(); ++i) {
        if (i > 0) {
            text.push_back('.');
        }
        text.append(labels[i]);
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
