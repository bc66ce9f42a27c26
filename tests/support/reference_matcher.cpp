#include "reference_matcher.hpp"

#include <arpa/inet.h>

#include <cstddef>
#include <string>

namespace support {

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

bool reference_is_ip_literal(std::string_view text) {
    if (text.find('\0') != std::string_view::npos) {
        return false;  // inet_pton cannot see past it; no address holds one
    }
    const std::size_t first = text.find_first_of(".:%");
    if (first == std::string_view::npos || text[first] == '%') {
        return false;
    }
    const std::string whole(text);
    unsigned char address[16];
    if (text[first] == '.') {
        return inet_pton(AF_INET, whole.c_str(), address) == 1;
    }
    const std::size_t percent = whole.find('%');
    if (percent != std::string::npos && percent + 1 == whole.size()) {
        return false;
    }
    return inet_pton(AF_INET6, whole.substr(0, percent).c_str(), address) == 1;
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
        rules_.push_back({exception, std::move(labels)});
    }
}

bool ReferenceMatcher::matches(const Rule& rule, const std::vector<std::string_view>& labels) {
    if (rule.labels.size() > labels.size()) {
        return false;
    }
    const std::size_t offset = labels.size() - rule.labels.size();
    for (std::size_t i = 0; i < rule.labels.size(); ++i) {
        if (rule.labels[i] != "*" && rule.labels[i] != labels[offset + i]) {
            return false;
        }
    }
    return true;
}

std::optional<std::string_view> ReferenceMatcher::registrable_domain(std::string_view name) const {
    const std::vector<std::string_view> labels = split_labels(name);
    for (const std::string_view label : labels) {
        if (label.empty()) {
            return std::nullopt;
        }
    }
    if (reference_is_ip_literal(name)) {
        return std::nullopt;
    }
    std::size_t exception_labels = 0;
    std::size_t longest_labels = 0;
    for (const Rule& rule : rules_) {
        if (!matches(rule, labels)) {
            continue;
        }
        std::size_t& best = rule.exception ? exception_labels : longest_labels;
        if (rule.labels.size() > best) {
            best = rule.labels.size();
        }
    }
    std::size_t suffix_labels = 1;  // the default rule "*"
    if (exception_labels > 0) {
        suffix_labels = exception_labels - 1;
    } else if (longest_labels > 0) {
        suffix_labels = longest_labels;
    }
    if (suffix_labels >= labels.size()) {
        return std::nullopt;
    }
    const std::string_view first = labels[labels.size() - suffix_labels - 1];
    return name.substr(static_cast<std::size_t>(first.data() - name.data()));
}

}  // namespace support
