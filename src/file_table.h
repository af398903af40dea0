// Loading the file table that follows the marker: parse, validate, size.
// Each step works on the module-level reading state (reader_state.h) and
// returns false with one line in failure_text.
#pragma once

#include <cstdint>

namespace sfx {

// Leaves the package's length in base_offset (for a signed package, the start
// of its certificate table), reads the table block at table_start, parses it
// into file_table, sets table_end and reads the integrity record that may
// follow the end record. Fails, writing nothing, when the table has more
// than 12 records, a name longer than 12 characters, no end record within the
// bytes read, when the package is 2 GiB or larger, or when it disagrees with
// its record (length, table checksum, entry count), when a body would start
// inside the record, or when the record is damaged, cut short or of an
// unknown version. Per-record rules are checked by
// check_record; sizes are not yet set.
bool read_table(int32_t table_start);

// Checks record `record` (0-based) of the table that read_table left: its
// name passes the name rule, its offset lies within the package, not before
// table_end, and not lower than the offset before it.
bool check_record(int record);

// Sets every entry's size: the next entry's offset minus its own, and for the
// last one the package's length minus its own; -1 where that is negative or
// does not fit, which only a record that failed check_record can give. Only a
// table whose every record passed check_record is safe to extract.
void size_table();

// read_table, check_record for every record (stopping at the first breach)
// and size_table: a table that comes back true is safe to extract.
bool load_file_table(int32_t table_start);

}  // namespace sfx
