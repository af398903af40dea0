// Which stub image a package starts with: the stubs built or installed with
// sfxpack, by target name, or an image the user names, checked to be a stub
// that suits its target.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/program_image.h"

namespace sfx::pack {

// The target `create` uses when none is named: the 32-bit Windows stub, the
// program that is shipped.
constexpr const char DEFAULT_TARGET[] = "windows-i686";
// Every target, as messages list them.
constexpr const char KNOWN_TARGETS[] = "windows-i686, windows-x86_64 or native";

// No stub comes near this; the bound keeps a wrong --stub from being read
// into memory whole.
constexpr int64_t MAX_STUB_IMAGE_SIZE = int64_t{64} << 20;

// The string name our own version resource carries (in UTF-16, as resources
// store strings) and a branded stub's own resource script does not.
constexpr const char DEFAULT_STUB_RESOURCE_KEY[] = "SfxDefaultStub";

// True for windows-i686, windows-x86_64 and native.
bool is_known_target(const std::string& target);

// Finds the stub image of `target` (one of KNOWN_TARGETS) that was installed
// with sfxpack (PREFIX/share/sfx/stubs/TARGET/, PREFIX/lib/sfx/stubs/native/
// for the native stub, or stubs/TARGET/ beside sfxpack.exe), or, for the
// native target, the stub beside sfxpack, or one
// built for development (SFX_STUB_SEARCH_DIR/PRESET/bin/, where that folder
// was given at configure time). On Windows the native target is the Windows
// target of sfxpack's own machine, looked up under that target's name.
// False with "WHAT: problem: reason" in `error`, naming every path looked at
// and what to do: in a development build how to build the stub, in a
// release copy to keep sfxpack beside its stubs.
bool locate_stub(const std::string& target, std::string& path, std::string& error);

// What check_stub_image found out about a stub image.
struct stub_facts {
    program_kind kind;     // its format and machine
    std::string target;    // the target it suits: the one given, or the one its machine makes
    bool branded = false;  // a Windows stub without our default version resource
    std::vector<char> image;  // the whole image, as read
};

// Checks the file at `path` is a stub: a regular file (found so before a
// byte is read, so a device or FIFO is never read), at most
// MAX_STUB_IMAGE_SIZE bytes, a PE or ELF program image, carrying both halves
// of the table marker as separate strings as every stub does, and, when
// `target` is not empty, a program of that target's format and machine.
// False with "WHAT: problem: reason" in `error`.
bool check_stub_image(const std::string& path, const std::string& target, stub_facts& facts,
                      std::string& error);

}  // namespace sfx::pack
