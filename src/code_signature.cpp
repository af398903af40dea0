// Finding an Authenticode signature at the end of a package. Signing appends
// a certificate table to the file and records it in the PE header's security
// directory, whose "virtual address" is, unlike every other directory's, a
// plain file offset. Every field read here comes from an untrusted file: each
// is checked against the bytes actually delivered before it is used.
#include "src/code_signature.h"

#include <cstdio>

#include "src/little_endian.h"
#include "src/pe_header.h"
#include "src/reader_state.h"

namespace sfx {
namespace {

constexpr int32_t OPTIONAL_HEADER_SIZE_FIELD = 16;  // within the file header

// Reads up to BLOCK_SIZE bytes at `offset` into io_buffer; the count delivered.
int32_t read_block_at(int32_t offset) {
    if (fseek(image_stream, offset, SEEK_SET) != 0) return 0;
    return static_cast<int32_t>(fread(io_buffer, 1, BLOCK_SIZE, image_stream));
}

// The security directory's two fields, when the image has one; false for
// anything that is not a complete PE header.
bool find_security_directory(uint32_t& table_offset, uint32_t& table_size) {
    int32_t delivered = read_block_at(0);
    uint32_t new_header = 0;
    if (!find_new_header(io_buffer, static_cast<size_t>(delivered), new_header)) return false;
    // The PE header lies within the stub's image, far below 2 GiB.
    if (new_header == 0 || new_header > static_cast<uint32_t>(INT32_MAX - BLOCK_SIZE)) return false;

    // Everything needed from here on, the directories included, lies in the
    // block that starts at the PE signature.
    delivered = read_block_at(static_cast<int32_t>(new_header));
    const auto bytes = static_cast<size_t>(delivered);
    uint32_t machine = 0;
    size_t checksum = 0, security = 0;
    if (!read_pe_machine(io_buffer, bytes, machine) ||
        !find_signing_fields(io_buffer, bytes, checksum, security))
        return false;
    // The entry must lie inside the optional header as the file declares it
    // and inside the directories it counts (the bytes delivered hold it).
    const uint32_t optional_size =
        read_le16(io_buffer + PE_SIGNATURE_SIZE + OPTIONAL_HEADER_SIZE_FIELD);
    if (PE_OPTIONAL_HEADER + optional_size < security + DIRECTORY_ENTRY_SIZE) return false;
    const size_t count_field = directory_count_field(io_buffer, bytes);
    if (read_le32(io_buffer + PE_OPTIONAL_HEADER + count_field) <= SECURITY_DIRECTORY) return false;
    table_offset = read_le32(io_buffer + security);
    table_size = read_le32(io_buffer + security + 4);
    return true;
}

}  // namespace

int32_t payload_length(int32_t file_length) {
    uint32_t table_offset = 0;
    uint32_t table_size = 0;
    if (!find_security_directory(table_offset, table_size)) return file_length;
    // Only a table that was appended last counts: one that ends elsewhere
    // belongs to the stub's own image (a stub signed before it was packed),
    // or the header is not to be trusted; then the package runs to the end.
    if (table_offset == 0 || table_size == 0 || file_length < 0) return file_length;
    if (uint64_t{table_offset} + table_size != static_cast<uint64_t>(file_length))
        return file_length;
    return static_cast<int32_t>(table_offset);
}

}  // namespace sfx
