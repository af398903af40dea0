// sfxpack's exit status can be trusted by a script: output that did not
// arrive (a closed descriptor, a pipe whose reader left, a full disk) ends
// the command with status 1 and a line on the other stream, and a closed
// standard output never receives a file the command opens.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/named_case.h"
#include "tests/support/packer_runner.h"
#include "tests/support/stub_runner.h"
#include "tests/support/test_files.h"

namespace sfx::test {
namespace {

using sfx::test::operator<<;

struct stream_fault {
    const char* what;
    stream_setup::kind how;
    const char* reason;  // strerror's words for the failed write
};

const stream_fault FAULTS[] = {
    {"closed", stream_setup::closed, "Bad file descriptor"},
    {"a_pipe_nobody_reads", stream_setup::broken_pipe, "Broken pipe"},
    {"a_file_on_a_full_disk", stream_setup::file, "No space left on device"},
};

struct command_row {
    const char* what;
    std::vector<std::string> arguments;  // run in the sandbox's root
};

const command_row COMMANDS[] = {
    {"list", {"list", "pkg.exe"}},
    {"list_json", {"list", "--json", "pkg.exe"}},
    {"verify", {"verify", "pkg.exe"}},
    {"verify_json", {"verify", "--json", "pkg.exe"}},
    {"create", {"create", "--target", "native", "-o", "new.exe", "SETUP.EXE"}},
    {"extract", {"extract", "-C", "out", "pkg.exe"}},
    {"help", {"--help"}},
};

struct stream_case {
    std::string what;
    command_row command;
    stream_fault fault;
};

std::vector<stream_case> stream_cases() {
    std::vector<stream_case> cases;
    for (const command_row& command : COMMANDS)
        for (const stream_fault& fault : FAULTS)
            cases.push_back({std::string(command.what) + "_output_" + fault.what, command, fault});
    return cases;
}

class PackerOutput : public testing::TestWithParam<stream_case> {
protected:
    void SetUp() override {
        ASSERT_TRUE(write_file(path("SETUP.EXE"), "#!/bin/sh\nexit 0\n", 0755));
        process_result made = run_packer(
            {"create", "--target", "native", "-q", "-o", "pkg.exe", "SETUP.EXE"}, sandbox.root());
        ASSERT_EQ(made.status, 0) << made.standard_error;
    }

    std::string path(const std::string& relative) const { return sandbox.root() + "/" + relative; }

    // Mounts a small disk on work/ and fills it; false where no disk can be
    // mounted (a test not run as root).
    bool full_disk() {
        if (!sandbox.mount_small_work_disk(16384)) return false;
        const int filler = open((sandbox.work_dir() + "/filler").c_str(), O_WRONLY | O_CREAT, 0644);
        const std::string block(4096, 'f');
        while (filler >= 0 && write(filler, block.data(), block.size()) > 0) {
        }
        if (filler >= 0) close(filler);
        return true;
    }

    stub_sandbox sandbox;  // root/: SETUP.EXE and pkg.exe; work/ for the full disk
};

TEST_P(PackerOutput, ThatDidNotArriveFailsTheCommand) {
    const stream_case& c = GetParam();
    process_request how;
    how.standard_output.how = c.fault.how;
    if (c.fault.how == stream_setup::file) {
        if (!full_disk()) GTEST_SKIP() << "no disk can be mounted here";
        how.standard_output.path = sandbox.work_dir() + "/output.txt";
    }
    process_result result = run_packer(c.command.arguments, sandbox.root(), how);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.standard_error,
              std::string("sfxpack: cannot write standard output: ") + c.fault.reason + "\n");
    // What the command was asked to do was done all the same, and no file
    // it opened took descriptor 1.
    if (c.command.arguments[0] == "create") {
        process_result verified = run_packer({"verify", "new.exe"}, sandbox.root());
        EXPECT_EQ(verified.status, 0) << verified.standard_error;
    }
    if (c.command.arguments[0] == "extract") {
        EXPECT_EQ(read_file(path("out/SETUP.EXE")), "#!/bin/sh\nexit 0\n");
    }
}

INSTANTIATE_TEST_SUITE_P(EachCommandAndFault, PackerOutput, testing::ValuesIn(stream_cases()),
                         named_by_what());

// Nothing to print, nothing to fail: a quiet command with standard output
// closed succeeds, and its package still does not land on descriptor 1.
TEST(PackerQuietOutput, WithStandardOutputClosedSucceeds) {
    stub_sandbox sandbox;
    ASSERT_TRUE(write_file(sandbox.root() + "/SETUP.EXE", "#!/bin/sh\nexit 0\n", 0755));
    process_request closed;
    closed.standard_output.how = stream_setup::closed;
    process_result made =
        run_packer({"create", "--target", "native", "-q", "-o", "pkg.exe", "SETUP.EXE"},
                   sandbox.root(), closed);
    EXPECT_EQ(made.status, 0) << made.standard_error;
    EXPECT_EQ(made.standard_error, "");
    process_result verified = run_packer({"verify", "pkg.exe"}, sandbox.root());
    EXPECT_EQ(verified.status, 0) << verified.standard_error;
    process_result unpacked =
        run_packer({"extract", "-q", "-C", "out", "pkg.exe"}, sandbox.root(), closed);
    EXPECT_EQ(unpacked.status, 0) << unpacked.standard_error;
}

// A failed write to standard error, where sfxpack had something to say
// there, fails the command too, and says so on standard output.
TEST(PackerErrorOutput, ThatDidNotArriveIsToldOnStandardOutput) {
    stub_sandbox sandbox;
    ASSERT_TRUE(write_file(sandbox.root() + "/bad.exe", "no package here", 0644));
    for (const stream_fault& fault : FAULTS) {
        if (fault.how == stream_setup::file) continue;  // as good as a pipe here
        SCOPED_TRACE(fault.what);
        process_request how;
        how.standard_error.how = fault.how;
        process_result result = run_packer({"verify", "bad.exe"}, sandbox.root(), how);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.standard_output,
                  std::string("sfxpack: cannot write standard error: ") + fault.reason + "\n");
    }
}

}  // namespace
}  // namespace sfx::test
