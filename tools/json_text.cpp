// JSON text for sfxpack's reports.
#include "tools/json_text.h"

#include <cstdio>

namespace sfx::pack {
namespace {

// The length of the valid UTF-8 sequence at `c` (1 to 4), or 0 when the
// bytes there are not one: a stray continuation byte, a sequence cut short,
// an overlong form, a surrogate or a value past U+10FFFF.
size_t utf8_sequence_length(const unsigned char* c) {
    if (c[0] < 0x80) return 1;
    auto continuation = [](unsigned char byte) { return (byte & 0xC0) == 0x80; };
    if (c[0] >= 0xC2 && c[0] <= 0xDF) return continuation(c[1]) ? 2 : 0;
    if (c[0] >= 0xE0 && c[0] <= 0xEF) {
        const unsigned char low = c[0] == 0xE0 ? 0xA0 : 0x80;   // no overlong form
        const unsigned char high = c[0] == 0xED ? 0x9F : 0xBF;  // no surrogate
        return c[1] >= low && c[1] <= high && continuation(c[2]) ? 3 : 0;
    }
    if (c[0] >= 0xF0 && c[0] <= 0xF4) {
        const unsigned char low = c[0] == 0xF0 ? 0x90 : 0x80;
        const unsigned char high = c[0] == 0xF4 ? 0x8F : 0xBF;  // up to U+10FFFF
        return c[1] >= low && c[1] <= high && continuation(c[2]) && continuation(c[3]) ? 4 : 0;
    }
    return 0;
}

}  // namespace

std::string json_string(const char* text) {
    std::string quoted = "\"";
    const unsigned char* c = reinterpret_cast<const unsigned char*>(text);
    while (*c) {
        char escape[8];
        const size_t length = utf8_sequence_length(c);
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
    return value < 0 ? "null" : std::to_string(value);
}

std::string hex(uint64_t value) {
    char digits[17];
    snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(value));
    return digits;
}

}  // namespace sfx::pack
