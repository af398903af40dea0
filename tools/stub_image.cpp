// Finding and checking the stub image that `sfxpack create` puts first.
#include "tools/stub_image.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "src/platform/platform.h"
#include "src/layout.h"
#include "tools/file_kind.h"
#include "tools/utf8_path.h"

namespace sfx::pack {
namespace {

namespace fs = std::filesystem;

struct target_info {
    const char* name;
    const char* preset;  // the CMake preset that builds it
    const char* file;
    program_format format;
    uint16_t machine;  // 0: any
};

const target_info TARGETS[] = {
    {"windows-i686", "mingw-i686", "sfxstub.exe", program_format::pe, PE_MACHINE_I386},
    {"windows-x86_64", "mingw-x86_64", "sfxstub.exe", program_format::pe, PE_MACHINE_AMD64},
    // This system's programs, which the native stub is one of.
    {"native", "native", sfx::NATIVE_PROGRAM.stub_name,
     sfx::NATIVE_PROGRAM.portable_executable ? program_format::pe : program_format::elf,
     sfx::NATIVE_PROGRAM.machine}};

const target_info* find_target(const std::string& name) {
    for (const target_info& known : TARGETS)
        if (name == known.name) return &known;
    return nullptr;
}

bool runs(const target_info& target, const program_kind& kind) {
    return kind.format == target.format && (target.machine == 0 || kind.machine == target.machine);
}

// The directory sfxpack runs from; empty when unknown.
fs::path own_directory() {
    const char* own_path = sfx::own_executable_path();
    return own_path != nullptr ? utf8_path(own_path).parent_path() : fs::path();
}

bool is_file(const fs::path& path) {
    std::error_code failure;
    return fs::is_regular_file(path, failure);
}

// Whether `haystack` holds `needle`.
bool contains(const std::vector<char>& haystack, const std::string& needle) {
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) !=
           haystack.end();
}

// `text` as UTF-16LE, the way a version resource stores its strings.
std::string utf16(const char* text) {
    std::string wide;
    for (; *text; ++text) {
        wide.push_back(*text);
        wide.push_back('\0');
    }
    return wide;
}

}  // namespace

bool is_known_target(const std::string& target) {
    return find_target(target) != nullptr;
}

bool locate_stub(const std::string& target, std::string& path, std::string& error) {
    const target_info* info = find_target(target);
    if (info == nullptr) {
        error = target + ": unknown target: not " + KNOWN_TARGETS;
        return false;
    }
    // On Windows this system's stub is the Windows stub of sfxpack's own
    // machine, which the release keeps under that target's name.
    const target_info* shipped = info;
    if (target == "native" && sfx::NATIVE_PROGRAM.portable_executable)
        for (const target_info& known : TARGETS)
            if (&known != info && known.format == program_format::pe &&
                known.machine == info->machine)
                shipped = &known;
    const fs::path directory = own_directory();
    std::vector<fs::path> candidates = {
        directory / ".." / "share" / "sfx" / "stubs" / shipped->name / info->file,  // installed
        directory / "stubs" / shipped->name / info->file,  // the flat Windows ZIP
    };
    // The native stub is a program of this machine: installed under lib/,
    // as Debian wants of what is not the same on every architecture.
    if (target == "native")
        candidates.insert(candidates.begin(),
                          {directory / info->file,
                           directory / ".." / "lib" / "sfx" / "stubs" / info->name / info->file});
    // Set when sfxpack was configured for development (tools/CMakeLists.txt).
    const std::string built_stubs = SFX_STUB_SEARCH_DIR;
    if (!built_stubs.empty())
        candidates.push_back(utf8_path(built_stubs) / shipped->preset / "bin" / info->file);
    std::string looked_at;
    for (const fs::path& candidate : candidates) {
        const std::string shown_path = candidate.lexically_normal().u8string();
        if (is_file(candidate)) {
            path = shown_path;
            return true;
        }
        looked_at += (looked_at.empty() ? "" : ", ") + shown_path;
    }
    // A release copy has no build tree to build in: it lost its stubs by
    // being moved away from them.
    const std::string remedy =
        built_stubs.empty() ? std::string("keep sfxpack beside its `stubs` folder, as the release "
                                          "unpacks it")
                            : "build it with `cmake --preset " + std::string(shipped->preset) +
                                  " && cmake --build --preset " + shipped->preset + "`";
    error = std::string(info->name) + ": no stub found (looked at " + looked_at + "): " + remedy +
            ", or give --stub STUB";
    return false;
}

bool check_stub_image(const std::string& path, const std::string& target, stub_facts& facts,
                      std::string& error) {
    // Refuse what is not a regular file before opening it: opening a FIFO
    // waits for a writer, and a device never ends.
    if (!check_regular_file(path, "cannot open the stub image", "not a stub", error)) return false;
    std::string reason;
    int64_t size = 0;
    FILE* file = open_regular_file(path, size, reason);
    if (file == nullptr) {
        error = path + ": cannot open the stub image: " + reason;
        return false;
    }
    if (size > MAX_STUB_IMAGE_SIZE) {
        fclose(file);
        error = path + ": not a stub: " + std::to_string(size) + " bytes, more than a stub's " +
                std::to_string(MAX_STUB_IMAGE_SIZE >> 20) + " MiB";
        return false;
    }
    // One more byte than the size said, to see a file that grew meanwhile
    // without reading past the bound.
    std::vector<char> bytes(static_cast<size_t>(size) + 1);
    const size_t got = fread(bytes.data(), 1, bytes.size(), file);
    const bool failed = ferror(file) != 0;
    fclose(file);
    if (failed || got > static_cast<size_t>(size)) {
        error = path + ": cannot read the stub image: " +
                (failed ? std::string(strerror(errno)) : "it changed size while being read");
        return false;
    }
    bytes.resize(got);
    facts.kind =
        identify_program(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    if (facts.kind.format == program_format::other) {
        error = path + ": not a stub: not a program image (no PE or ELF header)";
        return false;
    }
    // Each half with its own NUL, as the stub keeps them so that its image
    // never holds the whole marker.
    const std::string vendor(sfx::marker_vendor, sizeof sfx::marker_vendor);
    const std::string suffix(sfx::marker_suffix, sizeof sfx::marker_suffix);
    if (!contains(bytes, vendor) || !contains(bytes, suffix)) {
        error = path + ": not a stub: a program that does not search for the table marker";
        return false;
    }
    if (!target.empty()) {
        const target_info* info = find_target(target);
        if (info == nullptr || !runs(*info, facts.kind)) {
            error =
                path + ": wrong stub for --target " + target + ": it is " + describe(facts.kind);
            return false;
        }
        facts.target = target;
    } else {
        facts.target = describe(facts.kind);
        for (const target_info& known : TARGETS)
            if (runs(known, facts.kind)) {
                facts.target = known.name;
                break;
            }
    }
    facts.branded = facts.kind.format == program_format::pe &&
                    !contains(bytes, utf16(DEFAULT_STUB_RESOURCE_KEY));
    facts.image = std::move(bytes);
    return true;
}

}  // namespace sfx::pack
