// The signal handler that keeps an interrupted `sfxpack create` from leaving
// its temporary package behind.
#include "tools/signal_cleanup.h"

#include <csignal>
#include <cstdio>
#include <cstring>

#include "src/platform/platform.h"

namespace sfx::pack {
namespace {

// A fixed array, not a std::string: the handler may only read plain memory
// and call async-signal-safe functions. A longer path is not registered (its
// temporary file then stays behind on a signal, as before).
char pending_path[4096];
volatile std::sig_atomic_t pending = 0;

extern "C" void remove_and_end(int signal_number) {
    if (pending != 0) sfx::remove_file_in_handler(pending_path);
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

}  // namespace

void install_signal_cleanup() {
    sfx::handle_interrupt_signals(remove_and_end);
}

void remove_on_signal(const std::string& path) {
    pending = 0;
    if (path.empty() || path.size() >= sizeof pending_path) return;
    memcpy(pending_path, path.c_str(), path.size() + 1);
    pending = 1;
}

}  // namespace sfx::pack
