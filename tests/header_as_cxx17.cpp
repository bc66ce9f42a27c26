// The public header as a C++17 program sees it, the same as a later
// standard does. Built, not run: a C++20 construct that slips into the
// header stops the build here, as a caller of a shared build sees it too.
#include "public_suffix/public_suffix.hpp"

static_assert(__cplusplus < 202002L, "built as C++17");

bool is_registrable_domain(std::string_view name) {
    return public_suffix::look_up(name).verdict == public_suffix::Verdict::kValid;
}
