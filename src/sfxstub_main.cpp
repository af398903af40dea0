// The stub's driver: find the archive in its own file, unpack it into the
// current directory, start SETUP.EXE, exit. Arguments and environment are not
// read; nothing is written to standard output.
//
// The stages run once each, in this order, over the module-level reading
// state. None returns a status: a stage that fails writes its one line to
// standard error and ends the process with FAILURE_STATUS.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "src/extraction.h"
#include "src/failure.h"
#include "src/failure_pause.h"
#include "src/file_table.h"
#include "src/marker_search.h"
#include "src/platform/platform.h"
#include "src/printable_text.h"
#include "src/reader_state.h"

namespace sfx {
namespace {

// How long a failure stays on a console of the stub's own, at most, in
// milliseconds. Only a test build of the stub sets SFX_FAILURE_PAUSE_MILLISECONDS,
// to wait less; the shipped stub waits a minute and reads no setting.
#ifndef SFX_FAILURE_PAUSE_MILLISECONDS
#define SFX_FAILURE_PAUSE_MILLISECONDS 60000
#endif
constexpr unsigned long FAILURE_PAUSE_MILLISECONDS = SFX_FAILURE_PAUSE_MILLISECONDS;

// Writes failure_text to standard error and ends the process with
// FAILURE_STATUS; on a console of its own, once a key is pressed or the
// pause is over, so that the line is read before the console closes.
[[noreturn]] void exit_with_failure() {
    // Standard error is unbuffered: the line is out in one piece before exit
    // flushes and closes whatever is still open.
    // Asked before the line appears: a program that attaches to the console
    // to read it (a screen reader, a test) does not then make it look shared.
    const bool pause = keeps_failure_on_screen(own_console_facts(), true);
    write_error_text(failure_text);
    if (pause) {
        write_error_text(PRESS_ANY_KEY);
        wait_for_key_press(FAILURE_PAUSE_MILLISECONDS);
    }
    exit(FAILURE_STATUS);
}

// Leaves in base_offset the offset just past the first table marker.
void find_table_marker() {
    if (!find_marker()) exit_with_failure();
}

// Reads, validates and sizes the table that starts at table_start.
void load_file_table(int32_t table_start) {
    // The whole table is checked before any output file is opened.
    if (!load_table(table_start)) exit_with_failure();
}

// Writes every entry's output file into the current directory, in table order.
void extract_files() {
    if (!write_files()) exit_with_failure();
}

// Starts SETUP.EXE from the current directory without waiting for it.
void launch_setup() {
    start_setup_program();
}

}  // namespace
}  // namespace sfx

int main() {
    using namespace sfx;
    memset(file_table, 0, sizeof file_table);
    // A file-size limit or a closed standard error must end the run with a
    // message (where possible) and a cleaned-up output, not kill it mid-file.
    ignore_write_signals();

    package_path = own_executable_path();
    if (package_path == nullptr) {
        set_failure("Unable to find the path of the running program.\n");
        exit_with_failure();
    }
    image_stream = open_own_executable();
    if (image_stream == nullptr) {
        set_failure("Unable to open package file %s.\n", shown_path(package_path).c_str());
        exit_with_failure();
    }
    // Unbuffered: bodies are read in large chunks straight into their own
    // buffer (extraction.cpp), and the few block reads of the marker search
    // and the table gain nothing from a stream buffer, which a seek discards.
    setvbuf(image_stream, nullptr, _IONBF, 0);

    find_table_marker();
    load_file_table(base_offset);
    extract_files();
    fclose(image_stream);
    image_stream = nullptr;
    launch_setup();
    return 0;
}
