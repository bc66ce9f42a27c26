// A program on the freestanding start that shows its hardening at work, for
// tests/start_test.py. It takes one of:
//   guard       prints the stack guard, in hex
//   relocated   prints a string it reaches through a relocated pointer
//   relro       writes to that pointer, which start made read-only
//   smash N     writes N bytes into a 16-byte buffer in a protected frame
//   assert      reports a failed assertion as assert() does
#include <sys/uio.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

// What assert() calls when its condition fails (declared by <assert.h> only
// in builds with assertions).
extern "C" [[noreturn]] void __assert_fail(const char* assertion, const char* file,
                                           unsigned line, const char* function);

#if !defined(__x86_64__)
// The guard as the start keeps it on aarch64 (entry_aarch64.cpp). Declared
// out here: declared in the function that reads it, inside the unnamed
// namespace, it would be a variable of that namespace, of internal linkage,
// which nothing defines.
extern "C" std::uintptr_t __stack_chk_guard;
#endif

namespace {

// The pointer needs relocation at start, so it lives among the relocated
// read-only data.
const char* const kRelocated = "relocated\n";

void print(std::string_view text) {
    iovec part = {const_cast<char*>(text.data()), text.size()};
    (void)!writev(1, &part, 1);
}

std::uintptr_t stack_guard() {
#if defined(__x86_64__)
    std::uintptr_t guard;
    asm volatile("mov %%fs:0x28, %0" : "=r"(guard));
    return guard;
#else
    return *static_cast<volatile std::uintptr_t*>(&__stack_chk_guard);
#endif
}

void print_hex(std::uintptr_t value) {
    char text[2 * sizeof value + 1];
    for (std::size_t i = 0; i < 2 * sizeof value; ++i) {
        text[i] = "0123456789abcdef"[(value >> (4 * (2 * sizeof value - 1 - i))) & 0xF];
    }
    text[sizeof text - 1] = '\n';
    print({text, sizeof text});
}

[[gnu::noinline]] void overrun(std::size_t count) {
    char buffer[16];
    volatile char* const to = buffer;
    for (std::size_t i = 0; i < count; ++i) {
        to[i] = 'x';
    }
}

std::size_t number(const char* text) {
    std::size_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = 10 * value + static_cast<std::size_t>(*text - '0');
    }
    return value;
}

}  // namespace

int main(int argc, char* argv[]) {
    const std::string_view mode = argc > 1 ? argv[1] : "";
    if (mode == "guard") {
        print_hex(stack_guard());
    } else if (mode == "relocated") {
        print(*static_cast<const char* const volatile*>(&kRelocated));
    } else if (mode == "relro") {
        *const_cast<const char* volatile*>(&kRelocated) = nullptr;
    } else if (mode == "smash" && argc > 2) {
        overrun(number(argv[2]));
    } else if (mode == "assert") {
        __assert_fail("guard != 0", "start_probe.cpp", 42, "main");
    } else {
        return 2;
    }
    return 0;
}
