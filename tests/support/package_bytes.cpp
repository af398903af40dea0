/*
 * Builds the raw bytes that tests feed to the packer and stub. It lays stub-like and foreign
 * program headers into zero-filled strings, and writes and reads 32-bit and 16-bit little-endian
 * fields one byte at a time. Every writer goes through le32, so one encoding serves all fields.
 */
#include "tests/support/package_bytes.h"

#include "src/layout.h"

namespace sfx::test {

std::string table_marker() {
    return std::string(sfx::marker_vendor) + sfx::marker_suffix;
}

// Writes at fixed offsets with std::string::replace, which throws std::out_of_range for an offset
// past `size`. The PE bytes at 2 to 7 end just where the vendor half starts at 8. The suffix
// follows four zero bytes after the vendor's NUL.
std::string stub_like_image(size_t size) {
    std::string image(size, '\0');
    image.replace(0, 2, "MZ");
    const std::string vendor = std::string(sfx::marker_vendor) + '\0';
    const std::string suffix = std::string(sfx::marker_suffix) + '\0';
    image.replace(8, vendor.size(), vendor);
    image.replace(8 + vendor.size() + 4, suffix.size(), suffix);
    // A PE signature for i386 in the bytes the MZ header leaves free, and
    // e_lfanew pointing at it: a 32-bit Windows stub to the packer.
    image.replace(2, 6, std::string("PE\0\0\x4C\x01", 6));
    image[0x3C] = 2;
    return image;
}

std::string pe_program(uint16_t machine, size_t size) {
    std::string image(size, '\0');
    image.replace(0, 2, "MZ");
    image.replace(0x40, 4, std::string("PE\0\0", 4));
    image[0x3C] = 0x40;
    image[0x44] = static_cast<char>(machine & 0xFF);
    image[0x45] = static_cast<char>(machine >> 8);
    return image;
}

std::string elf_program(uint16_t machine, size_t size) {
    std::string image(size, '\0');
    image.replace(0, 4, std::string("\x7F") + "ELF");
    image[4] = 2;  // 64-bit
    image[5] = 1;  // little-endian
    image[18] = static_cast<char>(machine & 0xFF);
    image[19] = static_cast<char>(machine >> 8);
    return image;
}

// The cast to uint32_t keeps the two's-complement bits, so -2 comes out as FE FF FF FF.
std::string le32(int32_t value) {
    const auto bits = static_cast<uint32_t>(value);
    std::string field;
    for (int shift = 0; shift < 32; shift += 8)
        field += static_cast<char>((bits >> shift) & 0xFF);
    return field;
}

void append_le32(std::string& bytes, int32_t value) {
    bytes += le32(value);
}

void put_le32(std::string& bytes, size_t at, uint32_t value) {
    bytes.replace(at, 4, le32(static_cast<int32_t>(value)));
}

// Keeps the first two bytes of le32, so 0x12345 is stored as 45 23 and the 1 is dropped.
void put_le16(std::string& bytes, size_t at, uint32_t value) {
    bytes.replace(at, 2, le32(static_cast<int32_t>(value)).substr(0, 2));
}

// Each char passes through unsigned char before it is widened, so a byte such as 0xFF does not
// sign-extend into the higher bytes.
int32_t le32_at(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i)
        value |= uint32_t{static_cast<unsigned char>(bytes[at + i])} << (8 * i);
    return static_cast<int32_t>(value);
}

}  // namespace sfx::test
