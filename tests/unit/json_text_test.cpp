// JSON text of sfxpack's reports: every byte string gets a string of its own
// that a JSON reader can decode and a script can undo, and unknown numbers
// are null.
#include "tools/json_text.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/named_case.h"

namespace {

// One row of the byte-string table: `what` names the row, `text` is the input bytes, and `json` is
// the exact text expected back, surrounding quotes included.
struct json_case {
    const char* what;
    std::string text;
    std::string json;
};

using sfx::test::operator<<;

// Each row of the Bytes table below runs once through QuotesEveryByteOneWay.
class JsonString : public testing::TestWithParam<json_case> {};

TEST_P(JsonString, QuotesEveryByteOneWay) {
    EXPECT_EQ(sfx::pack::json_string(GetParam().text.c_str()), GetParam().json);
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, JsonString,
    testing::Values(json_case{"plain ASCII", "SETUP.EXE", "\"SETUP.EXE\""},
                    json_case{"empty", "", "\"\""}, json_case{"quote", "a\"b", "\"a\\\"b\""},
                    json_case{"backslash as a byte escape", "C:\\x", "\"C:\\\\x5Cx\""},
                    json_case{"text that looks like an escape", "\\x41", "\"\\\\x5Cx41\""},
                    json_case{"C0 controls", "a\tb\x01", "\"a\\u0009b\\u0001\""},
                    json_case{"DEL", "\x7F", "\"\\u007f\""},
                    json_case{"valid UTF-8 stays", "\xD0\x94\xE6\x97\xA5\xF0\x9F\x98\x80",
                              "\"\xD0\x94\xE6\x97\xA5\xF0\x9F\x98\x80\""},
                    json_case{"code page byte", "\xE4.TXT", "\"\\\\xE4.TXT\""},
                    json_case{"overlong form", "\xC0\xAF", "\"\\\\xC0\\\\xAF\""},
                    json_case{"surrogate", "\xED\xA0\x80", "\"\\\\xED\\\\xA0\\\\x80\""},
                    json_case{"past U+10FFFF", "\xF4\x90\x80\x80",
                              "\"\\\\xF4\\\\x90\\\\x80\\\\x80\""},
                    json_case{"sequence cut by the end", "a\xE6\x97", "\"a\\\\xE6\\\\x97\""}));

// json_number gives -1 as null, the report's unknown value. hex always gives sixteen lowercase
// digits, zero-padded, so 0 prints as sixteen zeros.
TEST(JsonText, ArraysNumbersAndChecksums) {
    EXPECT_EQ(sfx::pack::json_array({}), "[]");
    EXPECT_EQ(sfx::pack::json_array({"a", "b\"c"}), "[\"a\", \"b\\\"c\"]");
    EXPECT_EQ(sfx::pack::json_number(0), "0");
    EXPECT_EQ(sfx::pack::json_number(1234567), "1234567");
    EXPECT_EQ(sfx::pack::json_number(-1), "null");
    EXPECT_EQ(sfx::pack::hex(0), "0000000000000000");
    EXPECT_EQ(sfx::pack::hex(0x0123456789ABCDEFull), "0123456789abcdef");
    EXPECT_EQ(sfx::pack::hex(~0ull), "ffffffffffffffff");
}

}  // namespace
