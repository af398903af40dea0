// When a failed run waits for a key: only alone on a console it reads keys
// from and shows the message on, and never after a success.
#include "src/failure_pause.h"

#include <gtest/gtest.h>

#include "tests/support/named_case.h"

namespace {

struct pause_case {
    const char* what;
    sfx::console_facts console;
    bool failed;
    bool waits;
};

using sfx::test::operator<<;

class FailurePause : public testing::TestWithParam<pause_case> {};

TEST_P(FailurePause, WaitsOnlyWhereTheLineWouldVanishUnread) {
    const pause_case& c = GetParam();
    EXPECT_EQ(sfx::keeps_failure_on_screen(c.console, c.failed), c.waits);
}

// alone on the console, input from it, standard error on it
INSTANTIATE_TEST_SUITE_P(
    Situations, FailurePause,
    testing::Values(pause_case{"own_console_failure", {true, true, true}, true, true},
                    pause_case{"own_console_success", {true, true, true}, false, false},
                    pause_case{"shared_console_failure", {false, true, true}, true, false},
                    pause_case{"input_redirected", {true, false, true}, true, false},
                    pause_case{"error_redirected", {true, true, false}, true, false},
                    pause_case{"no_console", {false, false, false}, true, false},
                    pause_case{"shared_console_success", {false, true, true}, false, false}),
    sfx::test::named_by_what());

}  // namespace
