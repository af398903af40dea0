// sfxpack extract: writes a package's files with the stub's own writer.
#include "tools/extract_command.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "src/printable_text.h"
#include "src/reader_session.h"
#include "tools/package_reading.h"
#include "tools/problem_line.h"
#include "tools/progress_line.h"
#include "tools/replace_refusal_text.h"
#include "tools/utf8_path.h"

namespace sfx::pack {
namespace {

// Where extract names the files it writes, and the progress line to erase
// before each name.
struct naming {
    FILE* out;
    progress_line* progress;
};

// Tells `context` (a naming) that `name` has been written.
void name_extracted_file(const char* name, void* context) {
    const naming& to = *static_cast<const naming*>(context);
    to.progress->clear();
    fprintf(to.out, "extracted: %s\n", shown_entry_name(name).c_str());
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

// Adds to the session's failure why an output file could not be opened,
// where the writer knows: the stub's line alone says only that it could not.
void explain_output_refusal(sfx::reader_session& session) {
    int system_error = 0;
    const char* refusal = session.output_refusal(system_error);
    if (refusal == nullptr || (*refusal == '\0' && system_error == 0)) return;
    std::string line = session.failure();
    // The line ends in ".\n"; the reason follows the name.
    if (line.size() >= 2) line.resize(line.size() - 2);
    line += ": ";
    line += *refusal != '\0' ? replace_refusal_text(refusal, system_error)
                              : "cannot create a file in this folder: " +
                                    std::system_category().message(system_error);
    session.fail((line + "\n").c_str());
}

}  // namespace

int extract_package(const char* path, const char* directory, FILE* out, FILE* errors) {
    problem_list problems{errors, "cannot extract", {}};
    progress_line progress(progress_terminal(errors, out != nullptr), "extracting " + shown(path),
                           0);
    problems.progress = &progress;
    naming names{out, &progress};
    const int status = with_package(path, problems, [&](sfx::reader_session& session) {
        if (!session.load_file_table()) return false;
        // Like unzip -d: the directory, and any missing parent, is made.
        if (directory != nullptr && !enter_directory(directory, session)) return false;
        int64_t body_bytes = 0;
        for (const sfx::table_entry& entry : session.entries())
            body_bytes += entry.size;
        progress.set_total(body_bytes);
        session.observe_body_reads(progress_line::observe, &progress);
        if (session.extract_files(out != nullptr ? name_extracted_file : nullptr, &names))
            return true;
        explain_output_refusal(session);
        return false;
    });
    progress.clear();
    return status;
}

}  // namespace sfx::pack
