// Whether a failed run keeps its message on screen. A program that owns its
// console (started from a file manager, or by a program that gave it a
// console of its own) takes that console down as it exits, and with it the
// one line that says what failed: there the stub waits for a key first.
#pragma once

#include "src/platform/platform.h"

namespace sfx {

// The line that follows the failure's own line when the stub waits.
constexpr char PRESS_ANY_KEY[] = "Press any key to close this window.\n";

// True when the run ends in a failure whose line would vanish with the
// console before anyone read it, and someone there can press a key: alone on
// its console, reading keys from it and writing the line to it. A success,
// a shared console (a command window, a script), a redirected standard error
// or input never wait.
bool keeps_failure_on_screen(const console_facts& console, bool failed);

}  // namespace sfx
