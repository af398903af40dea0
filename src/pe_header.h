// Finding the PE header of a Windows program image: the start both of the
// stub's search for a signature appended to its package and of the packer's
// look at which machine a program is for. Every field comes from an
// untrusted file, so each function checks the bytes it is given first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "src/little_endian.h"

namespace sfx {

// The MZ header every Windows program starts with, and its field e_lfanew
// (at 0x3C): the file offset of the PE header.
constexpr size_t MZ_HEADER_SIZE = 64;
constexpr size_t NEW_HEADER_OFFSET_FIELD = 0x3C;
// The PE header: the signature "PE\0\0", then the file header, whose first
// field is the machine.
constexpr size_t PE_SIGNATURE_SIZE = 4;
constexpr size_t PE_FILE_HEADER_SIZE = 20;

// The offset of the PE header that the MZ header at the start of the `size`
// bytes at `bytes` names, in `offset`; false when they hold no whole MZ
// header.
inline bool find_new_header(const unsigned char* bytes, size_t size, uint32_t& offset) {
    if (size < MZ_HEADER_SIZE || bytes[0] != 'M' || bytes[1] != 'Z') return false;
    offset = read_le32(bytes + NEW_HEADER_OFFSET_FIELD);
    return true;
}

// Whether the `size` bytes at `bytes` begin with the PE signature and the
// file header's machine field, which is then left in `machine`.
inline bool read_pe_machine(const unsigned char* bytes, size_t size, uint32_t& machine) {
    if (size < PE_SIGNATURE_SIZE + 2 || memcmp(bytes, "PE\0\0", PE_SIGNATURE_SIZE) != 0)
        return false;
    machine = read_le16(bytes + PE_SIGNATURE_SIZE);
    return true;
}

}  // namespace sfx
