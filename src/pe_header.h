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

// The optional header, after the file header: its magic, its CheckSum, and
// where its directory count stands, the directories following it (PE32+ has
// wider fields before it). Each directory entry is an offset and a size;
// the security directory's offset is a plain file offset.
constexpr size_t PE_OPTIONAL_HEADER = PE_SIGNATURE_SIZE + PE_FILE_HEADER_SIZE;
constexpr uint32_t PE32_MAGIC = 0x10B;
constexpr uint32_t PE32_PLUS_MAGIC = 0x20B;
constexpr size_t PE_CHECKSUM_FIELD = 64;
constexpr size_t PE32_DIRECTORY_COUNT_FIELD = 92;
constexpr size_t PE32_PLUS_DIRECTORY_COUNT_FIELD = 108;
constexpr uint32_t SECURITY_DIRECTORY = 4;
constexpr size_t DIRECTORY_ENTRY_SIZE = 8;

// Where the directory count stands in the optional header of the PE header
// at `pe` (its first `size` bytes), by the header's magic; 0 for a header
// too short to hold the magic, or of neither magic.
inline size_t directory_count_field(const unsigned char* pe, size_t size) {
    if (size < PE_OPTIONAL_HEADER + 2) return 0;
    const uint32_t magic = read_le16(pe + PE_OPTIONAL_HEADER);
    return magic == PE32_MAGIC        ? PE32_DIRECTORY_COUNT_FIELD
           : magic == PE32_PLUS_MAGIC ? PE32_PLUS_DIRECTORY_COUNT_FIELD
                                      : 0;
}

// Where signing a program writes within the PE header at `pe` (its first
// `size` bytes): its CheckSum and its security directory entry, as offsets
// from `pe`; false when the header is not whole within those bytes.
inline bool find_signing_fields(const unsigned char* pe, size_t size, size_t& checksum,
                                size_t& security) {
    const size_t count_field = directory_count_field(pe, size);
    if (count_field == 0) return false;
    checksum = PE_OPTIONAL_HEADER + PE_CHECKSUM_FIELD;
    security = PE_OPTIONAL_HEADER + count_field + 4 + SECURITY_DIRECTORY * DIRECTORY_ENTRY_SIZE;
    return security + DIRECTORY_ENTRY_SIZE <= size;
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
