// Identifying PE and ELF program images from their headers.
#include "tools/program_image.h"

#include <cstdio>
#include <cstring>

#include "src/little_endian.h"
#include "src/pe_header.h"
#include "tools/file_kind.h"

namespace sfx::pack {
namespace {

// The ELF check needs ELF_MACHINE + 2 = 20 bytes, so the two-byte machine field lies within what
// was read.
constexpr size_t ELF_MACHINE = 18;  // e_machine in the ELF header
constexpr size_t ELF_DATA = 5;      // EI_DATA: 1 for little-endian

}  // namespace

// PE is tried first. An image whose new header is found but whose PE machine cannot be read stays
// other, and is never tested as ELF.
program_kind identify_program(const unsigned char* bytes, size_t size) {
    program_kind kind;
    uint32_t pe = 0;
    if (find_new_header(bytes, size, pe)) {
        uint32_t machine = 0;
        // Checking pe <= size first keeps size - pe from wrapping around.
        if (pe <= size && read_pe_machine(bytes + pe, size - pe, machine)) {
            kind.format = program_format::pe;
            kind.machine = static_cast<uint16_t>(machine);
        }
    } else if (size >= ELF_MACHINE + 2 &&
               memcmp(bytes,
                      "\x7F"
                      "ELF",
                      4) == 0 &&
               bytes[ELF_DATA] == 1) {
        kind.format = program_format::elf;
        // Only a little-endian header (EI_DATA 1) gets here, so read_le16 reads the field in its
        // stored order.
        kind.machine = static_cast<uint16_t>(read_le16(bytes + ELF_MACHINE));
    }
    return kind;
}

program_kind identify_program_file(const std::string& path, int64_t offset, int64_t length) {
    unsigned char header[PROGRAM_HEADER_BYTES];
    int64_t size = 0;
    std::string reason;
    FILE* file = open_regular_file(path, size, reason);
    if (file == nullptr) return {};
    // A negative length reads nothing, so the result is other. Length 100 reads 100 bytes, and
    // length 10000 reads PROGRAM_HEADER_BYTES.
    const size_t wanted = length < 0 ? 0
                          : length < static_cast<int64_t>(sizeof header)
                              ? static_cast<size_t>(length)
                              : sizeof header;
    // Packages and their bodies lie below 2 GiB, within any long.
    size_t got = 0;
    // An offset below zero or past the file's end leaves got at 0. identify_program then sees no
    // bytes and answers other.
    if (offset >= 0 && offset <= size && fseek(file, static_cast<long>(offset), SEEK_SET) == 0)
        got = fread(header, 1, wanted, file);
    fclose(file);
    return identify_program(header, got);
}

// `reason` is written only when the answer is not fits. A stub of format other falls through both
// branches and fits.
setup_fit judge_setup_program(const program_kind& stub, const program_kind& setup,
                              std::string& reason) {
    setup_fit fit = setup_fit::fits;
    const char* why = "";
    if (stub.format == program_format::pe) {
        const bool windows_program =
            setup.format == program_format::pe &&
            (setup.machine == PE_MACHINE_I386 || setup.machine == PE_MACHINE_AMD64);
        if (!windows_program) {
            fit = setup_fit::cannot_start;
            why = ", which a Windows package cannot start";
        } else if (stub.machine == PE_MACHINE_I386 && setup.machine == PE_MACHINE_AMD64) {
            fit = setup_fit::needs_64_bit_windows;
            why = ", which cannot start on 32-bit Windows, where a 32-bit stub runs too";
        }
    } else if (stub.format == program_format::elf) {
        // A script or another file exec can start stays the user's call.
        const bool same_machine =
            setup.machine == stub.machine ||
            (stub.machine == ELF_MACHINE_X86_64 && setup.machine == ELF_MACHINE_386);
        if (setup.format == program_format::pe ||
            (setup.format == program_format::elf && !same_machine)) {
            fit = setup_fit::cannot_start;
            why = ", which a package for this system cannot start";
        }
    }
    // For example, an i386 stub with an x86-64 SETUP.EXE gives "it is a PE program for x86-64,
    // which cannot start on 32-bit Windows, …".
    if (fit != setup_fit::fits) reason = "it is " + describe(setup) + why;
    return fit;
}

std::string describe(const program_kind& kind) {
    if (kind.format == program_format::other) return "not a program";
    if (kind.format == program_format::pe) {
        if (kind.machine == PE_MACHINE_I386) return "a PE program for i386";
        if (kind.machine == PE_MACHINE_AMD64) return "a PE program for x86-64";
    }
    // 64 bytes hold the longest text, "an ELF program for machine 65535".
    char text[64];
    snprintf(text, sizeof text, "%s program for machine %u",
             kind.format == program_format::pe ? "a PE" : "an ELF",
             static_cast<unsigned>(kind.machine));
    return text;
}

}  // namespace sfx::pack
