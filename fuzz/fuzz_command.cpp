// What a run does with its argument: the command's own verdict function. An
// argument ends at its first NUL byte, as argv does. The trim agrees with a
// decoding one, and the verdict with the reference matcher.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "public_suffix/public_suffix.hpp"
#include "reference_matcher.hpp"
#include "rule_texts.hpp"

namespace {

using public_suffix::Verdict;

// The verdict the slow way: the reference trim, then the reference matcher.
Verdict reference_judge(const support::ReferenceMatcher& reference, std::string_view argument) {
    const std::string_view name = support::reference_trim_white_space(argument);
    if (name.empty()) {
        return Verdict::kInvalid;
    }
    const auto domain = reference.registrable_domain(name);
    if (!domain) {
        return Verdict::kInvalid;
    }
    return *domain == name ? Verdict::kValid : Verdict::kSubdomain;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const support::ReferenceMatcher reference(support::builtin_rule_texts());
    std::string_view argument(reinterpret_cast<const char*>(data), size);
    argument = argument.substr(0, argument.find('\0'));
    const std::string_view name = public_suffix::trim_white_space(argument);
    const std::string_view slow_name = support::reference_trim_white_space(argument);
    if (name.size() != slow_name.size() || (!name.empty() && name.data() != slow_name.data()) ||
        public_suffix::trim_white_space(name) != name) {
        std::abort();
    }
    if (public_suffix::judge(argument) != reference_judge(reference, argument)) {
        std::abort();
    }
    return 0;
}
