// The words sfxpack gives a file it must not replace.
#include "tools/replace_refusal_text.h"

#include <system_error>

namespace sfx::pack {

std::string replace_refusal_text(const char* refusal, int system_error) {
    const std::string reason =
        *refusal != '\0' ? refusal : std::system_category().message(system_error);
    return "cannot replace: " + reason +
           " (only a regular file of your own that you may write is replaced)";
}

}  // namespace sfx::pack
