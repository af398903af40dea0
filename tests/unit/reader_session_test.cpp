// reader_session's own rule: one session at a time, in every build.
#include "src/reader_session.h"

#include <gtest/gtest.h>

namespace {

// Two sessions would share one reading state and corrupt each other's reads:
// the second one ends the process, release builds included.
TEST(ReaderSessionDeathTest, ASecondSessionWhileOneExistsEndsTheProcess) {
    EXPECT_DEATH(
        {
            sfx::reader_session first("first.pkg");
            sfx::reader_session second("second.pkg");
        },
        "a second reader_session while one exists");
}

// One after the other is the normal case, and starts from a clean state.
TEST(ReaderSession, SessionsOneAfterTheOtherEachStartClean) {
    {
        sfx::reader_session first("missing/first.pkg");
        EXPECT_FALSE(first.open());
        EXPECT_STRNE(first.failure(), "");
    }
    sfx::reader_session second("second.pkg");
    EXPECT_STREQ(second.failure(), "");
}

}  // namespace
