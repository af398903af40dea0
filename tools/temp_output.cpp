// An output file written under a temporary name and renamed into place when complete.
#include "tools/temp_output.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

#include "tools/signal_cleanup.h"
#include "tools/utf8_path.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace sfx::pack {
namespace {

// Opens `path` for binary writing only if no file of that name exists, so a
// name that someone else took in the meantime is never overwritten.
FILE* create_exclusive(const std::string& path) {
#ifdef _WIN32
    int descriptor =
        _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (descriptor < 0) return nullptr;
    FILE* stream = _fdopen(descriptor, "wb");
    if (stream == nullptr) _close(descriptor);
#else
    // The kernel applies the umask to 0777.
    int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0777);
    if (descriptor < 0) return nullptr;
    FILE* stream = fdopen(descriptor, "wb");
    if (stream == nullptr) close(descriptor);
#endif
    return stream;
}

// Why the existing file at `path` must not be replaced, or null when it may
// be (or does not exist). A rename replaces whatever the name is, so without
// this check a device node, a FIFO or a link would become a regular file, and
// a file the user could not write, or that is another user's in a shared
// folder, would be replaced all the same.
const char* replace_refusal(const std::string& path, std::string& reason) {
#ifdef _WIN32
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD failure = GetLastError();
        if (failure == ERROR_FILE_NOT_FOUND || failure == ERROR_PATH_NOT_FOUND) return nullptr;
        reason = std::system_category().message(static_cast<int>(failure));
        return reason.c_str();
    }
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return "a symbolic link or junction";
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return "a directory";
    if (attributes & FILE_ATTRIBUTE_DEVICE) return "a device";
    if (attributes & FILE_ATTRIBUTE_READONLY) return "read-only";
    return nullptr;
#else
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) {
        if (errno == ENOENT) return nullptr;
        reason = strerror(errno);
        return reason.c_str();
    }
    if (S_ISLNK(info.st_mode)) return "a symbolic link";
    if (S_ISDIR(info.st_mode)) return "a directory";
    if (S_ISFIFO(info.st_mode)) return "a FIFO";
    if (S_ISSOCK(info.st_mode)) return "a socket";
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) return "a device";
    if (!S_ISREG(info.st_mode)) return "not a regular file";
    if (info.st_uid != geteuid()) return "another user's file";
    if ((info.st_mode & S_IWUSR) == 0) return "read-only";
    return nullptr;
#endif
}

bool check_replaceable(const std::string& path, std::string& error) {
    std::string reason;
    const char* refusal = replace_refusal(path, reason);
    if (refusal == nullptr) return true;
    error = path + ": cannot replace: " + refusal +
            " (only a regular file of your own that you may write is replaced)";
    return false;
}

// The temporary file's name: beside `final_path`, and short whatever its
// length, so that any name the system allows for the package works.
std::string temporary_name_beside(const std::string& final_path, unsigned random) {
    const std::filesystem::path directory = utf8_path(final_path).parent_path();
    char name[32];
    snprintf(name, sizeof name, ".sfxpack-%08x.tmp", random);
    return directory.empty() ? std::string(name) : (directory / name).u8string();
}

}  // namespace

temp_output::~temp_output() {
    if (!committed_) discard();
}

bool temp_output::create(const std::string& final_path, std::string& error) {
    final_path_ = final_path;
    if (!check_replaceable(final_path, error)) return false;
    std::random_device entropy;
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp_path_ = temporary_name_beside(final_path, static_cast<unsigned>(entropy()));
        cleanup_signals_held held;
        stream_ = create_exclusive(temp_path_);
        if (stream_ != nullptr) {
            remove_on_signal(temp_path_);
            return true;
        }
        if (errno != EEXIST) break;
    }
    error = final_path + ": cannot create the package file: " + strerror(errno);
    temp_path_.clear();
    return false;
}

bool temp_output::commit(std::string& error) {
    // The flush writes out what is still buffered, so it can fail too (a
    // full disk); a write that failed earlier leaves the error flag set. Both
    // are checked before the close, since a C library may report success
    // from a close whose own flush failed.
    bool flushed = fflush(stream_) == 0;
    const char* reason = flushed ? "a write failed" : strerror(errno);
    bool had_error = !flushed || ferror(stream_) != 0;
    bool closed = fclose(stream_) == 0;
    if (!had_error && !closed) reason = strerror(errno);
    stream_ = nullptr;
    if (had_error || !closed) {
        error = final_path_ + ": cannot write the package file: " + reason;
        discard();
        return false;
    }
    // Checked again at the last moment: OUT may have changed while the
    // package was written.
    if (!check_replaceable(final_path_, error)) {
        discard();
        return false;
    }
    // std::filesystem::rename replaces an existing file on Windows too, where
    // std::rename would fail.
    std::error_code failure;
    std::filesystem::rename(utf8_path(temp_path_), utf8_path(final_path_), failure);
    if (failure) {
        error = final_path_ + ": cannot replace the package file: " + failure.message();
        discard();
        return false;
    }
    remove_on_signal("");
    committed_ = true;
    return true;
}

void temp_output::discard() {
    if (stream_ != nullptr) fclose(stream_);
    stream_ = nullptr;
    if (!temp_path_.empty()) remove(temp_path_.c_str());
    remove_on_signal("");
    temp_path_.clear();
}

}  // namespace sfx::pack
