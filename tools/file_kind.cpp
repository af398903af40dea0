// Telling regular files from everything else before the packer opens them.
#include "tools/file_kind.h"

#include <filesystem>
#include <system_error>

#include "src/platform/platform.h"
#include "tools/utf8_path.h"

namespace sfx::pack {

file_kind kind_of_file(const std::string& path, std::string& reason) {
    namespace fs = std::filesystem;
    std::error_code failure;
    // fs::status follows symbolic links, so a link to a regular file counts as regular, and the
    // error_code overload reports a failure here instead of throwing.
    const fs::file_status status = fs::status(utf8_path(path), failure);
    if (failure) {
        reason = failure.message();
        return file_kind::unreadable;
    }
    // Anything that is looked at but is not a regular file falls here: a directory, FIFO, socket
    // or device.
    return fs::is_regular_file(status) ? file_kind::regular : file_kind::other;
}

bool check_regular_file(const std::string& path, const char* cannot_open, const char* not_regular,
                        std::string& error) {
    std::string reason;
    const file_kind kind = kind_of_file(path, reason);
    // For example, a FIFO named a.bin with not_regular "not a stub" gives "a.bin: not a stub: not
    // a regular file"; `error` is left untouched when the file is regular.
    if (kind == file_kind::unreadable)
        error = path + ": " + cannot_open + ": " + reason;
    else if (kind == file_kind::other)
        error = path + ": " + not_regular + ": not a regular file";
    return kind == file_kind::regular;
}

FILE* open_regular_file(const std::string& path, int64_t& size, std::string& reason) {
    int system_error = 0;
    FILE* file = sfx::open_regular_without_waiting(path.c_str(), size, system_error);
    if (file == nullptr)
        reason =
            system_error == 0 ? "not a regular file" : std::system_category().message(system_error);
    return file;
}

}  // namespace sfx::pack
