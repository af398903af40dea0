// sfxpack's reading commands in-process: what each writes to its output and
// errors streams, and the status it returns, for a sound package, a refused
// one and a missing file; and extract naming what it wrote only to the
// stream it was given.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/support/named_case.h"
#include "tests/support/package_recipe.h"
#include "tests/support/temp_directory.h"
#include "tests/support/test_files.h"
#include "tools/exit_status.h"
#include "tools/extract_command.h"
#include "tools/list_command.h"
#include "tools/verify_command.h"

namespace {

using sfx::pack::EXIT_BAD_INPUT;
using sfx::pack::EXIT_OK;

// What a command wrote to a stream, read back from its start.
std::string contents(FILE* stream) {
    // The command left the stream positioned after its last write, so rewind first. Then read
    // blocks until fread returns 0, collecting everything written.
    std::string text;
    rewind(stream);
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, stream)) > 0)
        text.append(buffer, got);
    return text;
}

// Selects which command a row runs; the switch in the test maps each value to its call.
enum class command { list, verify, extract };

struct command_case {
    const char* what;
    command run;
    const char* package;  // a file name in the test's folder; "none" is never written
    // Compared exactly with the value the command returns.
    int status;
    std::string output;  // the start of what goes to standard output
    std::string errors;  // the whole of what goes to standard error
};

using sfx::test::operator<<;

// Each case runs in a fresh temporary folder holding good.exe and plain.bin. The folder is made
// current, so relative names such as "good.exe", "none" and the "into" directory resolve inside
// it.
class PackageCommand : public testing::TestWithParam<command_case> {
protected:
    void SetUp() override {
        // good.exe holds two entries behind an image, in this order. Extract's expected output
        // lists them in the same order, SETUP.EXE then A.TXT.
        ASSERT_TRUE(
            sfx::test::write_file(folder_.path() + "/good.exe",
                                  sfx::test::build_package(sfx::test::recipe_behind_image(
                                      {{"SETUP.EXE", "run me", {}}, {"A.TXT", "text", {}}}))));
        // plain.bin is built the same way, but its 30-byte marker is all 'x', so no table marker
        // is found and every command refuses it.
        sfx::test::package_recipe no_marker = sfx::test::recipe_behind_image({});
        no_marker.marker = std::string(30, 'x');
        ASSERT_TRUE(sfx::test::write_file(folder_.path() + "/plain.bin",
                                          sfx::test::build_package(no_marker)));
        // Keep the starting directory so TearDown can put it back and later tests do not run
        // inside this folder.
        before_ = std::filesystem::current_path();
        std::filesystem::current_path(folder_.path());
    }
    void TearDown() override { std::filesystem::current_path(before_); }

    sfx::test::temp_directory folder_;
    std::filesystem::path before_;
};

TEST_P(PackageCommand, ReportsOnItsStreamsAndByItsStatus) {
    const command_case& c = GetParam();
    // These tmpfile streams take the place of standard output and error, so what each command
    // writes can be read back.
    FILE* out = tmpfile();
    FILE* errors = tmpfile();
    ASSERT_NE(out, nullptr);
    ASSERT_NE(errors, nullptr);
    // Starts at -1, so a command value that the switch does not handle fails the status check.
    int status = -1;
    switch (c.run) {
        case command::list:
            status = sfx::pack::list_package(c.package, false, out, errors);
            break;
        case command::verify:
            status = sfx::pack::verify_package(c.package, true, true, false, out, errors);
            break;
        case command::extract:
            status = sfx::pack::extract_package(c.package, "into", out, errors);
            break;
    }
    EXPECT_EQ(status, c.status);
    // Only the first c.output.size() bytes of standard output are compared, so an empty
    // expectation checks nothing on that stream. Standard error must match in full.
    EXPECT_EQ(contents(out).substr(0, c.output.size()), c.output);
    EXPECT_EQ(contents(errors), c.errors);
    fclose(out);
    fclose(errors);
}

// Each refusal writes one line of the form "sfxpack: FILE: what failed: reason" to errors, nothing
// to output, and returns EXIT_BAD_INPUT. For the missing file, the reason is the system's error
// text.
INSTANTIATE_TEST_SUITE_P(
    Commands, PackageCommand,
    testing::Values(
        command_case{"list of a sound package", command::list, "good.exe", EXIT_OK,
                     "package     good.exe, ", ""},
        command_case{"verify of a sound package", command::verify, "good.exe", EXIT_OK,
                     "good.exe: sound, 2 entries, ", ""},
        command_case{"extract names each file on its stream", command::extract, "good.exe", EXIT_OK,
                     "extracted: SETUP.EXE\nextracted: A.TXT\n", ""},
        command_case{"list without a marker", command::list, "plain.bin", EXIT_BAD_INPUT, "",
                     "sfxpack: plain.bin: cannot list: not a package (no table marker found)\n"},
        command_case{"verify without a marker", command::verify, "plain.bin", EXIT_BAD_INPUT, "",
                     "sfxpack: plain.bin: not sound: not a package (no table marker found)\n"},
        command_case{"extract without a marker", command::extract, "plain.bin", EXIT_BAD_INPUT, "",
                     "sfxpack: plain.bin: cannot extract: not a package (no table marker found)\n"},
        command_case{"a missing package", command::verify, "none", EXIT_BAD_INPUT, "",
                     "sfxpack: none: cannot open: No such file or directory\n"}));

// A null output stream still extracts every entry into quiet/ but names none of them, and nothing
// goes to errors either.
TEST_F(PackageCommand, ExtractWithoutAStreamWritesTheFilesQuietly) {
    FILE* errors = tmpfile();
    ASSERT_NE(errors, nullptr);
    EXPECT_EQ(sfx::pack::extract_package("good.exe", "quiet", nullptr, errors), EXIT_OK);
    EXPECT_EQ(contents(errors), "");
    fclose(errors);
    // Reads through the folder's full path, so the check does not depend on the current directory.
    EXPECT_EQ(sfx::test::read_file(folder_.path() + "/quiet/A.TXT"), "text");
    EXPECT_EQ(sfx::test::read_file(folder_.path() + "/quiet/SETUP.EXE"), "run me");
}

}  // namespace
