// The problems of sfxpack's reading commands, and the length of a package.
#include "tools/package_reading.h"

#include <filesystem>
#include <system_error>

#include "tools/problem_line.h"
#include "tools/utf8_path.h"

namespace sfx::pack {

// The progress line is erased first so that the report does not share a line with it; the kept
// copy drops trailing newlines, so "x\n\n" is stored as "x" for the JSON verdict.
void problem_list::add(const std::string& text) {
    if (progress != nullptr) progress->clear();
    report_problem(errors, text);
    std::string line = text;
    while (!line.empty() && line.back() == '\n')
        line.pop_back();
    texts.push_back(line);
}

void problem_list::add_finding(const char* path, const std::string& finding) {
    add(std::string(path) + ": " + problem + ": " + finding);
}

// The error_code overload reports failure instead of throwing, so a missing or unreadable file
// gives -1.
int64_t file_length(const char* path) {
    std::error_code failure;
    const auto length = std::filesystem::file_size(utf8_path(path), failure);
    return failure ? -1 : static_cast<int64_t>(length);
}

}  // namespace sfx::pack
