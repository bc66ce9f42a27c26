// Deterministic host names built from a list's own rules, for benchmarks and
// for comparing the fast lookup with the reference matcher.
#ifndef DOMAINCHECK_TESTS_NAME_CORPUS_HPP
#define DOMAINCHECK_TESTS_NAME_CORPUS_HPP

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "rule_texts.hpp"

namespace support {

// `count` names, the same for the same arguments on every machine: rules with
// zero to three random labels on the left (wildcards filled in, exceptions and
// their neighbours), IDN rules in UTF-8 and "xn--" form, random upper case,
// unknown top-level labels, IPv4 and IPv6 literals and near-misses, empty
// labels, and labels with odd bytes.
std::vector<std::string> make_name_corpus(std::span<const RuleText> rules, std::size_t count,
                                          std::uint32_t seed = 1);

}  // namespace support

#endif
