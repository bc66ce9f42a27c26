// Process entry on Linux aarch64, a system call, and the stack guard's home.
#include <cstdint>

#include "start.hpp"

// The kernel enters _start with sp at argc (start.cpp draws what lies above
// it). x0 may hold a function a dynamic loader wants called at exit; no
// loader ran, so it is ignored. Zero in the frame pointer x29 and the link
// register x30 ends a debugger's walk of the frames here. The ABI promises
// a 16-byte aligned sp, which the hardware checks on every use; the mask
// keeps that true even if a kernel ever did not. start_process never
// returns; udf would end the process if it did.
//
// A system call takes its number in x8 and arguments in x0 to x3;
// start_system_call receives the number first (x0) and shifts the
// arguments down one register.
asm(R"(
    .text
    .globl _start
    .type _start, %function
_start:
    mov x29, #0
    mov x30, #0
    mov x0, sp
    and sp, x0, #-16
    bl start_process
    udf #0
    .size _start, . - _start

    .globl start_system_call
    .hidden start_system_call
    .type start_system_call, %function
start_system_call:
    mov x8, x0
    mov x0, x1
    mov x1, x2
    mov x2, x3
    mov x3, x4
    svc #0
    ret
    .size start_system_call, . - start_system_call
)");

// Code compiled for aarch64 Linux reads the stack guard from this global,
// through an address the start relocates before anything protected runs.
// Written once at start, before the relocated data is made read-only; it
// lives among that data, so that afterwards no write can change it.
extern "C" {
[[gnu::section(".data.rel.ro.stack_guard")]] std::uintptr_t __stack_chk_guard;
}

namespace start {

void install_stack_guard(std::uintptr_t guard) {
    __stack_chk_guard = guard;
}

}  // namespace start
