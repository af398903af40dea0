// How verify tells the stubs sfxpack ships from branded, older and damaged
// ones: the mark in a Windows stub's version information, then the bytes.
#include "tools/stub_origin.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/named_case.h"
#include "tests/support/package_bytes.h"

namespace {

using sfx::test::operator<<;
using sfx::pack::stub_origin;

std::string utf16(const std::string& text) {
    std::string wide;
    for (char c : text)
        wide += std::string(1, c) + '\0';
    return wide;
}

// A 32-bit Windows stub whose version information, at offset 1024, marks it
// as the stub of `version` ("" for no mark: a branded stub), the key padded
// to four bytes as resources are.
std::string windows_stub(const std::string& version) {
    std::string image = sfx::test::stub_like_image(4096);
    if (!version.empty())
        image.replace(1024, 0,
                      utf16("SfxDefaultStub") + std::string(2 + 2, '\0') + utf16(version) +
                          std::string(2, '\0'));
    return image.substr(0, 4096);
}

std::string elf_stub() {
    std::string image(3000, '\x11');
    image.replace(0, 6, "\x7F" "ELF\x02\x01");
    return image;
}

std::vector<char> bytes(const std::string& text) {
    return std::vector<char>(text.begin(), text.end());
}

struct origin_case {
    const char* what;
    std::string image;    // the package's bytes before the marker
    std::string shipped;  // the shipped stub; empty: none at hand
    stub_origin origin;
    int64_t first_difference;
};

std::string flipped(std::string image, size_t at) {
    image[at] = static_cast<char>(image[at] ^ 0x40);
    return image;
}

const std::string SHIPPED = windows_stub("1.0.0");
const std::string FILL(4096, '\0');

// Where a whole PE32 header stands in SIGNABLE, and in it the two fields
// that signing writes: the CheckSum and the security directory entry.
constexpr size_t PE_AT = 0x80;
constexpr size_t CHECKSUM_AT = PE_AT + 24 + 64;
constexpr size_t SECURITY_AT = PE_AT + 24 + 92 + 4 + 4 * 8;

// SHIPPED with a whole PE32 header of 16 directories, as a signing tool
// finds it.
std::string signable_stub() {
    std::string image = SHIPPED;
    image[0x3C] = static_cast<char>(PE_AT);
    image.replace(PE_AT, 6, std::string("PE\0\0\x4C\x01", 6));
    image.replace(PE_AT + 24, 2, std::string("\x0B\x01", 2));  // PE32
    image[PE_AT + 24 + 92] = 16;
    return image;
}

// `image` as signing leaves it: a CheckSum and a certificate table named.
std::string signed_stub(std::string image) {
    image.replace(CHECKSUM_AT, 4, "\x12\x34\x56\x78");
    image.replace(SECURITY_AT, 8, std::string("\x00\x90\x01\x00\x10\x02\x00\x00", 8));
    return image;
}

const std::string SIGNABLE = signable_stub();

class StubOrigin : public testing::TestWithParam<origin_case> {};

TEST_P(StubOrigin, IsJudgedByItsMarkAndItsBytes) {
    const origin_case& c = GetParam();
    const std::vector<char> shipped = bytes(c.shipped);
    const sfx::pack::stub_judgement judged = sfx::pack::judge_stub_image(
        bytes(c.image), c.shipped.empty() ? nullptr : &shipped, "windows-i686", "1.0.0");
    EXPECT_EQ(judged.origin, c.origin) << describe(judged);
    EXPECT_EQ(judged.first_difference, c.first_difference);
}

INSTANTIATE_TEST_SUITE_P(
    EachKind, StubOrigin,
    testing::Values(
        origin_case{"shipped_with_its_fill", SHIPPED + FILL, SHIPPED, stub_origin::shipped, -1},
        origin_case{"shipped_without_fill", SHIPPED, SHIPPED, stub_origin::shipped, -1},
        origin_case{"a_flipped_byte_in_the_code", flipped(SHIPPED, 3000) + FILL, SHIPPED,
                    stub_origin::damaged, 3000},
        // The fill is no part of the stub: nothing reads it.
        origin_case{"a_byte_in_the_fill", SHIPPED + "\x01" + FILL, SHIPPED, stub_origin::shipped,
                    -1},
        origin_case{"cut_short", SHIPPED.substr(0, 2000), SHIPPED, stub_origin::damaged, 2000},
        // Signing after packing writes two header fields: the stub is still
        // the one shipped, but a byte just past them is not.
        origin_case{"signed_after_packing", signed_stub(SIGNABLE) + FILL, SIGNABLE,
                    stub_origin::shipped, -1},
        origin_case{"a_flipped_byte_past_the_security_entry",
                    flipped(signed_stub(SIGNABLE), SECURITY_AT + 8) + FILL, SIGNABLE,
                    stub_origin::damaged, static_cast<int64_t>(SECURITY_AT + 8)},
        origin_case{"branded_no_mark", windows_stub("") + FILL, SHIPPED, stub_origin::other, -1},
        origin_case{"another_version", windows_stub("0.9.1") + FILL, SHIPPED,
                    stub_origin::other_version, -1},
        origin_case{"marked_but_nothing_to_compare", SHIPPED + FILL, "", stub_origin::not_compared,
                    -1},
        // A native stub carries no mark: only its bytes tell.
        origin_case{"native_shipped", elf_stub() + FILL, elf_stub(), stub_origin::shipped, -1},
        origin_case{"native_differs", flipped(elf_stub(), 100), elf_stub(), stub_origin::other,
                    -1},
        origin_case{"not_a_program", std::string(5000, 'x'), "", stub_origin::other, -1}),
    sfx::test::named_by_what());

TEST(StubOrigin, ReadsTheVersionItsMarkNames) {
    EXPECT_EQ(sfx::pack::marked_stub_version(bytes(windows_stub("1.0.0"))), "1.0.0");
    EXPECT_EQ(sfx::pack::marked_stub_version(bytes(windows_stub(""))), "");
    // The key as ASCII text is not the resource's UTF-16 key.
    EXPECT_EQ(sfx::pack::marked_stub_version(bytes("SfxDefaultStub 1.0.0")), "");
}

}  // namespace
