// The C functions the command, the lookup and the compiler call, as the
// command needs them and no more, straight on the kernel's system calls.
//
// Their names and types are the C library's, which is how main.cpp and the
// lookup were compiled to call them; they are declared here rather than by
// the C library's headers, which declare some of them as C++ overloads.
// This file is built with -ffreestanding (and, for GCC,
// -fno-tree-loop-distribute-patterns): otherwise the compiler may see the
// loop in memset and turn it into a call of memset (tests/start_test.py
// looks for such calls).
#include <asm/unistd.h>

#include <cstddef>
#include <cstdint>

#include "start.hpp"

extern "C" {

// The layouts the kernel reads: the C library's iovec, and its
// rt_sigaction argument (handler, flags, restorer, then the mask).
struct iovec {
    void* iov_base;
    std::size_t iov_len;
};

using SignalHandler = void (*)(int);

struct KernelSignalAction {
    SignalHandler handler;
    unsigned long flags;
    void (*restorer)();
    std::uint64_t mask;
};

void* memcpy(void* destination, const void* source, std::size_t size) {
    auto* to = static_cast<unsigned char*>(destination);
    const auto* from = static_cast<const unsigned char*>(source);
    for (std::size_t i = 0; i < size; ++i) {
        to[i] = from[i];
    }
    return destination;
}

void* memmove(void* destination, const void* source, std::size_t size) {
    auto* to = static_cast<unsigned char*>(destination);
    const auto* from = static_cast<const unsigned char*>(source);
    if (to <= from || to >= from + size) {
        return memcpy(destination, source, size);
    }
    for (std::size_t i = size; i > 0; --i) {
        to[i - 1] = from[i - 1];
    }
    return destination;
}

void* memset(void* destination, int value, std::size_t size) {
    auto* to = static_cast<unsigned char*>(destination);
    for (std::size_t i = 0; i < size; ++i) {
        to[i] = static_cast<unsigned char>(value);
    }
    return destination;
}

int memcmp(const void* left, const void* right, std::size_t size) {
    const auto* a = static_cast<const unsigned char*>(left);
    const auto* b = static_cast<const unsigned char*>(right);
    for (std::size_t i = 0; i < size; ++i) {
        if (a[i] != b[i]) {
            return a[i] < b[i] ? -1 : 1;
        }
    }
    return 0;
}

// Clang calls it where only whether the bytes are equal matters.
int bcmp(const void* left, const void* right, std::size_t size) {
    return memcmp(left, right, size);
}

void* memchr(const void* text, int value, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(text);
    for (std::size_t i = 0; i < size; ++i) {
        if (bytes[i] == static_cast<unsigned char>(value)) {
            return const_cast<unsigned char*>(bytes + i);
        }
    }
    return nullptr;
}

std::size_t strlen(const char* text) {
    std::size_t length = 0;
    while (text[length] != '\0') {
        ++length;
    }
    return length;
}

long writev(int fd, const iovec* parts, int count) {
    return start::system_call(__NR_writev, fd, reinterpret_cast<long>(parts), count);
}

// What the command asks of signal(): to ignore one (SIGPIPE, SIGXFSZ). Ignoring
// needs no restorer, as the kernel never calls back into the program.
SignalHandler signal(int number, SignalHandler handler) {
    const KernelSignalAction action = {handler, 0, nullptr, 0};
    KernelSignalAction previous = {};
    if (start::system_call(__NR_rt_sigaction, number, reinterpret_cast<long>(&action),
                           reinterpret_cast<long>(&previous), sizeof previous.mask) != 0) {
        return reinterpret_cast<SignalHandler>(-1);  // SIG_ERR
    }
    return previous.handler;
}

// No atexit handlers, no buffered streams: nothing to do but leave.
[[noreturn]] void exit(int status) {
    start::system_call(__NR_exit_group, status);
    start::crash();
}

// A protected function found its frame's guard overwritten: the stack can
// no longer be trusted, so not even a message is written.
[[noreturn]] void __stack_chk_fail() {
    start::crash();
}

// For builds with assertions: the failed assertion goes to standard error
// as the C library puts it, less the program's name, then the process ends
// by a fault.
[[noreturn]] void __assert_fail(const char* assertion, const char* file, unsigned line,
                                const char* function) {
    char digits[10];
    std::size_t first = sizeof digits;
    do {
        digits[--first] = static_cast<char>('0' + line % 10);
        line /= 10;
    } while (line != 0);
    const iovec parts[] = {
        {const_cast<char*>(file), strlen(file)},
        {const_cast<char*>(":"), 1},
        {digits + first, sizeof digits - first},
        {const_cast<char*>(": "), 2},
        {const_cast<char*>(function), strlen(function)},
        {const_cast<char*>(": Assertion `"), 13},
        {const_cast<char*>(assertion), strlen(assertion)},
        {const_cast<char*>("' failed.\n"), 10},
    };
    writev(2, parts, sizeof parts / sizeof parts[0]);
    start::crash();
}

}  // extern "C"
