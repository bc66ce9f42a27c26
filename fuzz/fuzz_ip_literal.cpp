// The IP-literal recogniser on arbitrary bytes, against glibc's inet_pton for
// the part before any zone (see reference_is_ip_literal).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "public_suffix/public_suffix.hpp"
#include "reference_matcher.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (public_suffix::is_ip_literal(text) != support::reference_is_ip_literal(text)) {
        std::abort();
    }
    return 0;
}
