// sfxpack's package file, written through the platform's output set.
#include "tools/temp_output.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#include "src/platform/platform.h"
#include "tools/replace_refusal_text.h"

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

}  // namespace

temp_output::~temp_output() {
    discard();
}

bool temp_output::create(const std::string& final_path, std::string& error) {
    final_path_ = final_path;
    if (!check_replaceable(final_path, error)) return false;
    int system_error = 0;
    const char* temporary_path = nullptr;
    stream_ = sfx::create_package_output(final_path.c_str(), temporary_path, system_error);
    if (stream_ == nullptr) {
        error = final_path + ": cannot create the package file" +
                (system_error != 0 ? ": " + std::system_category().message(system_error)
                                   : std::string());
        return false;
    }
    temp_path_ = temporary_path;
    pending_ = true;
    return true;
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
    pending_ = false;
    if (sfx::put_outputs_in_place() >= 0) {
        error = final_path_ + ": cannot replace the package file";
        return false;
    }
    return true;
}

void temp_output::discard() {
    if (stream_ != nullptr) fclose(stream_);
    stream_ = nullptr;
    if (pending_) sfx::discard_outputs();
    pending_ = false;
}

}  // namespace sfx::pack
