// Names and paths made safe for a terminal: what stays, what becomes \xNN,
// and how a text too long for its room loses its middle; and the one rule of
// well-formed UTF-8 that the terminal and sfxpack's JSON share.
#include "src/printable_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/named_case.h"

namespace {

// One row of the table: the case goes through printable() and must come out byte for byte as
// `shown`.
struct printable_case {
    const char* what;
    std::string text;
    size_t room;  // bytes of output storage, the NUL included
    std::string shown;
    // Reads the text's characters; printable_text itself when null.
    sfx::character_reader read = nullptr;
};

using sfx::test::operator<<;

// The buffer has exactly `room` bytes, so the function under test gets no more space than the case
// allows. With a reader it goes through printable_text_read, otherwise through printable_text.
std::string printable(const printable_case& c) {
    std::vector<char> out(c.room);
    return c.read ? sfx::printable_text_read(c.text.c_str(), out.data(), out.size(), c.read)
                  : sfx::printable_text(c.text.c_str(), out.data(), out.size());
}

class PrintableText : public testing::TestWithParam<printable_case> {};

// Besides the exact text, the output must be shorter than `room`, since the terminating NUL takes
// one byte. At room 8, at most 7 bytes can show.
TEST_P(PrintableText, ShowsOnlyWhatCannotSteerATerminal) {
    const printable_case& c = GetParam();
    const std::string shown = printable(c);
    EXPECT_EQ(shown, c.shown);
    EXPECT_LT(shown.size(), c.room);
}

// Room enough for every text of this table to show whole.
constexpr size_t WHOLE = 64;

// Every case here has room enough to show whole, so only escaping is tested. A byte that does not
// begin a well-formed, non-control UTF-8 character becomes a backslash, x and two upper-case hex
// digits. That is four bytes per byte of a broken sequence, as the cut and overlong cases show.
INSTANTIATE_TEST_SUITE_P(
    Escapes, PrintableText,
    testing::Values(
        printable_case{"plain ASCII stays", "SETUP.EXE", WHOLE, "SETUP.EXE"},
        printable_case{"empty text", "", WHOLE, ""},
        printable_case{"space and tilde stay", " a~", WHOLE, " a~"},
        printable_case{"C0 controls", "a\tb\nc\r", WHOLE, "a\\x09b\\x0Ac\\x0D"},
        printable_case{"escape sequence", "\x1B[2Jx", WHOLE, "\\x1B[2Jx"},
        printable_case{"DEL", "a\x7F", WHOLE, "a\\x7F"},
        printable_case{"raw C1 control",
                       "a\x9B"
                       "b",
                       WHOLE, "a\\x9Bb"},
        printable_case{"UTF-8-encoded C1 control", "a\xC2\x9B", WHOLE, "a\\xC2\\x9B"},
        printable_case{"Cyrillic stays", "\xD0\x94\xD0\xBC", WHOLE, "\xD0\x94\xD0\xBC"},
        printable_case{"no-break space, the first shown", "\xC2\xA0", WHOLE, "\xC2\xA0"},
        printable_case{"three-byte character stays", "\xE6\x97\xA5", WHOLE, "\xE6\x97\xA5"},
        printable_case{"four-byte character stays", "\xF0\x9F\x98\x80", WHOLE, "\xF0\x9F\x98\x80"},
        printable_case{"code page byte alone", "\xE4.TXT", WHOLE, "\\xE4.TXT"},
        printable_case{"overlong slash", "\xC0\xAF", WHOLE, "\\xC0\\xAF"},
        printable_case{"overlong three-byte form", "\xE0\x80\xAF", WHOLE, "\\xE0\\x80\\xAF"},
        printable_case{"surrogate", "\xED\xA0\x80", WHOLE, "\\xED\\xA0\\x80"},
        printable_case{"past U+10FFFF", "\xF4\x90\x80\x80", WHOLE, "\\xF4\\x90\\x80\\x80"},
        printable_case{"sequence cut by the end", "a\xE6\x97", WHOLE, "a\\xE6\\x97"},
        printable_case{"sequence cut by ASCII",
                       "\xE6"
                       "A",
                       WHOLE, "\\xE6A"}));

// Elision keeps the text's two ends around "..." in room minus one bytes. At room 8 that is 7
// bytes: 3 for the dots, 2 at each end, giving "ab...gh". At room 20 the path keeps 8 bytes on
// each side of the dots. An escape is four bytes and is kept whole: 4 + 3 + 4 fills room 12's
// eleven bytes. A two-byte character is never split, so room 9 gives 2 bytes before the dots and 3
// after.
INSTANTIATE_TEST_SUITE_P(
    Elision, PrintableText,
    testing::Values(printable_case{"exactly fits", "abcdefg", 8, "abcdefg"},
                    printable_case{"one byte too long", "abcdefgh", 8, "ab...gh"},
                    printable_case{"long path keeps both ends", "/home/user/very/long/path/pkg.exe",
                                   20, "/home/us.../pkg.exe"},
                    printable_case{"escapes count as four bytes", "\x01\x02\x03\x04\x05\x06", 12,
                                   "\\x01...\\x06"},
                    printable_case{"a character is never split",
                                   "\xD0\x94\xD0\x94\xD0\x94\xD0\x94x", 9,
                                   "\xD0\x94...\xD0\x94x"}));

// A name in a single-byte code page, read as Windows reads code page 1252:
// ASCII as itself, 0x80 the euro sign, 0x9B a single right-pointing angle
// quotation mark, 0x81 no character at all, and 0xA0 to 0xFF the Latin-1
// letters of the same numbers.
size_t read_1252_like(const unsigned char* c, unsigned long& code) {
    // Returning 0 reports that no character starts here: both at the terminating NUL and at 0x81.
    // The "a byte the code page lacks" case shows that 0x81 is then escaped as a raw byte.
    if (*c == 0 || *c == 0x81) return 0;
    // The return value is the number of bytes consumed, always 1 in this single-byte reading. Any
    // byte not mapped here is taken as the code point of its own number.
    code = *c == 0x80 ? 0x20AC : *c == 0x9B ? 0x203A : *c;
    return 1;
}

// The reader's code points come out encoded as UTF-8, while controls still show as escapes of
// their raw bytes. Three bytes that each become three UTF-8 bytes need nine bytes and a NUL, which
// printable_size(3) must leave room for. At room 10 the elision keeps 2 bytes before the dots and
// 4 after, without splitting a letter.
INSTANTIATE_TEST_SUITE_P(
    InACodePage, PrintableText,
    testing::Values(
        printable_case{"a letter of the code page", "caf\xE9.txt", WHOLE, "caf\xC3\xA9.txt",
                       read_1252_like},
        printable_case{"letters of three bytes in UTF-8", "\x80\x9B", WHOLE,
                       "\xE2\x82\xAC\xE2\x80\xBA", read_1252_like},
        printable_case{"C0 controls", "a\x1B[2J\x01", WHOLE, "a\\x1B[2J\\x01", read_1252_like},
        printable_case{"DEL", "a\x7F", WHOLE, "a\\x7F", read_1252_like},
        printable_case{"a byte the code page lacks", "a\x81", WHOLE, "a\\x81", read_1252_like},
        printable_case{"UTF-8 bytes read as the code page's letters", "\xC3\xA9", WHOLE,
                       "\xC3\x83\xC2\xA9", read_1252_like},
        printable_case{"the worst case fits printable_size", "\x80\x80\x80", sfx::printable_size(3),
                       "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC", read_1252_like},
        printable_case{"elision never splits a letter's UTF-8", "\xE9\xE9\xE9\xE9\xE9", 10,
                       "\xC3\xA9...\xC3\xA9\xC3\xA9", read_1252_like}));

// `length` is the number of bytes read_utf8_sequence consumes for the one sequence at the start of
// `bytes`.
struct sequence_case {
    const char* what;
    std::string bytes;
    size_t length;       // 0: not well-formed
    unsigned long code;  // when well-formed
};

class Utf8Sequence : public testing::TestWithParam<sequence_case> {};

// The length is asserted first, so a wrong length stops the case before `code` is checked. `code`
// is only compared when the sequence is well-formed.
TEST_P(Utf8Sequence, IsWellFormedOnlyInItsShortestForm) {
    const sequence_case& c = GetParam();
    unsigned long code = 0;
    // c_str() supplies the terminating NUL that the "cut short by the NUL" case relies on.
    ASSERT_EQ(
        sfx::read_utf8_sequence(reinterpret_cast<const unsigned char*>(c.bytes.c_str()), code),
        c.length);
    if (c.length != 0) {
        EXPECT_EQ(code, c.code);
    }
}

// The first and last code point of each length, then each way to break one.
INSTANTIATE_TEST_SUITE_P(
    Bytes, Utf8Sequence,
    testing::Values(sequence_case{"ASCII", "A", 1, 0x41},
                    sequence_case{"a C1 control, well-formed all the same", "\xC2\x80", 2, 0x80},
                    sequence_case{"the last of two bytes", "\xDF\xBF", 2, 0x7FF},
                    sequence_case{"the first of three bytes", "\xE0\xA0\x80", 3, 0x800},
                    sequence_case{"the last of three bytes", "\xEF\xBF\xBF", 3, 0xFFFF},
                    sequence_case{"the first of four bytes", "\xF0\x90\x80\x80", 4, 0x10000},
                    sequence_case{"U+10FFFF", "\xF4\x8F\xBF\xBF", 4, 0x10FFFF},
                    sequence_case{"overlong in two bytes", "\xC1\xBF", 0, 0},
                    sequence_case{"overlong in three bytes", "\xE0\x9F\xBF", 0, 0},
                    sequence_case{"overlong in four bytes", "\xF0\x8F\xBF\xBF", 0, 0},
                    sequence_case{"a surrogate", "\xED\xA0\x80", 0, 0},
                    sequence_case{"past U+10FFFF", "\xF4\x90\x80\x80", 0, 0},
                    sequence_case{"no lead byte at all", "\xF5\x80\x80\x80", 0, 0},
                    sequence_case{"a stray continuation byte", "\x80", 0, 0},
                    sequence_case{"cut short by the NUL", "\xE6\x97", 0, 0},
                    sequence_case{"a lead byte before ASCII", "\xC3\x41", 0, 0}));

}  // namespace
