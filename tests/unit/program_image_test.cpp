// What kind of program a file's first bytes make, as the packer judges a
// stub and a SETUP.EXE: the headers it must see through, and the look-alikes
// it must not take for a program.
#include "tests/support/named_case.h"
#include "tools/program_image.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using sfx::test::operator<<;

using sfx::pack::program_format;

// `machine` is the header's machine number for a PE or ELF program, and 0 wherever the expected
// format is other.
struct header_case {
    const char* what;
    std::string bytes;
    program_format format;
    uint16_t machine;
};

// An MZ header of 0x40 bytes whose e_lfanew is `pe_offset`, padded to `size`.
std::string mz_header(uint32_t pe_offset, size_t size) {
    // The header starts zero-filled, so everything but "MZ" and e_lfanew is 0. e_lfanew is written
    // low byte first at 0x3C.
    std::string bytes(size, '\0');
    bytes.replace(0, 2, "MZ");
    for (int i = 0; i < 4; ++i)
        bytes[0x3C + i] = static_cast<char>(pe_offset >> (8 * i));
    return bytes;
}

// e_lfanew points to 0x80, where the PE signature and, after it, the two machine bytes stand, low
// byte first. Cutting the image to 0x84 bytes keeps the signature but drops the machine.
std::string pe_image(uint16_t machine) {
    std::string bytes = mz_header(0x80, 0x100);
    bytes.replace(0x80, 6,
                  std::string("PE\0\0", 4) + static_cast<char>(machine & 0xFF) +
                      static_cast<char>(machine >> 8));
    return bytes;
}

// Byte 4 set to 2 marks a 64-bit ELF file, and byte 5 is the data encoding (1 little-endian, 2
// big-endian). The machine is always written low byte first, and a big-endian file is expected to
// be judged other.
std::string elf_image(char data, uint16_t machine) {
    std::string bytes(64, '\0');
    bytes.replace(0, 4,
                  "\x7F"
                  "ELF");
    bytes[4] = 2;
    bytes[5] = data;
    bytes[18] = static_cast<char>(machine & 0xFF);
    bytes[19] = static_cast<char>(machine >> 8);
    return bytes;
}

class ProgramImage : public testing::TestWithParam<header_case> {};

// identify_program gets a pointer and a length, so every cut-short case is told apart only by the
// size passed.
TEST_P(ProgramImage, IsToldByItsHeader) {
    const header_case& c = GetParam();
    const sfx::pack::program_kind kind = sfx::pack::identify_program(
        reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size());
    EXPECT_EQ(kind.format, c.format);
    EXPECT_EQ(kind.machine, c.machine);
}

// An MZ header alone, a signature past the given bytes or a cut-short header must all come out as
// other with machine 0.
INSTANTIATE_TEST_SUITE_P(
    Headers, ProgramImage,
    testing::Values(
        header_case{"a 32-bit Windows program", pe_image(0x014C), program_format::pe, 0x014C},
        header_case{"a 64-bit Windows program", pe_image(0x8664), program_format::pe, 0x8664},
        header_case{"an x86-64 Linux program", elf_image(1, 62), program_format::elf, 62},
        header_case{"a big-endian ELF file", elf_image(2, 62), program_format::other, 0},
        header_case{"a DOS program: MZ without a PE header", mz_header(0x80, 0x100),
                    program_format::other, 0},
        header_case{"e_lfanew past the bytes given", mz_header(0xFFFFFFF0, 0x100),
                    program_format::other, 0},
        header_case{"a PE signature cut short", pe_image(0x014C).substr(0, 0x84),
                    program_format::other, 0},
        header_case{"an MZ header cut short", std::string("MZ\0\0", 4), program_format::other, 0},
        header_case{"a shell script", "#!/bin/sh\nexit 0\n", program_format::other, 0},
        header_case{"nothing", "", program_format::other, 0}));

// A machine with no name is shown as a decimal number: 0xAA64 is 43620. A default-constructed kind
// reads as not a program.
TEST(ProgramImageDescription, NamesTheFormatAndMachine) {
    EXPECT_EQ(sfx::pack::describe({program_format::pe, 0x014C}), "a PE program for i386");
    EXPECT_EQ(sfx::pack::describe({program_format::pe, 0x8664}), "a PE program for x86-64");
    EXPECT_EQ(sfx::pack::describe({program_format::pe, 0xAA64}), "a PE program for machine 43620");
    EXPECT_EQ(sfx::pack::describe({program_format::elf, 183}), "an ELF program for machine 183");
    EXPECT_EQ(sfx::pack::describe({}), "not a program");
}

}  // namespace
