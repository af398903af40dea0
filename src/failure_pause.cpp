// The decision whether a failed run waits for a key.
#include "src/failure_pause.h"

namespace sfx {

bool keeps_failure_on_screen(const console_facts& console, bool failed) {
    return failed && console.alone_on_console && console.input_is_console &&
           console.error_is_console;
}

}  // namespace sfx
