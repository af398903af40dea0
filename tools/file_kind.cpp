// Telling regular files from everything else before the packer opens them.
#include "tools/file_kind.h"

#include <filesystem>
#include <system_error>

#include "tools/utf8_path.h"

namespace sfx::pack {

file_kind kind_of_file(const std::string& path, std::string& reason) {
    namespace fs = std::filesystem;
    std::error_code failure;
    const fs::file_status status = fs::status(utf8_path(path), failure);
    if (failure) {
        reason = failure.message();
        return file_kind::unreadable;
    }
    return fs::is_regular_file(status) ? file_kind::regular : file_kind::other;
}

}  // namespace sfx::pack
