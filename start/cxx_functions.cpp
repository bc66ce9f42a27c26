// What unoptimised C++ code refers to on its error paths. Nothing in the
// command throws or catches, and without a C++ library there is no unwinder:
// a C++ exception would end the process, as an uncaught one does anyway.
#include "start.hpp"

extern "C" {

// Named by the unwind tables of functions that would run cleanups while an
// exception passes; only an unwinder calls it.
[[noreturn]] void __gxx_personality_v0() {
    start::crash();
}

// Where a noexcept function calls one that may throw, clang's unoptimised
// code lands an exception in a __clang_call_terminate of its own, which
// begins the catch and then calls std::terminate. Only an unwinder gets it
// there.
[[noreturn]] void* __cxa_begin_catch(void*) noexcept {
    start::crash();
}

}  // extern "C"

namespace std {

// The C++ library's "position out of range" (std::string_view::substr),
// which the optimiser removes where it can prove the position valid.
[[noreturn]] void __throw_out_of_range_fmt(const char*, ...) {
    start::crash();
}

// What an exception that leaves a noexcept function comes to (above).
void terminate() noexcept {
    start::crash();
}

}  // namespace std
