/*
 * Answers lookups by brute force. The constructor splits the rule texts into labels once; match
 * then splits a name the same way, turns away names with an empty label and IP literals, and tries
 * the stored rules one after another. The winning rule gives only a count of labels, which is
 * turned back into views of the caller's name, so that name must outlive the result. The trimming
 * and IP checks keep no state and can be called on their own.
 */
#include "reference_matcher.hpp"

#include <arpa/inet.h>

#include <cstddef>
#include <string>

#include "unicode.hpp"

namespace support {

// A name with n dots gives n + 1 views into `name`: "a..b" gives "a", "" and "b", and an empty
// name gives one empty label, so the result is never empty.
std::vector<std::string_view> split_labels(std::string_view name) {
    std::vector<std::string_view> labels;
    for (std::size_t start = 0;;) {
        const std::size_t dot = name.find('.', start);
        if (dot == std::string_view::npos) {
            labels.push_back(name.substr(start));
            return labels;
        }
        labels.push_back(name.substr(start, dot - start));
        start = dot + 1;
    }
}

namespace {


// The length of the valid UTF-8 sequence at text[i], storing its code point
// in `c`, or 0 when the bytes there are not one.
std::size_t sequence_length(std::string_view text, std::size_t i, char32_t& c) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xC2 ? 0 : lead < 0xE0 ? 2
                             : lead < 0xF0 ? 3 : lead < 0xF5 ? 4 : 0;
    // The size check comes before the continuation bytes are read, so a sequence cut short by the
    // end of the text is never read past it.
    if (length == 0 || i + length > text.size()) {
        return 0;
    }
    // The shift leaves the lead's payload bits: for length 3 the mask is 0x0F, so E2 82 AC starts
    // as 2 and grows to 0x20AC.
    c = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            return 0;
        }
        c = (c << 6) | (byte(i + k) & 0x3F);
    }
    const bool overlong = (length == 3 && c < 0x800) || (length == 4 && c < 0x10000);
    const bool surrogate = c >= 0xD800 && c <= 0xDFFF;
    return overlong || surrogate || c > 0x10FFFF ? 0 : length;
}

struct Unit {
    std::size_t begin, size;
    bool white_space;
};

}  // namespace

std::string_view reference_trim_white_space(std::string_view text) {
    std::vector<Unit> units;
    for (std::size_t i = 0; i < text.size();) {
        char32_t c = 0;
        const std::size_t length = sequence_length(text, i, c);
        bool white = false;
        for (const char32_t w : kWhiteSpace) {
            white = white || (length > 0 && c == w);
        }
        // An invalid byte becomes a unit of its own that is not white space, so a lone A0 byte
        // stops the trimming, while C2 A0 (U+00A0) is dropped.
        units.push_back({i, length > 0 ? length : 1, white});
        i += length > 0 ? length : 1;
    }
    std::size_t first = 0, last = units.size();
    while (first < last && units[first].white_space) {
        ++first;
    }
    while (last > first && units[last - 1].white_space) {
        --last;
    }
    // With no unit left, units[first] below would be out of range.
    if (first == last) {
        return text.substr(0, 0);
    }
    const std::size_t begin = units[first].begin;
    return text.substr(begin, units[last - 1].begin + units[last - 1].size - begin);
}

bool reference_is_ip_literal(std::string_view text) {
    const std::size_t first = text.find_first_of(".:%");
    if (first == std::string_view::npos || text[first] == '%') {
        return false;
    }
    const bool ipv6 = text[first] == ':';
    const std::size_t percent = ipv6 ? text.find('%') : std::string_view::npos;
    if (percent != std::string_view::npos && percent + 1 == text.size()) {
        return false;  // an empty zone
    }
    const std::string address_text(text.substr(0, percent));  // a zone may hold any byte
    if (address_text.find('\0') != std::string::npos) {
        return false;  // inet_pton would stop there; no address holds one
    }
    unsigned char address[16];
    return inet_pton(ipv6 ? AF_INET6 : AF_INET, address_text.c_str(), address) == 1;
}

ReferenceMatcher::ReferenceMatcher(std::span<const RuleText> rules) {
    for (const RuleText& text : rules) {
        std::string_view rule = text.rule;
        const bool exception = rule.starts_with('!');
        if (exception) {
            rule.remove_prefix(1);
        }
        std::vector<std::string> labels;
        for (const std::string_view label : split_labels(rule)) {
            labels.emplace_back(label);
        }
        rules_.push_back({exception, text.is_private, std::move(labels)});
    }
}

bool ReferenceMatcher::matches(const Rule& rule, const std::vector<std::string_view>& labels) {
    if (rule.labels.size() > labels.size()) {
        return false;
    }
    // Aligns the rule with the right end of the name: "co.uk" against "a.b.co.uk" has offset 2.
    // Labels are compared byte for byte, with no case folding or conversion.
    const std::size_t offset = labels.size() - rule.labels.size();
    for (std::size_t i = rule.labels.size(); i-- > 0;) {  // most rules differ in the last label
        if (rule.labels[i] != "*" && rule.labels[i] != labels[offset + i]) {
            return false;
        }
    }
    return true;
}

ReferenceMatcher::Found ReferenceMatcher::match(std::string_view name, bool icann_only) const {
    const std::vector<std::string_view> labels = split_labels(name);
    for (const std::string_view label : labels) {
        if (label.empty()) {
            return {};
        }
    }
    if (reference_is_ip_literal(name)) {
        return {};
    }
    // The prevailing exception, and the longest other rule; of two rules of
    // the same length (a wildcard and a normal rule), the normal one.
    const Rule* exception = nullptr;
    const Rule* longest = nullptr;
    for (const Rule& rule : rules_) {
        if ((icann_only && rule.is_private) || !matches(rule, labels)) {
            continue;
        }
        const Rule*& best = rule.exception ? exception : longest;
        // On a tie a rule starting with "*" gives way and any other stays, so for "a.co.uk" the
        // rule "co.uk" beats "*.uk" whichever is listed first.
        if (best == nullptr || rule.labels.size() > best->labels.size() ||
            (rule.labels.size() == best->labels.size() && best->labels.front() == "*")) {
            best = &rule;
        }
    }
    const Rule* prevailing = exception != nullptr ? exception : longest;
    const std::size_t suffix_labels = exception != nullptr ? exception->labels.size() - 1
                                      : longest != nullptr ? longest->labels.size()
                                                           : 1;  // the default rule "*"
    using public_suffix::Section;
    Found found;
    found.section = prevailing == nullptr ? Section::kNone
                    : prevailing->is_private ? Section::kPrivate
                                             : Section::kIcann;
    if (prevailing != nullptr) {
        found.rule = prevailing->exception ? "!" : "";
        for (std::size_t i = 0; i < prevailing->labels.size(); ++i) {
            found.rule += (i == 0 ? "" : ".") + prevailing->labels[i];
        }
    }
    // Works because the labels point into `name`: the distance to the first wanted label is where
    // the tail begins.
    const auto tail = [&](std::size_t count) {
        const std::string_view first = labels[labels.size() - count];
        return name.substr(static_cast<std::size_t>(first.data() - name.data()));
    };
    found.suffix = tail(suffix_labels);
    // A name that is itself a public suffix has no label to spare, so its domain stays empty.
    if (suffix_labels < labels.size()) {
        found.domain = tail(suffix_labels + 1);
    }
    return found;
}

std::optional<std::string_view> ReferenceMatcher::registrable_domain(std::string_view name) const {
    return match(name, false).domain;
}

}  // namespace support
