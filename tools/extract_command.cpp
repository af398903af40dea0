// sfxpack extract: writes a package's files with the stub's own writer.
#include "tools/extract_command.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "src/printable_text.h"
#include "src/reader_session.h"
#include "tools/package_reading.h"
#include "tools/problem_line.h"
#include "tools/utf8_path.h"

namespace sfx::pack {
namespace {

// Tells the stream `context` (a FILE*) that `name` has been written.
void name_extracted_file(const char* name, void* context) {
    fprintf(static_cast<FILE*>(context), "extracted: %s\n", shown_entry_name(name).c_str());
}

// Makes `directory` and any missing parent, and enters it. The shared writer
// opens bare names in the current directory, as the stub does; the package
// is already open by its own path. A failure becomes the session's.
bool enter_directory(const char* directory, sfx::reader_session& session) {
    std::error_code failure;
    std::filesystem::create_directories(utf8_path(directory), failure);
    if (!failure) std::filesystem::current_path(utf8_path(directory), failure);
    if (failure)
        return session.fail((std::string("Unable to enter directory ") +
                             sfx::shown_path(directory).c_str() + ": " + failure.message() + ".\n")
                                .c_str());
    return true;
}

}  // namespace

int extract_package(const char* path, const char* directory, FILE* out, FILE* errors) {
    problem_list problems{errors, "cannot extract", {}};
    return with_package(path, problems, [&](sfx::reader_session& session) {
        if (!session.load_table()) return false;
        // Like unzip -d: the directory, and any missing parent, is made.
        if (directory != nullptr && !enter_directory(directory, session)) return false;
        return session.write_files(out != nullptr ? name_extracted_file : nullptr, out);
    });
}

}  // namespace sfx::pack
