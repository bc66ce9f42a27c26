// What the process start (start.cpp) and the C functions (c_functions.cpp)
// need from the machine. entry_x86_64.cpp and entry_aarch64.cpp each provide
// it for one architecture; nothing here touches the C library.
#ifndef DOMAINCHECK_START_START_HPP
#define DOMAINCHECK_START_START_HPP

#include <elf.h>

#include <cstdint>

extern "C" {

// Linux system call `number` with up to four arguments. Returns what the
// kernel returns: the result, or -errno. Safe to call before relocation.
long start_system_call(long number, long a, long b, long c, long d);

// Called by _start with the stack pointer the kernel handed the process.
[[noreturn]] void start_process(std::uintptr_t* initial_stack);

}

namespace start {

// The one relocation a static position-independent program of ours carries:
// "add the load address to this word".
#if defined(__x86_64__)
inline constexpr std::uint32_t kRelativeRelocation = R_X86_64_RELATIVE;
#elif defined(__aarch64__)
inline constexpr std::uint32_t kRelativeRelocation = R_AARCH64_RELATIVE;
#else
#error "the freestanding start exists for x86-64 and aarch64 only"
#endif

inline long system_call(long number, long a = 0, long b = 0, long c = 0, long d = 0) {
    return start_system_call(number, a, b, c, d);
}

// Makes `guard` the value that every function compiled with a stack
// protector stores in its frame and checks before it returns. Must run
// before the first such function is entered, and before the relocated data,
// where the guard is kept, is made read-only. Touches no relocated word, so
// it may run before relocation.
void install_stack_guard(std::uintptr_t guard);

// Ends the process at once by a fault the kernel cannot let it ignore.
[[noreturn]] inline void crash() {
    __builtin_trap();
}

}  // namespace start

#endif
