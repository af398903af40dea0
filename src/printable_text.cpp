// Escaping names and paths for the terminal, one character at a time.
#include "src/printable_text.h"

#include <cstdio>
#include <cstring>

#include "src/platform/platform.h"

namespace sfx {
namespace {

// The length of the UTF-8 form of `code`.
size_t utf8_length(unsigned long code) {
    return code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
}

// Writes the UTF-8 form of `code` into `out` (room for utf8_length(code)).
void put_utf8(unsigned long code, char* out) {
    const size_t length = utf8_length(code);
    if (length == 1) {
        out[0] = static_cast<char>(code);
        return;
    }
    static const unsigned char lead[] = {0, 0, 0xC0, 0xE0, 0xF0};
    for (size_t i = length - 1; i > 0; --i, code >>= 6)
        out[i] = static_cast<char>(0x80 | (code & 0x3F));
    out[0] = static_cast<char>(lead[length] | code);
}

// True for the characters a terminal acts on instead of showing: C0, DEL
// and C1.
bool is_control(unsigned long code) {
    return code < 0x20 || (code >= 0x7F && code < 0xA0);
}

// One character of the text as it is shown: `taken` bytes of the text become
// `shown` bytes of output, the UTF-8 of `code`, or \xNN for one byte when
// `escaped`.
struct shown_unit {
    size_t taken;
    size_t shown;
    unsigned long code;
    bool escaped;
};

shown_unit unit_at(const unsigned char* c, character_reader read) {
    unsigned long code = 0;
    const size_t taken = read(c, code);
    if (taken == 0 || is_control(code)) return {1, 4, *c, true};
    return {taken, utf8_length(code), code, false};
}

// Appends the unit at `c` to `out` at `used`.
void put_unit(const unsigned char* c, shown_unit unit, char* out, size_t& used) {
    if (unit.escaped)
        snprintf(out + used, 5, "\\x%02X", *c);
    else
        put_utf8(unit.code, out + used);
    used += unit.shown;
}

constexpr char ELISION[] = "...";
constexpr size_t ELISION_LENGTH = sizeof ELISION - 1;

}  // namespace

size_t read_utf8_sequence(const unsigned char* c, unsigned long& code) {
    size_t length = 0;
    if (c[0] < 0x80) {
        code = c[0];
        return 1;
    } else if (c[0] >= 0xC2 && c[0] <= 0xDF) {
        length = 2;
        code = c[0] & 0x1Fu;
    } else if (c[0] >= 0xE0 && c[0] <= 0xEF) {
        length = 3;
        code = c[0] & 0x0Fu;
    } else if (c[0] >= 0xF0 && c[0] <= 0xF4) {
        length = 4;
        code = c[0] & 0x07u;
    } else {
        return 0;
    }
    for (size_t i = 1; i < length; ++i) {
        if ((c[i] & 0xC0) != 0x80) return 0;  // the NUL ends a sequence too
        code = code << 6 | (c[i] & 0x3Fu);
    }
    static const unsigned long smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

size_t read_utf8_character(const unsigned char* c, unsigned long& code) {
    const size_t length = read_utf8_sequence(c, code);
    return length == 0 || is_control(code) ? 0 : length;
}

const char* printable_text_read(const char* text, char* out, size_t size, character_reader read) {
    if (size == 0) return out;
    const auto* begin = reinterpret_cast<const unsigned char*>(text);
    const size_t length = strlen(text);
    size_t whole = 0;
    for (size_t at = 0; at < length;) {
        shown_unit unit = unit_at(begin + at, read);
        whole += unit.shown;
        at += unit.taken;
    }
    size_t used = 0;
    if (whole < size) {
        for (size_t at = 0; at < length;) {
            shown_unit unit = unit_at(begin + at, read);
            put_unit(begin + at, unit, out, used);
            at += unit.taken;
        }
        out[used] = '\0';
        return out;
    }
    // Too long: as much of the start as half the room holds, "...", then the
    // longest end of the text that fits the rest.
    const size_t room = size - 1 > ELISION_LENGTH ? size - 1 - ELISION_LENGTH : 0;
    size_t head_end = 0;
    for (size_t at = 0; at < length;) {
        shown_unit unit = unit_at(begin + at, read);
        if (used + unit.shown > room / 2) break;
        put_unit(begin + at, unit, out, used);
        at += unit.taken;
        head_end = at;
    }
    const size_t tail_room = room - used;
    if (used + ELISION_LENGTH < size) {
        memcpy(out + used, ELISION, ELISION_LENGTH);
        used += ELISION_LENGTH;
    }
    // The tail starts at the first unit boundary after head_end from which
    // the rest fits.
    size_t tail_start = head_end;
    size_t tail_shown = whole;
    for (size_t at = 0; at < head_end;) {
        shown_unit unit = unit_at(begin + at, read);
        tail_shown -= unit.shown;
        at += unit.taken;
    }
    while (tail_start < length && tail_shown > tail_room) {
        shown_unit unit = unit_at(begin + tail_start, read);
        tail_shown -= unit.shown;
        tail_start += unit.taken;
    }
    for (size_t at = tail_start; at < length;) {
        shown_unit unit = unit_at(begin + at, read);
        put_unit(begin + at, unit, out, used);
        at += unit.taken;
    }
    out[used] = '\0';
    return out;
}

const char* printable_text(const char* text, char* out, size_t size) {
    return printable_text_read(text, out, size, read_utf8_character);
}

const char* printable_name(const char* name, char* out, size_t size) {
    // Names the system reads as UTF-8 show as any text does.
    if (name_code_page() == 0) return printable_text(name, out, size);
    return printable_text_read(name, out, size, read_name_page_character);
}

}  // namespace sfx
