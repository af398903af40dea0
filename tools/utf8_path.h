// Paths that arrive as UTF-8 text, for std::filesystem.
#pragma once

#include <filesystem>
#include <string>

namespace sfx::pack {

// The path that `text` names. sfxpack's paths are UTF-8 on every platform:
// on Windows its manifest makes UTF-8 the program's code page, for its
// arguments and the C library's file functions, and its own path is
// converted to UTF-8. A path made from a plain string would instead be read
// in the C library's locale there, and a folder named outside ASCII would not
// be found.
inline std::filesystem::path utf8_path(const std::string& text) {
    return std::filesystem::u8path(text);
}

}  // namespace sfx::pack
