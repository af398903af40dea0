// Names and paths from a package or a command line, made safe to show on a
// terminal.
#pragma once

#include <cstddef>

#include "src/layout.h"

namespace sfx {

// Room that printable_text needs to show a text of `length` bytes whole, its
// NUL included: each byte may become four.
constexpr size_t printable_size(size_t length) {
    return 4 * length + 1;
}

// Writes `text` into `out` (room for `size` bytes, at least 8) so that it can
// carry no control sequence to a terminal: printable ASCII and well-formed
// UTF-8 sequences of characters from U+00A0 on stay as they are; every other
// byte (C0 controls, DEL, the C1 controls whether raw or UTF-8-encoded, and
// any byte that is not part of well-formed UTF-8) becomes \xNN. When the
// result would not fit, the middle of the text gives way to "..." so that
// both its ends still show. Returns `out`.
const char* printable_text(const char* text, char* out, size_t size);

// The well-formed UTF-8 sequence at `c`: returns its length (1 to 4) and
// leaves its code point in `code`, or returns 0 for a stray continuation
// byte, a sequence cut short (the NUL ends one too), an overlong form, a
// surrogate or a value past U+10FFFF. The one rule of what UTF-8 is, for the
// terminal and for sfxpack's JSON alike.
size_t read_utf8_sequence(const unsigned char* c, unsigned long& code);

// Reads the character at `c` of a text: returns how many bytes it takes and
// leaves its Unicode code point in `code`, or returns 0 when the bytes there
// are no character of the text's encoding (the NUL ends every text).
using character_reader = size_t (*)(const unsigned char* c, unsigned long& code);

// The reader of printable ASCII and of well-formed UTF-8 sequences of
// characters from U+00A0 on; every other byte is no character to it.
size_t read_utf8_character(const unsigned char* c, unsigned long& code);

// printable_text for a text that `read` reads: every character that is not a
// control (C0, DEL, C1) shows as its UTF-8; a byte that `read` takes for no
// character, or that starts a control, becomes \xNN.
const char* printable_text_read(const char* text, char* out, size_t size, character_reader read);

// An entry name as it is shown, in UTF-8, like printable_text. Natively a
// name is UTF-8 text, shown by printable_text's rule. On Windows it is text
// in the ANSI code page (name_code_page, platform.h): a letter of that
// code page shows as itself ("caf\xE9.txt" in code page 1252 as
// "café.txt"), a control of that code page escaped.
const char* printable_name(const char* name, char* out, size_t size);

// Room for a path in a message, its NUL included: paths of a few hundred
// characters show whole, a longer one loses its middle, and the message
// around it keeps its end.
constexpr size_t SHOWN_PATH_ROOM = 400;

// A text made printable (by `Show`, printable_text or printable_name) into
// `Room` bytes of storage of its own, for one message.
template <size_t Room, const char* (*Show)(const char*, char*, size_t) = printable_text>
class shown_text {
public:
    explicit shown_text(const char* text) { Show(text, text_, sizeof text_); }
    const char* c_str() const { return text_; }

private:
    char text_[Room];
};

// A path or other text of any length, as shown in a message.
using shown_path = shown_text<SHOWN_PATH_ROOM>;
// An entry name, shown whole: a character of the ANSI code page takes up to
// three bytes of UTF-8, an escaped byte four.
using shown_name = shown_text<printable_size(MAX_NAME_LENGTH), printable_name>;

}  // namespace sfx
