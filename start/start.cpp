// The command's process start without a C library: what a C library's start
// would do for a static position-independent program, and no more.
//
// execve leaves this on the new process's stack, lowest address first, with
// the stack pointer at argc (entry_<arch>.cpp takes it from there):
//
//   argc
//   argv[0] ... argv[argc - 1], a null pointer    (with argc 0, only that)
//   envp[0] ... a null pointer
//   the auxiliary vector: (type, value) pairs ending with type AT_NULL;
//     AT_RANDOM points to 16 random bytes, AT_PAGESZ is the page size
//   the strings argv and envp point to, and the 16 random bytes
//
// The kernel has mapped the program's PT_LOAD segments at some random base
// and nothing else of it: no dynamic loader ran, so every pointer the
// linker could not fix (a table's pointer to its nodes, say) still holds
// its link-time value, an offset from base 0. Until relocate() has added
// the base, code here touches no global that holds a pointer. None of this
// file is compiled with the stack protector: the guard does not exist yet.
#include <asm/mman.h>
#include <asm/unistd.h>
#include <elf.h>

#include <cstddef>
#include <cstdint>

#include "start.hpp"

// The linker defines these in every position-independent program: the ELF
// header, loaded first, at its run-time address (which is the load base,
// as the program is linked at 0), and the dynamic section.
extern "C" {
[[gnu::visibility("hidden")]] extern const Elf64_Ehdr __ehdr_start;
[[gnu::visibility("hidden")]] extern Elf64_Dyn _DYNAMIC[];
}

// The command's main. C++ does not let a program call main by that name, so
// it is declared under another one that the assembler spells "main".
int command_main(int argc, char** argv) asm("main");

namespace {

std::uintptr_t load_base() {
    return reinterpret_cast<std::uintptr_t>(&__ehdr_start);
}

// The value of auxiliary vector entry `type`, or 0 if the kernel gave none.
std::uintptr_t aux_value(const std::uintptr_t* auxv, std::uintptr_t type) {
    for (; auxv[0] != AT_NULL; auxv += 2) {
        if (auxv[0] == type) {
            return auxv[1];
        }
    }
    return 0;
}

// Applies the program's own relocations. The linker resolved every symbol,
// so all that is left is R_*_RELATIVE: the word at base + offset becomes
// base + addend. Any other kind would need a loader we do not have; the
// tests check that the linker made none, and a binary that holds one stops.
void relocate() {
    const std::uintptr_t base = load_base();
    std::uintptr_t table = 0;
    std::uintptr_t size = 0;
    for (const Elf64_Dyn* entry = _DYNAMIC; entry->d_tag != DT_NULL; ++entry) {
        if (entry->d_tag == DT_RELA) {
            table = entry->d_un.d_ptr;
        } else if (entry->d_tag == DT_RELASZ) {
            size = entry->d_un.d_val;
        } else if (entry->d_tag == DT_REL || entry->d_tag == DT_RELR ||
                   entry->d_tag == DT_JMPREL) {
            start::crash();
        }
    }
    const auto* relocation = reinterpret_cast<const Elf64_Rela*>(base + table);
    for (std::uintptr_t i = 0; i < size / sizeof(Elf64_Rela); ++i, ++relocation) {
        if (ELF64_R_TYPE(relocation->r_info) != start::kRelativeRelocation) {
            start::crash();
        }
        *reinterpret_cast<std::uintptr_t*>(base + relocation->r_offset) =
            base + static_cast<std::uintptr_t>(relocation->r_addend);
    }
}

// Makes the pages the linker marked PT_GNU_RELRO (relocated pointers, the
// compiled-in table's among them, and the stack guard) read-only once they
// are written, so that a stray write can neither redirect nor disarm them.
// Only whole pages can be protected; the linker pads the region's end to one.
void protect_relocated_data(std::uintptr_t page_size) {
    const std::uintptr_t base = load_base();
    const auto* header = reinterpret_cast<const Elf64_Phdr*>(base + __ehdr_start.e_phoff);
    for (int i = 0; i < __ehdr_start.e_phnum; ++i, ++header) {
        if (header->p_type != PT_GNU_RELRO) {
            continue;
        }
        const std::uintptr_t start = (base + header->p_vaddr) & -page_size;
        const std::uintptr_t end = (base + header->p_vaddr + header->p_memsz) & -page_size;
        if (end > start &&
            start::system_call(__NR_mprotect, static_cast<long>(start),
                               static_cast<long>(end - start), PROT_READ) != 0) {
            start::crash();
        }
    }
}

// The stack guard, from the kernel's 16 random bytes. Its first byte in
// memory is zero: a runaway string read stops there before it shows the
// rest, and a runaway string copy cannot write the guard past that byte.
std::uintptr_t stack_guard(const void* random_bytes) {
    const auto* bytes = static_cast<const unsigned char*>(random_bytes);
    std::uintptr_t guard = 0;
    for (std::size_t i = 1; i < sizeof guard; ++i) {
        guard |= static_cast<std::uintptr_t>(bytes[i]) << (8 * i);
    }
    return guard;
}

}  // namespace

// Every Linux since 2.6.29 passes AT_RANDOM and AT_PAGESZ; without them the
// process would run unguarded, so it stops instead.
void start_process(std::uintptr_t* initial_stack) {
    const int argc = static_cast<int>(initial_stack[0]);
    char** const argv = reinterpret_cast<char**>(initial_stack + 1);
    char** envp = argv + argc + 1;
    while (*envp != nullptr) {
        ++envp;
    }
    const std::uintptr_t* const auxv = reinterpret_cast<std::uintptr_t*>(envp + 1);
    const std::uintptr_t random_bytes = aux_value(auxv, AT_RANDOM);
    const std::uintptr_t page_size = aux_value(auxv, AT_PAGESZ);
    if (random_bytes == 0 || page_size == 0) {
        start::crash();
    }
    // The guard is written before relocation (which it does not need): its
    // page, among the relocated data, is then copied for writing at the
    // first touch instead of being mapped for reading first.
    start::install_stack_guard(stack_guard(reinterpret_cast<const void*>(random_bytes)));
    relocate();
    protect_relocated_data(page_size);
    const int status = command_main(argc, argv);
    start::system_call(__NR_exit_group, status);
    start::crash();
}
