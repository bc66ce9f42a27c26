// Reading a list's text into its rules: the checks of its lines, section
// markers, rule words and labels; and the revision a list states.
#include "builder_internal.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>

#include "rule_table.hpp"
#include "unicode.hpp"

namespace public_suffix::builder {

using detail::refuse;
using detail::Refused;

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

// ---- the rules ----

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

// A word as a message quotes it: whole, unless it is longer than any rule
// can be, when its start is enough to find it by (a refusal of a line of a
// megabyte should not be a megabyte).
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

}  // namespace

std::vector<Rule> detail::parse_list(std::string_view data) {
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
            revision.append("-").append(name.substr(day, 2));
        } else if (digits(month + 2, 2)) {
            revision.append("-").append(name.substr(month + 2, 2));
        }
        return true;
    }
    revision = "unknown";
    return true;
}

}  // namespace public_suffix::builder
