// Telling what kind of program a file's first bytes make: a PE (Windows) or
// an ELF image, and for which machine. The packer checks with it that a stub
// suits its target and that SETUP.EXE suits the stub.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "src/platform/machine_numbers.h"

namespace sfx::pack {

enum class program_format { other, pe, elf };

struct program_kind {
    program_format format = program_format::other;
    uint16_t machine = 0;  // the header's machine field; 0 for other
};

// How many leading bytes of a file identify_program needs to see a PE header
// where linkers put it (e_lfanew within the first block).
constexpr size_t PROGRAM_HEADER_BYTES = 4096;

// The kind of program whose file begins with the `size` bytes at `bytes`:
// pe for an MZ header whose e_lfanew leads, within those bytes, to the "PE\0\0"
// signature (an MZ header alone is a DOS program, not one Windows starts);
// elf for the ELF magic with a little-endian header; other otherwise.
program_kind identify_program(const unsigned char* bytes, size_t size);

// The kind of program in the file at `path`, from the `length` bytes at
// `offset` (at most PROGRAM_HEADER_BYTES of them): a file's start, or a body
// in a package. other for a file that cannot be read or is not a regular
// file, which is never waited on.
program_kind identify_program_file(const std::string& path, int64_t offset = 0,
                                   int64_t length = PROGRAM_HEADER_BYTES);

// How well a SETUP.EXE suits the stub that is to start it.
enum class setup_fit {
    fits,
    // An x86-64 program in a package whose 32-bit Windows stub runs on
    // 32-bit Windows too, where it cannot start: worth a warning.
    needs_64_bit_windows,
    // The stub can never start it: a Windows stub (CreateProcess) only a PE
    // program for i386 or x86-64, a native stub (exec) no PE program and no
    // ELF program of another machine than its own (or, for x86-64, i386).
    cannot_start,
};

// Judges a SETUP.EXE of kind `setup` beside a stub of kind `stub`; a stub
// that is no PE or ELF image is not judged (fits). For any other answer than
// fits, `reason` says why: "it is a PE program for x86-64, which ...".
setup_fit judge_setup_program(const program_kind& stub, const program_kind& setup,
                              std::string& reason);

// "a PE program for i386", "an ELF program for machine 183", "not a program".
std::string describe(const program_kind& kind);

}  // namespace sfx::pack
