// Process entry on Linux x86-64, a system call, and the stack guard's home.
#include <asm/prctl.h>
#include <asm/unistd.h>

#include <cstddef>
#include <cstdint>

#include "start.hpp"

// The kernel enters _start with %rsp at argc (start.cpp draws what lies
// above it) and no return address: there is nowhere to return to. %rdx may
// hold a function a dynamic loader wants called at exit; no loader ran, so
// it is ignored. A cleared %rbp ends a debugger's walk of the frames here.
// The ABI promises a 16-byte aligned %rsp; the mask keeps that true for
// start_process even if a kernel ever did not. The call pushes the return
// address a C++ function expects to find; start_process never returns, and
// hlt, privileged in user mode, would end the process if it did.
//
// A system call takes its number in %rax and arguments in %rdi, %rsi, %rdx,
// %r10; start_system_call receives number and arguments in the C order
// (%rdi, %rsi, %rdx, %rcx, %r8) and moves them there. syscall itself
// clobbers %rcx and %r11, both free for a callee to use.
asm(R"(
    .text
    .globl _start
    .type _start, @function
_start:
    xor %ebp, %ebp
    mov %rsp, %rdi
    and $-16, %rsp
    call start_process
    hlt
    .size _start, . - _start

    .globl start_system_call
    .hidden start_system_call
    .type start_system_call, @function
start_system_call:
    mov %rdi, %rax
    mov %rsi, %rdi
    mov %rdx, %rsi
    mov %rcx, %rdx
    mov %r8, %r10
    syscall
    ret
    .size start_system_call, . - start_system_call
)");

namespace {

// The block the thread pointer %fs points at. Code compiled for x86-64
// Linux finds two words in it by fixed offsets: the block's own address at
// %fs:0 (how code reads the thread pointer itself) and the stack guard at
// %fs:0x28, which every protected function compares its frame against.
struct alignas(64) ThreadBlock {
    ThreadBlock* self;
    std::uintptr_t unused[4];
    std::uintptr_t stack_guard;
};

static_assert(offsetof(ThreadBlock, stack_guard) == 0x28);

// Written once at start, before the relocated data is made read-only; it
// lives among that data, so that afterwards no write can change the guard
// (and the program writes no page but that one and its stack).
[[gnu::section(".data.rel.ro.stack_guard")]] ThreadBlock thread_block;

}  // namespace

namespace start {

// Until arch_prctl sets it, %fs is zero and a read of %fs:0x28 faults: so
// nothing protected may run before this.
void install_stack_guard(std::uintptr_t guard) {
    thread_block.self = &thread_block;
    thread_block.stack_guard = guard;
    if (system_call(__NR_arch_prctl, ARCH_SET_FS, reinterpret_cast<long>(&thread_block)) != 0) {
        crash();
    }
}

}  // namespace start
