// reader_session: the reading steps for the packer, the tests and the fuzz
// targets, over the stub's module-level reading state.
#include "src/reader_session.h"

#include <cstdio>
#include <cstdlib>

#include "src/extraction.h"
#include "src/failure.h"
#include "src/file_table.h"
#include "src/marker_search.h"
#include "src/printable_text.h"
#include "src/reader_state.h"

namespace sfx {
namespace {

// Two sessions at once would share one state and corrupt each other's reads.
bool session_open = false;

}  // namespace

// Construction refuses a second session before touching any state, so the first session's streams
// and table stay as they were when the process aborts.
reader_session::reader_session(const char* path) {
    // Checked in every build: a release build of the tests must stop too.
    if (session_open) {
        fputs("sfx: a second reader_session while one exists\n", stderr);
        abort();
    }
    session_open = true;
    // The reset also sets package_path back to null, so the path is stored only after it; the
    // body-read observer a previous session installed is dropped too.
    reset_reader_state();
    sfx::observe_body_reads(nullptr, nullptr);
    package_path = path;
}

reader_session::~reader_session() {
    // The streams are closed before reset_reader_state nulls their pointers, which would otherwise
    // leak them; session_open is cleared last, once the state is back at start-up.
    if (image_stream != nullptr) fclose(image_stream);
    if (output_stream != nullptr) fclose(output_stream);
    reset_reader_state();
    sfx::observe_body_reads(nullptr, nullptr);
    session_open = false;
}

bool reader_session::open() {
    image_stream = fopen(package_path, "rb");
    if (image_stream == nullptr)
        return set_failure("Unable to open package file %s.\n", shown_path(package_name()).c_str());
    return true;
}

bool reader_session::adopt(FILE* stream) {
    // The stream is stored before the null check; a null one leaves nothing for the destructor to
    // close.
    image_stream = stream;
    if (image_stream == nullptr)
        return set_failure("Unable to open package file %s.\n", shown_path(package_name()).c_str());
    return true;
}

bool reader_session::find_table_marker() {
    if (!sfx::find_table_marker()) return false;
    // base_offset holds the offset past the marker only until the table is read, when it becomes
    // the package length, so it is copied here.
    table_start_ = base_offset;
    return true;
}

bool reader_session::load_file_table() {
    return sfx::load_file_table(table_start_);
}

bool reader_session::load_file_table_at(int32_t table_start) {
    // The start is stored first, so read_table and later load_file_table calls see the same
    // offset.
    table_start_ = table_start;
    return load_file_table();
}

bool reader_session::read_table() {
    return sfx::read_table(table_start_);
}

bool reader_session::check_record(int record) {
    return sfx::check_record(record);
}

void reader_session::size_table() {
    sfx::size_table();
}

void reader_session::observe_body_reads(void (*observer)(int32_t bytes, void* context),
                                        void* context) {
    sfx::observe_body_reads(observer, context);
}

bool reader_session::check_body(int entry) {
    // file_table is indexed directly, so `entry` must lie within the loaded entries.
    return sfx::check_body(file_table[entry]);
}

bool reader_session::has_integrity_record() const {
    return integrity_present;
}

integrity_record reader_session::integrity() const {
    return package_integrity;
}

bool reader_session::extract_files(void (*written)(const char* name, void* context),
                                   void* context) {
    return sfx::extract_files(written, context);
}

int32_t reader_session::package_length() const {
    return base_offset;
}

int32_t reader_session::table_end() const {
    return sfx::table_end;
}

std::vector<table_entry> reader_session::entries() const {
    std::vector<table_entry> copy;
    // Copying stops at the first slot whose name is empty, the end record's, or after
    // FILE_TABLE_SLOTS slots.
    for (int slot = 0; slot < FILE_TABLE_SLOTS && file_table[slot].name[0] != '\0'; ++slot)
        copy.push_back(file_table[slot]);
    return copy;
}

std::array<table_entry, FILE_TABLE_SLOTS> reader_session::slots() const {
    std::array<table_entry, FILE_TABLE_SLOTS> copy;
    for (int slot = 0; slot < FILE_TABLE_SLOTS; ++slot)
        copy[static_cast<size_t>(slot)] = file_table[slot];
    return copy;
}

bool reader_session::fail(const char* line) {
    // Passing `line` through "%s" keeps any % inside it from being read as a format directive.
    return set_failure("%s", line);
}

const char* reader_session::output_refusal(int& system_error) const {
    return sfx::output_refusal(system_error);
}

const char* reader_session::failure() const {
    return failure_text;
}

bool reader_session::marker_found() const {
    return sfx::marker_found;
}

uint32_t reader_session::scan_position() const {
    return sfx::index;
}

bool reader_session::output_open() const {
    return output_stream != nullptr;
}

}  // namespace sfx
