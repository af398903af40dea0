// The platform's interrupt signals, which the stub's and sfxpack's cleanup of
// an unfinished file both install.
#include <gtest/gtest.h>
#include <signal.h>

#include "src/platform/platform.h"

namespace {

extern "C" void ignore_in_test(int) {}

// Puts every interrupt signal back as it was when the case ends.
class InterruptSignals : public testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < 3; ++i)
            sigaction(SIGNALS[i], nullptr, &before_[i]);
    }
    void TearDown() override {
        for (int i = 0; i < 3; ++i)
            sigaction(SIGNALS[i], &before_[i], nullptr);
    }
    static void (*handler_of(int signal_number))(int) {
        struct sigaction now {};
        sigaction(signal_number, nullptr, &now);
        return now.sa_handler;
    }
    static constexpr int SIGNALS[3] = {SIGINT, SIGTERM, SIGHUP};

private:
    struct sigaction before_[3] {};
};

// Started under nohup (SIGHUP ignored), a run must survive a hangup as nohup
// promised; the other signals still get the cleanup.
TEST_F(InterruptSignals, ASignalIgnoredAtStartStaysIgnored) {
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    signal(SIGHUP, SIG_IGN);
    sfx::handle_interrupt_signals(ignore_in_test);
    EXPECT_EQ(handler_of(SIGINT), ignore_in_test);
    EXPECT_EQ(handler_of(SIGTERM), ignore_in_test);
    EXPECT_EQ(handler_of(SIGHUP), SIG_IGN);
}

// The handler ends the process by raising the signal again, which works only
// with the default action back in place as it starts.
TEST_F(InterruptSignals, TheDefaultActionIsBackWhenTheHandlerRuns) {
    signal(SIGTERM, SIG_DFL);
    sfx::handle_interrupt_signals(ignore_in_test);
    raise(SIGTERM);
    EXPECT_EQ(handler_of(SIGTERM), SIG_DFL);
}

}  // namespace
