// Telling what kind of program a file's first bytes make: a PE (Windows) or
// an ELF image, and for which machine. The packer checks with it that a stub
// suits its target and that SETUP.EXE suits the stub.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace sfx::pack {

enum class program_format { other, pe, elf };

// Machine numbers as the two formats store them.
constexpr uint16_t PE_MACHINE_I386 = 0x014C;
constexpr uint16_t PE_MACHINE_AMD64 = 0x8664;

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

// The kind of program in the file at `path`, from its first
// PROGRAM_HEADER_BYTES bytes; other for a file that cannot be read.
program_kind identify_program_file(const std::string& path);

// "a PE program for i386", "an ELF program for machine 183", "not a program".
std::string describe(const program_kind& kind);

}  // namespace sfx::pack
