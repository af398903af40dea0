// The progress line: painted with a carriage return, erased with blanks, so
// that it needs no terminal control sequences (a Windows console has none
// before Windows 10).
#include "tools/progress_line.h"

#include <unistd.h>

#include <cstdlib>
#include <utility>

namespace sfx::pack {
namespace {

using clock = std::chrono::steady_clock;

// Work done within this is not worth a display. SFXPACK_PROGRESS_DELAY (in
// milliseconds) sets another, for a test that cannot wait for slow work.
std::chrono::milliseconds display_delay() {
    const char* given = getenv("SFXPACK_PROGRESS_DELAY");
    if (given != nullptr && *given != '\0') return std::chrono::milliseconds(atol(given));
    return std::chrono::milliseconds(1000);
}

// Repainting more often only costs time.
constexpr std::chrono::milliseconds REPAINT_INTERVAL(100);

}  // namespace

FILE* progress_terminal(FILE* errors, bool wanted) {
    return wanted && isatty(fileno(errors)) ? errors : nullptr;
}

progress_line::progress_line(FILE* terminal, std::string label, int64_t total)
    : terminal_(terminal),
      label_(std::move(label)),
      total_(total > 0 ? total : 1),
      started_(clock::now()),
      painted_(started_) {}

progress_line::~progress_line() {
    clear();
}

void progress_line::advance(int64_t bytes) {
    done_ += bytes;
    if (terminal_ == nullptr) return;
    const clock::time_point now = clock::now();
    if (now - started_ < display_delay() || (shown_length_ != 0 && now - painted_ < REPAINT_INTERVAL))
        return;
    painted_ = now;
    const int64_t done = done_ < total_ ? done_ : total_;
    const std::string text =
        label_ + ": " + std::to_string(done * 100 / total_) + "% (" +
        std::to_string(done >> 20) + " of " + std::to_string(total_ >> 20) + " MiB)";
    // Blanks over what a longer earlier line left.
    const std::string blanks(text.size() < shown_length_ ? shown_length_ - text.size() : 0, ' ');
    fprintf(terminal_, "\r%s%s", text.c_str(), blanks.c_str());
    fflush(terminal_);
    shown_length_ = text.size();
}

void progress_line::clear() {
    if (terminal_ == nullptr || shown_length_ == 0) return;
    fprintf(terminal_, "\r%s\r", std::string(shown_length_, ' ').c_str());
    fflush(terminal_);
    shown_length_ = 0;
}

void progress_line::observe(int32_t bytes, void* context) {
    static_cast<progress_line*>(context)->advance(bytes);
}

}  // namespace sfx::pack
