// Reporting sfxpack's problems as single, terminal-safe lines.
#include "tools/problem_line.h"

#include <vector>

#include "src/printable_text.h"

namespace sfx::pack {

namespace {

// `text` as `show` makes it printable, whole.
std::string shown_by(const char* (*show)(const char*, char*, size_t), const std::string& text) {
    std::vector<char> out(sfx::printable_size(text.size()));
    return show(text.c_str(), out.data(), out.size());
}

}  // namespace

std::string shown(const std::string& text) {
    return shown_by(sfx::printable_text, text);
}

std::string shown_entry_name(const std::string& name) {
    return shown_by(sfx::printable_name, name);
}

void report_problem(FILE* errors, const std::string& text) {
    std::string line = text;
    while (!line.empty() && line.back() == '\n')
        line.pop_back();
    fprintf(errors, "sfxpack: %s\n", shown(line).c_str());
}

}  // namespace sfx::pack
