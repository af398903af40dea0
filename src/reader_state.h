// The stub's module-level reading state, over the layout's constants and
// records (layout.h): the one header for the stub's shared state.
//
// The run is one straight pass over these variables, all zero or null at
// start-up; no stage allocates memory of its own. Only the stub's driver and
// the reading steps of the core use them directly; the packer, the tests and
// the fuzz targets go through reader_session.
#pragma once

#include <cstdint>
#include <cstdio>

#include "src/layout.h"

namespace sfx {

extern FILE* image_stream;                   // the package file, read in binary
extern FILE* output_stream;                  // the output file being written, one at a time
extern unsigned char io_buffer[BLOCK_SIZE];  // every read of the package passes through it
extern int32_t byte_count;                   // bytes the last read delivered; bytes left to copy
extern int32_t chunk_length;                 // bytes moved by one copy step
extern uint32_t index;                       // candidate position in a block; slot in file_table
extern int32_t base_offset;    // block start / offset past the marker / package length
extern unsigned char* cursor;  // candidate byte in the block; next table byte
extern bool marker_found;
extern table_entry file_table[FILE_TABLE_SLOTS];
extern int32_t table_end;  // the offset just past the end record, once the table is read
extern bool integrity_present;              // the package carries a valid integrity record
extern integrity_record package_integrity;  // that record, when present

// Path of the package file, for messages; null until known.
extern const char* package_path;

// The package's path as messages name it: package_path, or "the package"
// while no path is known.
const char* package_name();

// Zeroes every module-level variable and the failure text, as at start-up.
void reset_reader_state();

}  // namespace sfx
