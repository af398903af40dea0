// The pieces of sfxpack's JSON documents: strings that keep every byte of a
// name, numbers that may be unknown, and checksums as hexadecimal text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sfx::pack {

// The version of the JSON documents' layout, raised on any incompatible change.
// 2: valid UTF-8 shown as itself and a backslash escaped like any other byte;
// null, never -1, for a value verify could not read.
constexpr int JSON_FORMAT = 2;

// A name or path as a JSON string, by one rule that can be undone: a valid
// UTF-8 sequence stands as itself (control characters as JSON's \u escapes),
// and every other byte, and the backslash itself, as the four characters
// \xNN (in JSON text "\\xNN"). Every backslash in the decoded string thus
// starts such an escape, and no two byte strings give the same JSON string.
// (A name's bytes mean characters of the ANSI code page that runs the
// package, which only the reader can know.)
std::string json_string(const char* text);

// The JSON array of `texts`, each as json_string gives it.
std::string json_array(const std::vector<std::string>& texts);

// `value` as JSON, or null when it is unknown (negative).
std::string json_number(int64_t value);

// A checksum as sixteen lower-case hexadecimal digits.
std::string hex(uint64_t value);

}  // namespace sfx::pack
