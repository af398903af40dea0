// JSON text for sfxpack's reports.
#include "tools/json_text.h"

#include <cstdio>

#include "src/printable_text.h"

namespace sfx::pack {

std::string json_string(const char* text) {
    std::string quoted = "\"";
    const unsigned char* c = reinterpret_cast<const unsigned char*>(text);
    while (*c) {
        char escape[8];
        unsigned long code = 0;
        // A length of 0 marks bytes that do not form a valid UTF-8 sequence; `code` is not used
        // here.
        const size_t length = sfx::read_utf8_sequence(c, code);
        // Only the one bad byte is consumed, so the bytes after it get their own check. Byte 0xFF
        // becomes the JSON text \\xFF, five characters that fit the eight-byte buffer with its
        // terminator.
        if (length == 0 || *c == '\\') {
            snprintf(escape, sizeof escape, "\\\\x%02X", *c);
            quoted += escape;
            ++c;
        } else if (*c < 0x20 || *c == 0x7F) {
            snprintf(escape, sizeof escape, "\\u%04x", *c);
            quoted += escape;
            ++c;
        } else if (*c == '"') {
            quoted += "\\\"";
            ++c;
        } else {
            // A valid multi-byte sequence is copied whole and skipped as a unit.
            quoted.append(reinterpret_cast<const char*>(c), length);
            c += length;
        }
    }
    return quoted + "\"";
}

std::string json_array(const std::vector<std::string>& texts) {
    std::string array = "[";
    for (size_t i = 0; i < texts.size(); ++i)
        array += (i == 0 ? "" : ", ") + json_string(texts[i].c_str());
    return array + "]";
}

std::string json_number(int64_t value) {
    // For example, -1 gives null and 0 gives 0.
    return value < 0 ? "null" : std::to_string(value);
}

std::string hex(uint64_t value) {
    char digits[17];
    // The buffer holds sixteen digits and the terminator, zero-padded, so 255 gives
    // 00000000000000ff.
    snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(value));
    return digits;
}

}  // namespace sfx::pack
