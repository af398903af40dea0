// What sfxpack's reading commands (list, verify, extract) share: a list of
// the problems found, reported as they are found, and the opening of a
// package through the stub's own steps. Each command reports one line per
// problem, "sfxpack: PKG: PROBLEM: REASON" (PROBLEM saying what it means for
// the command: "cannot list", "not sound", "cannot extract"; REASON often
// the stub's own message), and returns an exit status (exit_status.h). One
// runs at a time, as one reader_session may.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "src/reader_session.h"
#include "tools/exit_status.h"
#include "tools/progress_line.h"
#include "tools/file_kind.h"

namespace sfx::pack {

// Every problem found with a package: each is reported at once as a line on
// the errors stream, and kept for a JSON verdict.
struct problem_list {
    FILE* errors;
    const char* problem;  // what a failure of the command means: "not sound", ...
    std::vector<std::string> texts;
    // A progress line on the same terminal, erased before each report.
    progress_line* progress = nullptr;

    // Reports `text` and keeps it without its final newlines.
    void add(const std::string& text);

    // A finding about the package at `path`, such as a reading step's
    // failure in the stub's own words, as "PATH: problem: finding".
    void add_finding(const char* path, const std::string& finding);
};

// What the reading commands report for a file without a table marker.
constexpr const char NO_MARKER_FINDING[] = "not a package (no table marker found)";

// Opens the package at `path` (a regular file) in a session, finds its
// marker and runs
// `step(session)`; reports a failure of any of them to `problems` and turns
// it into an exit status.
template <typename Step>
int with_package(const char* path, problem_list& problems, Step step) {
    // No path for the core's own lines, which then say "the package": each
    // report already begins with the path, and names the package once.
    sfx::reader_session session(nullptr);
    // Opened here, not by the session, to tell the system's reason; a FIFO
    // or a device is refused, never waited on or read without end.
    int64_t length = 0;
    std::string reason;
    FILE* package = open_regular_file(path, length, reason);
    if (package == nullptr) {
        problems.add(std::string(path) + ": cannot open: " + reason);
        return EXIT_BAD_INPUT;
    }
    if (!session.adopt(package)) {
        problems.add_finding(path, session.failure());
        return EXIT_BAD_INPUT;
    }
    // The stub's own words for this ("Unable to locate Table Marker.") do
    // not tell a user who gave the wrong file what it means.
    if (!session.find_table_marker()) {
        problems.add_finding(path, NO_MARKER_FINDING);
        return EXIT_BAD_INPUT;
    }
    const bool ok = step(session);
    if (!ok) problems.add_finding(path, session.failure());
    return ok ? EXIT_OK : EXIT_BAD_INPUT;
}

// The length of the file at `path`, 64-bit on every build, or -1 when it
// cannot be had.
int64_t file_length(const char* path);

}  // namespace sfx::pack
