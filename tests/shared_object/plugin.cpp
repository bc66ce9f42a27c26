// The lookup behind a C interface, as a language binding would offer it.
#include <cstddef>
#include <cstring>

#include "public_suffix/public_suffix.hpp"

// Writes the registrable domain of `name` to `out` (NUL-terminated) and
// returns 1, or returns 0 when there is none or it does not fit in `size`.
extern "C" __attribute__((visibility("default"))) int registrable_domain_of(
    const char* name, char* out, std::size_t size) {
    const auto domain = public_suffix::registrable_domain(name);
    if (!domain || domain->size() >= size) {
        return 0;
    }
    std::memcpy(out, domain->data(), domain->size());
    out[domain->size()] = '\0';
    return 1;
}
