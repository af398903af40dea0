// The words sfxpack gives a file it must not replace, for create's OUT and
// extract's entries alike.
#pragma once

#include <string>

namespace sfx::pack {

// "cannot replace: REASON (only a regular file of your own that you may
// write is replaced)", for a `refusal` of sfx::replace_refusal; REASON is
// the system's message for `system_error` when `refusal` is "".
std::string replace_refusal_text(const char* refusal, int system_error);

}  // namespace sfx::pack
