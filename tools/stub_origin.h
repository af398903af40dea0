// Whether a package starts with one of the stubs sfxpack ships, byte for
// byte: `verify` reports it, so that damage to the stub's code, which no
// checksum covers, does not pass unnoticed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sfx::pack {

enum class stub_origin {
    shipped,        // byte for byte the stub of `target` that this sfxpack ships
    damaged,        // marked as this version's shipped stub, but its bytes differ: a problem
    other_version,  // marked as the shipped stub of another version: not compared
    not_compared,   // marked as this version's shipped stub, but no shipped copy is here
    other,          // a branded stub or another program: not ours to judge
};

struct stub_judgement {
    stub_origin origin = stub_origin::other;
    std::string target;              // the target its machine makes; empty when none
    std::string version;             // the version its mark names; empty without one
    int64_t first_difference = -1;   // damaged: the first byte that differs
};

// The version a Windows stub's version information names under the key
// DEFAULT_STUB_RESOURCE_KEY (the mark of the stubs sfxpack ships); empty when
// `image` carries no such key.
std::string marked_stub_version(const std::vector<char>& image);

// Judges `image`, a package's bytes before its table marker (the stub and the
// fill after it, which is not compared), against `shipped`, the stub of `target` that sfxpack
// ships, as this sfxpack of version `own_version` would. `shipped` is null
// when no shipped stub of the image's kind is at hand.
stub_judgement judge_stub_image(const std::vector<char>& image, const std::vector<char>* shipped,
                                const std::string& target, const std::string& own_version);

// Reads the first `marker_offset` bytes of the package at `path` and judges
// them against the shipped stub of the same kind, found as `create` finds
// its stubs. An image too large for a stub, or unreadable, is `other`.
stub_judgement judge_package_stub(const char* path, int64_t marker_offset);

// How `verify` words a judgement: "the windows-i686 stub sfxpack ships", ...
std::string describe(const stub_judgement& judgement);

// The judgement's name in JSON: "shipped", "damaged", "other_version",
// "not_compared", "other".
const char* origin_name(stub_origin origin);

}  // namespace sfx::pack
