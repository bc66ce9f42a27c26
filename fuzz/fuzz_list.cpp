// Loading arbitrary bytes as a list: a list file is outside input, so the
// load either refuses it with a line inside the text, or gives a table whose
// lookups stay within the name, on every name the text itself suggests.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "public_suffix/public_suffix.hpp"

namespace {

void check_within(std::string_view name, const std::optional<std::string_view>& part) {
    if (!part) {
        return;
    }
    const std::size_t start = static_cast<std::size_t>(part->data() - name.data());
    if (part->empty() || start + part->size() != name.size() || (start > 0 && name[start - 1] != '.')) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const public_suffix::List list = public_suffix::List::load_text(text, "fuzz.dat");
    if (!list.loaded()) {
        const std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
        if (list.error().reason.empty() || list.error().line > lines || list.error().file != "fuzz.dat") {
            std::abort();
        }
        return 0;
    }
    // Each line, and each line with a label or two put before it.
    std::vector<std::string> names;
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string line(text.substr(start, end - start));
        names.insert(names.end(), {line, "a." + line, "b.a." + line, line.substr(line.find('.') + 1)});
        start = end + 1;
    }
    for (const std::string& name : names) {
        for (const auto rules : {public_suffix::Rules::kAll, public_suffix::Rules::kIcannOnly}) {
            const public_suffix::Match match = list.look_up(name, rules);
            check_within(name, match.suffix);
            check_within(name, match.domain);
            if (match.domain && (!match.suffix || match.domain->size() <= match.suffix->size())) {
                std::abort();
            }
        }
        if (list.registrable_domain(name) != list.look_up(name).domain) {
            std::abort();
        }
        // One walk for both rule sets gives what two lookups give.
        const public_suffix::FullMatch full = list.look_up_full(name);
        const public_suffix::Match all = list.look_up(name), icann = list.look_up(name, public_suffix::Rules::kIcannOnly);
        if (full.all.suffix != all.suffix || full.all.domain != all.domain || full.all.section != all.section ||
            full.icann.suffix != icann.suffix || full.icann.domain != icann.domain ||
            full.icann.section != icann.section || (full.rule.empty() && all.section != public_suffix::Section::kNone)) {
            std::abort();
        }
    }
    return 0;
}
