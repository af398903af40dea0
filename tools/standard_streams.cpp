// Checking at the end that everything printed reached its stream.
#include "tools/standard_streams.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/exit_status.h"
#include "tools/problem_line.h"

namespace sfx::pack {
namespace {

// Flushes `stream` and tells whether every write to it arrived; the reason
// of a failure in `reason`. The error flag stays set once a write failed, so
// a failure long before the end is caught too; a flush after it retries what
// is still buffered, which gives the system's reason.
bool stream_intact(FILE* stream, std::string& reason) {
    errno = 0;
    bool flushed = fflush(stream) == 0;
    if (flushed && !ferror(stream)) return true;
    if (flushed) {
        // Nothing was left to retry (standard error is unbuffered): one more
        // byte asks the system for the reason.
        clearerr(stream);
        errno = 0;
        flushed = fputc('\n', stream) != EOF && fflush(stream) == 0;
    }
    reason = !flushed && errno != 0 ? strerror(errno) : "a write failed";
    return false;
}

}  // namespace

int finish_standard_streams(int status) {
    std::string reason;
    const bool output_intact = stream_intact(stdout, reason);
    if (!output_intact) report_problem(stderr, "cannot write standard output: " + reason);
    const bool error_intact = stream_intact(stderr, reason);
    if (!error_intact && output_intact) {
        // A message on standard output is better than none at all.
        report_problem(stdout, "cannot write standard error: " + reason);
        fflush(stdout);
    }
    if ((!output_intact || !error_intact) && status == EXIT_OK) return EXIT_BAD_INPUT;
    return status;
}

}  // namespace sfx::pack
