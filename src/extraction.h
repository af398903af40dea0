// Writing every entry's body into an output file of its name.
#pragma once

#include "src/layout.h"

namespace sfx {

// Bodies are copied in chunks of this size, so memory stays constant whatever
// a body's size. 256 KiB keeps a chunk in the processor's cache while the
// checksum reads it; 1 MiB measured no faster.
constexpr int32_t BODY_CHUNK_SIZE = 256 * 1024;

// Writes every entry of file_table into the current directory, all or
// nothing. Each body is written, in table order, to a new temporary file of
// its own, flushed and closed, and with an integrity record checked; only
// when every body is, are they renamed over the entries' names in table
// order, so a later entry of the same name wins. An entry whose name must not
// be replaced (replace_refusal), or whose file cannot be created or put in
// place, fails with "Unable to open
// output file NAME.\n"; a short read, or a failed write, flush or close,
// fails with its own line. On every failure each temporary file is removed
// and every file of the folder is as it was before (a rename that fails
// undoes the ones before it). The space taken meanwhile is that of all the
// bodies at once.
// `written`, when given, is told the name of each file once all are in
// place, with `context` passed through unchanged.
bool extract_files(void (*written)(const char* name, void* context) = nullptr,
                   void* context = nullptr);

// Why the latest "Unable to open output file" of extract_files happened, beyond
// its fixed line, for sfxpack to show (the stub shows only the line): the
// reason replace_refusal gave, or "" when the file could not be created, with
// the system's error code (of std::system_category, 0 when none) in
// `system_error`. Null after any other failure.
const char* output_refusal(int& system_error);

// Makes every later body read tell `observer` the length of each chunk, with
// `context` passed through, so that sfxpack can show its progress; null (as
// in the stub, which stays silent): nobody is told.
void observe_body_reads(void (*observer)(int32_t bytes, void* context), void* context);

// Reads the body of `entry` (a slot of file_table, of a package with an
// integrity record) in the chunks that extraction reads, but writing
// nothing, and checks it against the record: false with "The contents of
// NAME in PATH are damaged (a checksum does not match).\n" when they differ.
// A body that cannot be read whole fails as in extraction.
bool check_body(const table_entry& entry);

}  // namespace sfx
