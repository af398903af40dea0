// The stub's driver: find the archive in its own file, unpack it into the
// current directory, start SETUP.EXE, exit. Arguments and environment are not
// read; nothing is written to standard output.
//
// The stages run once each, in this order, over the module-level reading
// state: the core's own verbs (find_table_marker, load_file_table,
// extract_files), called through or_exit, then the platform's launch_setup,
// whose outcome is the setup program's own business. A stage that
// fails leaves its one line in failure_text; or_exit writes it to standard
// error and ends the process with FAILURE_STATUS.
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

// The one way a stage's failure ends the run: `done` false, the stage's line
// in failure_text, ends the process through exit_with_failure.
void or_exit(bool done) {
    if (!done) exit_with_failure();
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

    or_exit(find_table_marker());
    // The whole table is checked before any output file is opened.
    or_exit(load_file_table(base_offset));
    or_exit(extract_files());
    fclose(image_stream);
    image_stream = nullptr;
    launch_setup();
    return 0;
}
