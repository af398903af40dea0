// The table marker search: the first occurrence of the marker in the package
// file, found with overlapping block reads through io_buffer.
#include "src/marker_search.h"

#include <cstdint>
#include <cstring>

#include "src/failure.h"
#include "src/reader_state.h"

namespace sfx {
namespace {

// True when the 30 bytes at `candidate` are the table marker: the vendor half
// followed directly by the suffix half, byte for byte.
bool marker_at(const unsigned char* candidate) {
    // The suffix is compared only after the vendor half matched. The first
    // byte alone rules out almost every position, without a call.
    return candidate[0] == static_cast<unsigned char>(marker_vendor[0]) &&
           memcmp(candidate, marker_vendor, MARKER_VENDOR_LENGTH) == 0 &&
           memcmp(candidate + MARKER_VENDOR_LENGTH, marker_suffix, MARKER_SUFFIX_LENGTH) == 0;
}

}  // namespace

bool find_table_marker() {
    base_offset = 0;
    for (;;) {
        byte_count = static_cast<int32_t>(fread(io_buffer, 1, BLOCK_SIZE, image_stream));
        // Offsets are signed 32-bit values: bytes at 2^31 - 1 and beyond lie
        // in a package of 2 GiB or more, which the table check refuses, so
        // the scan ends there. Every byte of a shorter package is examined,
        // and no offset below overflows.
        if (byte_count > INT32_MAX - base_offset) byte_count = INT32_MAX - base_offset;
        marker_found = false;
        index = 0;
        cursor = io_buffer;
        // Candidates 0 .. byte_count - 31: a block of 30 bytes or fewer has none.
        while (static_cast<int32_t>(index) < byte_count - MARKER_LENGTH) {
            if (marker_at(cursor)) {
                base_offset += static_cast<int32_t>(index) + MARKER_LENGTH;
                marker_found = true;
                break;
            }
            ++index;
            ++cursor;
        }
        if (marker_found) return true;
        if (byte_count == BLOCK_SIZE) {
            // The next block starts at the first position not yet examined,
            // so blocks overlap by the marker's length and a marker across
            // the boundary lies whole in the next block.
            base_offset += byte_count - MARKER_LENGTH;
            if (fseek(image_stream, base_offset, SEEK_SET) == 0) continue;
        }
        // A short block is the end of the file (or a failed read); a seek
        // that fails leaves nothing further to read either.
        return set_failure("Unable to locate Table Marker.\n");
    }
}

}  // namespace sfx
