// Turning one ITEM of `sfxpack create` into an entry name and a file path.
#include "tools/pack_item.h"

#include "src/platform/platform.h"

namespace sfx::pack {

pack_item parse_pack_item(const std::string& item) {
    size_t equals = item.find('=');
    if (equals != std::string::npos) return {item.substr(0, equals), item.substr(equals + 1)};
    size_t separator = item.find_last_of(sfx::PATH_SEPARATORS);
    std::string base = separator == std::string::npos ? item : item.substr(separator + 1);
    return {base, item};
}

}  // namespace sfx::pack
