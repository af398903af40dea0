// What a path names, looked at without opening it: the packer reads only
// regular files, since opening a FIFO waits for a writer and a device never
// ends.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace sfx::pack {

enum class file_kind {
    regular,     // a regular file (through a symbolic link too)
    other,       // a directory, FIFO, socket or device
    unreadable,  // no such file, or its status cannot be had
};

// The kind of the file at `path` (UTF-8), and the system's reason when it is
// unreadable.
file_kind kind_of_file(const std::string& path, std::string& reason);

// Whether `path` names a regular file, looked at without opening it. False
// with "PATH: CANNOT_OPEN: REASON" in `error` when it cannot be looked at, or
// "PATH: NOT_REGULAR: not a regular file" when it is something else; the
// caller's two words say what the file was to be ("cannot open the stub
// image", "not a stub").
bool check_regular_file(const std::string& path, const char* cannot_open, const char* not_regular,
                        std::string& error);

// Opens the regular file at `path` (UTF-8) for binary reading, without
// waiting on a FIFO swapped in after a look, and leaves its 64-bit length in
// `size`. Null with `reason` ("not a regular file", or the system's) when
// that fails.
FILE* open_regular_file(const std::string& path, int64_t& size, std::string& reason);

}  // namespace sfx::pack
