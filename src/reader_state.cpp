// Definitions of the module-level reading state.
#include <cstring>

#include "src/failure.h"
#include "src/reader_state.h"

namespace sfx {

FILE* image_stream;
FILE* output_stream;
unsigned char io_buffer[BLOCK_SIZE];
int32_t byte_count;
int32_t chunk_length;
uint32_t index;
int32_t base_offset;
unsigned char* cursor;
bool marker_found;
table_entry file_table[FILE_TABLE_SLOTS];
int32_t table_end;
bool integrity_present;
integrity_record package_integrity;
const char* package_path;

const char* package_name() {
    // A null package_path, as at start-up or for a session that only adopts a stream, gives the
    // fallback name.
    return package_path != nullptr ? package_path : "the package";
}

void reset_reader_state() {
    // The stream pointers are dropped here, not closed, so a caller closes them first.
    image_stream = nullptr;
    output_stream = nullptr;
    memset(io_buffer, 0, sizeof io_buffer);
    byte_count = 0;
    chunk_length = 0;
    index = 0;
    base_offset = 0;
    cursor = nullptr;
    marker_found = false;
    memset(file_table, 0, sizeof file_table);
    table_end = 0;
    integrity_present = false;
    package_integrity = integrity_record{};
    // The path returns to null too, so a caller sets it only after this call.
    package_path = nullptr;
    failure_text[0] = '\0';
}

}  // namespace sfx
