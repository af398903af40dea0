// Telling the stubs sfxpack ships from branded, older or damaged ones.
#include "tools/stub_origin.h"

#include <algorithm>
#include <cstdio>

#include "src/pe_header.h"
#include "tools/program_image.h"
#include "tools/stub_image.h"

namespace sfx::pack {
namespace {

const char* const TARGET_NAMES[] = {"windows-i686", "windows-x86_64", "native"};

bool same_kind(const program_kind& a, const program_kind& b) {
    return a.format == b.format && a.machine == b.machine;
}

program_kind kind_of(const std::vector<char>& image) {
    return identify_program(reinterpret_cast<const unsigned char*>(image.data()), image.size());
}

// The shipped stub of `kind`'s target, read whole, and that target's name.
bool find_shipped(const program_kind& kind, std::vector<char>& bytes, std::string& target) {
    for (const char* name : TARGET_NAMES) {
        std::string path, error;
        stub_facts facts;
        if (locate_stub(name, path, error) && check_stub_image(path, name, facts, error) &&
            same_kind(facts.kind, kind)) {
            bytes = std::move(facts.image);
            target = name;
            return true;
        }
    }
    return false;
}

// `image` with the fields that signing a Windows program writes into its PE
// header (the CheckSum and the security directory entry) zeroed, so that a
// package signed after packing still shows its stub as shipped; other
// images unchanged.
std::vector<char> unsigned_view(std::vector<char> image) {
    auto* bytes = reinterpret_cast<unsigned char*>(image.data());
    uint32_t pe = 0;
    size_t checksum = 0, security = 0;
    if (find_new_header(bytes, image.size(), pe) && pe < image.size() &&
        find_signing_fields(bytes + pe, image.size() - pe, checksum, security)) {
        std::fill_n(image.begin() + static_cast<long>(pe + checksum), 4, '\0');
        std::fill_n(image.begin() + static_cast<long>(pe + security), DIRECTORY_ENTRY_SIZE, '\0');
    }
    return image;
}

// The target a kind of program makes, by the Windows machines alone (the
// native stub's is found with the stub itself).
std::string windows_target(const program_kind& kind) {
    if (kind.format != program_format::pe) return "";
    if (kind.machine == PE_MACHINE_I386) return "windows-i686";
    if (kind.machine == PE_MACHINE_AMD64) return "windows-x86_64";
    return "";
}

}  // namespace

std::string marked_stub_version(const std::vector<char>& image) {
    std::string key;
    for (const char* c = DEFAULT_STUB_RESOURCE_KEY; *c; ++c)
        key += std::string(1, *c) + '\0';
    key += std::string(2, '\0');  // the key's terminator
    auto at = std::search(image.begin(), image.end(), key.begin(), key.end());
    if (at == image.end()) return "";
    // The value follows, aligned to four bytes from the resource's start:
    // skip the zero padding, then read UTF-16 characters up to the NUL.
    size_t position = static_cast<size_t>(at - image.begin()) + key.size();
    while (position + 1 < image.size() && image[position] == 0 && image[position + 1] == 0)
        position += 2;
    std::string version;
    for (; position + 1 < image.size() && image[position] != 0; position += 2) {
        if (image[position + 1] != 0 || version.size() == 32) return "?";  // not a version
        version += image[position];
    }
    return version;
}

stub_judgement judge_stub_image(const std::vector<char>& image, const std::vector<char>* shipped,
                                const std::string& target, const std::string& own_version) {
    stub_judgement judgement;
    const program_kind kind = kind_of(image);
    judgement.target = shipped != nullptr ? target : windows_target(kind);
    judgement.version = marked_stub_version(image);
    const bool marked = !judgement.version.empty();
    // A Windows stub without the mark is a branded one; a native stub has no
    // resources to carry the mark, so only its bytes can tell.
    if (kind.format == program_format::pe && !marked) return judgement;
    if (marked && judgement.version != own_version) {
        judgement.origin = stub_origin::other_version;
        return judgement;
    }
    if (shipped == nullptr) {
        if (marked) judgement.origin = stub_origin::not_compared;
        return judgement;
    }
    // The stub's own bytes; the fill after it up to the marker is nobody's
    // code (no reader looks at it), so what it holds does not matter here.
    // Nor do the header fields a signature changes.
    const std::vector<char> compared = unsigned_view(image);
    const std::vector<char> reference = unsigned_view(*shipped);
    const size_t common = std::min(compared.size(), reference.size());
    const auto differ = std::mismatch(
        compared.begin(), compared.begin() + static_cast<long>(common), reference.begin());
    const auto first = static_cast<size_t>(differ.first - compared.begin());
    if (first == reference.size()) {
        judgement.origin = stub_origin::shipped;
        return judgement;
    }
    if (marked) {
        judgement.origin = stub_origin::damaged;
        judgement.first_difference = static_cast<int64_t>(first);
    }
    return judgement;
}

stub_judgement judge_package_stub(const char* path, int64_t marker_offset) {
    // The fill after a stub is less than a block.
    if (marker_offset <= 0 || marker_offset > MAX_STUB_IMAGE_SIZE + 4096) return {};
    std::vector<char> image(static_cast<size_t>(marker_offset));
    FILE* package = fopen(path, "rb");
    if (package == nullptr) return {};
    const bool read = fread(image.data(), 1, image.size(), package) == image.size();
    fclose(package);
    if (!read) return {};
    std::vector<char> shipped;
    std::string target;
    const bool found = find_shipped(kind_of(image), shipped, target);
    return judge_stub_image(image, found ? &shipped : nullptr, target, SFX_VERSION);
}

std::string describe(const stub_judgement& judgement) {
    const std::string target = judgement.target.empty() ? "" : judgement.target + " ";
    switch (judgement.origin) {
        case stub_origin::shipped:
            return "the " + target + "stub sfxpack ships";
        case stub_origin::damaged:
            return "a damaged copy of the " + target + "stub sfxpack ships (it differs from byte " +
                   std::to_string(judgement.first_difference) + " on)";
        case stub_origin::other_version:
            return "the " + target + "stub of sfx " + judgement.version + ", not this sfxpack's " +
                   SFX_VERSION + " (not compared)";
        case stub_origin::not_compared:
            return "marked as the " + target +
                   "stub sfxpack ships, with no shipped copy here to compare";
        case stub_origin::other:
            break;
    }
    return "not one sfxpack ships (a branded or other stub)";
}

const char* origin_name(stub_origin origin) {
    switch (origin) {
        case stub_origin::shipped:
            return "shipped";
        case stub_origin::damaged:
            return "damaged";
        case stub_origin::other_version:
            return "other_version";
        case stub_origin::not_compared:
            return "not_compared";
        case stub_origin::other:
            break;
    }
    return "other";
}

}  // namespace sfx::pack
