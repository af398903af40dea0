// A new package file that appears under its final name only when complete:
// sfxpack's use of the platform's output set (create_package_output), the
// one temporary-and-rename path of the stub and sfxpack alike. Until the
// rename an existing file of the final name is untouched, and a failure or
// an interrupt anywhere leaves nothing behind.
#pragma once

#include <cstdio>
#include <string>

namespace sfx::pack {

class temp_output {
public:
    temp_output() = default;
    temp_output(const temp_output&) = delete;
    temp_output& operator=(const temp_output&) = delete;
    // Removes the temporary file unless commit succeeded.
    ~temp_output();

    // Refuses a `final_path` that sfx::replace_refusal refuses. Otherwise
    // creates the temporary file beside it (sfx::create_package_output).
    // False with a one-line reason in `error`. One at a time: the platform's
    // set holds the process's outputs.
    bool create(const std::string& final_path, std::string& error);

    // The open stream of the temporary file, for binary writing.
    FILE* stream() const { return stream_; }

    // The temporary file's path, to read back what has been written.
    const std::string& path() const { return temp_path_; }

    // Closes the temporary file, reporting any write that failed on the way,
    // and puts it in place under the final path, which is checked once more
    // as create checked it. False with a one-line reason in `error`; the
    // temporary file is then removed.
    bool commit(std::string& error);

private:
    void discard();

    std::string final_path_;
    std::string temp_path_;
    FILE* stream_ = nullptr;
    bool pending_ = false;
};

}  // namespace sfx::pack
