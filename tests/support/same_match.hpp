// Whether two lookups found the same: the same fields, the suffix and the
// domain the very same bytes of the same name (not merely equal text).
#ifndef SUPPORT_SAME_MATCH_HPP
#define SUPPORT_SAME_MATCH_HPP

#include <optional>
#include <string_view>

#include "public_suffix/public_suffix.hpp"

namespace support {

inline bool same_part(std::optional<std::string_view> a, std::optional<std::string_view> b) {
    return a.has_value() == b.has_value() && (!a || (a->data() == b->data() && a->size() == b->size()));
}

inline bool same_match(const public_suffix::Match& a, const public_suffix::Match& b) {
    return same_part(a.suffix, b.suffix) && same_part(a.domain, b.domain) && a.section == b.section &&
           a.verdict == b.verdict;
}

}  // namespace support

#endif
