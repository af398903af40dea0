// A one-line display of progress on a terminal, for sfxpack's long work
// (create, verify, extract): nothing for work done within about a second,
// then "verifying pkg.exe: 42% (430 of 1024 MiB)" repainted in place a few
// times a second, and erased at the end. Never shown in a pipe or a file.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace sfx::pack {

// `errors`, the stream of a command's problem lines, when `wanted` (the
// command was not asked to be quiet or to print JSON) and it is a terminal;
// null otherwise, for no display.
FILE* progress_terminal(FILE* errors, bool wanted);

class progress_line {
public:
    // Shows on `terminal` (null: nowhere) the progress of work on `total`
    // bytes, named by `label`.
    progress_line(FILE* terminal, std::string label, int64_t total);
    // Erases the line.
    ~progress_line();
    progress_line(const progress_line&) = delete;
    progress_line& operator=(const progress_line&) = delete;

    // Sets the bytes the whole work comes to, once it is known.
    void set_total(int64_t total) { total_ = total > 0 ? total : 1; }
    // Counts `bytes` more done, and repaints when it is time to.
    void advance(int64_t bytes);
    // Erases the line while it is shown, so that another line can be
    // written; the next advance paints it again.
    void clear();

    // For the core's body reads (reader_session::observe_body_reads):
    // `context` is a progress_line.
    static void observe(int32_t bytes, void* context);

private:
    FILE* terminal_;
    std::string label_;
    int64_t total_;
    int64_t done_ = 0;
    size_t shown_length_ = 0;  // characters on the line now; 0: nothing shown
    std::chrono::steady_clock::time_point started_;
    std::chrono::steady_clock::time_point painted_;
};

}  // namespace sfx::pack
