// The stub's driver: find the archive in its own file, unpack it into the
// current directory, start SETUP.EXE, exit. Arguments and environment are not
// read; nothing is written to standard output.
#include <cstring>

#include "src/failure.h"
#include "src/platform/platform.h"
#include "src/printable_text.h"
#include "src/stages.h"
#include "src/stub.h"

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
