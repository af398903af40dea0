// An output file written under a temporary name and renamed into place when complete.
#include "tools/temp_output.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

#include "src/platform/platform.h"
#include "tools/replace_refusal_text.h"
#include "tools/signal_cleanup.h"
#include "tools/utf8_path.h"

namespace sfx::pack {
namespace {

// A rename replaces whatever the name is, so without this check a device
// node, a FIFO or a link would become a regular file, and a file the user
// could not write, or that is another user's in a shared folder, would be
// replaced all the same.
bool check_replaceable(const std::string& path, std::string& error) {
    int system_error = 0;
    const char* refusal = sfx::replace_refusal(path.c_str(), nullptr, system_error);
    if (refusal == nullptr) return true;
    error = path + ": " + replace_refusal_text(refusal, system_error);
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
        const sfx::interrupt_signals_held held;
        stream_ = sfx::create_new_file(temp_path_.c_str());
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
    sfx::release_new_file();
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
    sfx::release_new_file();
    if (!temp_path_.empty()) remove(temp_path_.c_str());
    remove_on_signal("");
    temp_path_.clear();
}

}  // namespace sfx::pack
