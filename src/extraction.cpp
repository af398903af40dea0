// Writing every entry's body into an output file of its name, all or
// nothing: each body goes to a fresh temporary file of its own, and only when
// every one is complete (and, with a record, its checksum holds) are they
// renamed over the entries' names, so a failed run leaves every file of the
// folder as it was, a link, FIFO or device of an entry's name is replaced
// rather than written into, and a partial body never bears a final name.
#include "src/extraction.h"

#include <cstdint>
#include <cstdio>

#include "src/body_checksum.h"
#include "src/failure.h"
#include "src/platform/platform.h"
#include "src/printable_text.h"
#include "src/reader_state.h"

namespace sfx {
namespace {

// One chunk of a body, read from the package straight into this buffer and
// written from it straight to the output file: both streams are unbuffered
// during the copy, so each chunk costs one read and one write call and passes
// through memory once, its checksum taken on the way.
unsigned char body_buffer[BODY_CHUNK_SIZE];

// Who is told of each chunk read (observe_body_reads): nobody in the stub.
void (*body_read_observer)(int32_t bytes, void* context);
void* body_read_context;

// Where image_stream's reading stands after the latest body that
// write_files read to its end; -1 outside write_files, where other readers
// move it. Bodies lie one after another, so the next one usually starts
// there and needs no seek, which is a system call.
int64_t image_position = -1;

// Why the latest output file could not be opened, for output_refusal.
const char* refusal = nullptr;
int refusal_error = 0;

// Fails with the stub's fixed line; `reason` and `system_error` are kept for
// output_refusal.
bool cannot_open(const table_entry& entry, const char* reason = nullptr, int system_error = 0) {
    refusal = reason;
    refusal_error = system_error;
    return set_failure("Unable to open output file %s.\n", shown_name(entry.name).c_str());
}

bool cannot_write(const table_entry& entry) {
    return set_failure("Unable to write output file %s.\n", shown_name(entry.name).c_str());
}

// True when the package has no integrity record, or when `checksum` is what
// the record holds for `entry` (a slot of file_table).
bool body_matches_record(const table_entry& entry, uint64_t checksum) {
    if (!integrity_present) return true;
    const auto slot = static_cast<size_t>(&entry - file_table);
    if (slot < package_integrity.entry_count && package_integrity.checksums[slot] == checksum)
        return true;
    return set_failure("The contents of %s in %s are damaged (a checksum does not match).\n",
                       shown_name(entry.name).c_str(), shown_path(package_name()).c_str());
}

// Reads the current entry's body from image_stream in chunks of at most
// BODY_CHUNK_SIZE, leaving its checksum in `checksum` when the package has a
// record, and writes each chunk to `destination` unless that is null (a check
// only). False on a short read or a failed write.
bool read_body(const table_entry& entry, FILE* destination, uint64_t& checksum) {
    const auto cannot_read = [&] {
        return set_failure("Unable to read the contents of %s from the package.\n",
                           shown_name(entry.name).c_str());
    };
    if (entry.offset != image_position && fseek(image_stream, entry.offset, SEEK_SET) != 0)
        return cannot_read();
    image_position = -1;
    running_checksum body_checksum;
    byte_count = entry.size;
    while (byte_count != 0) {
        chunk_length = byte_count > BODY_CHUNK_SIZE - 1 ? BODY_CHUNK_SIZE : byte_count;
        // Never negative: a checked table has no negative size.
        const auto chunk = static_cast<size_t>(chunk_length);
        if (fread(body_buffer, 1, chunk, image_stream) != chunk) return cannot_read();
        if (body_read_observer != nullptr) body_read_observer(chunk_length, body_read_context);
        if (integrity_present) body_checksum.add(body_buffer, chunk);
        if (destination != nullptr && fwrite(body_buffer, 1, chunk, destination) != chunk)
            return cannot_write(entry);
        byte_count -= chunk_length;
    }
    if (integrity_present) checksum = body_checksum.value();
    image_position = static_cast<int64_t>(entry.offset) + entry.size;
    return true;
}

// Writes the body and closes output_stream. The last buffered bytes are
// written by the flush, and a C library may return success from a close whose
// own flush failed, so the flush and the stream's error flag are checked
// before the close.
bool write_and_close(const table_entry& entry, uint64_t& checksum) {
    // Unbuffered: every write is a whole chunk, which a stream buffer would
    // only split and copy.
    setvbuf(output_stream, nullptr, _IONBF, 0);
    bool written = read_body(entry, output_stream, checksum);
    if (written && (fflush(output_stream) != 0 || ferror(output_stream) != 0))
        written = cannot_write(entry);
    if (fclose(output_stream) != 0 && written) written = cannot_write(entry);
    output_stream = nullptr;
    return written;
}

// Writes one entry's body into a temporary file of the run's set, complete
// and, with an integrity record, its checksum holding.
bool write_output_file(const table_entry& entry) {
    int system_error = 0;
    const char* reason = replace_refusal(entry.name, image_stream, system_error);
    if (reason != nullptr) return cannot_open(entry, reason, system_error);
    output_stream = create_temporary_output(entry.name, system_error);
    if (output_stream == nullptr) return cannot_open(entry, "", system_error);
    uint64_t checksum = 0;
    return write_and_close(entry, checksum) && body_matches_record(entry, checksum);
}

}  // namespace

bool check_body(const table_entry& entry) {
    image_position = -1;
    uint64_t checksum = 0;
    return read_body(entry, nullptr, checksum) && body_matches_record(entry, checksum);
}

static_assert(OUTPUT_FILE_ROOM >= MAX_TABLE_ENTRIES, "room for every entry's temporary file");
static_assert(OUTPUT_PATH_ROOM > MAX_NAME_LENGTH, "room for every entry's name");

const char* output_refusal(int& system_error) {
    system_error = refusal_error;
    return refusal;
}

bool extract_files(void (*written)(const char* name, void* context), void* context) {
    refusal = nullptr;
    image_position = -1;
    for (index = 0; file_table[index].name[0] != '\0'; ++index) {
        if (!write_output_file(file_table[index])) {
            image_position = -1;
            discard_outputs();
            return false;
        }
    }
    image_position = -1;
    const int failed = put_outputs_in_place();
    if (failed >= 0) return cannot_open(file_table[failed]);
    for (index = 0; file_table[index].name[0] != '\0'; ++index)
        if (written != nullptr) written(file_table[index].name, context);
    return true;
}

void observe_body_reads(void (*observer)(int32_t bytes, void* context), void* context) {
    body_read_observer = observer;
    body_read_context = context;
}

}  // namespace sfx
