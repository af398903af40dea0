// Writing the output files of a loaded table, driven in-process over package
// streams, in a directory of the test's own.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "src/layout.h"
#include "tests/support/package_recipe.h"
#include "tests/support/reader_fixture.h"
#include "tests/support/temp_directory.h"
#include "tests/support/test_files.h"

namespace {

using sfx::test::package_recipe;
using sfx::test::recipe_behind_image;

// Runs in a fresh directory, the current one for the test's duration, where
// the session writes its files.
//
// The cases show that no output file is left open after the steps return,
// whether they succeeded or not.
class OutputFiles : public sfx::test::writing_reader_fixture {};

TEST_F(OutputFiles, WritesEveryBodyWholeAndTheLaterOfTwoNamesWins) {
    package_recipe recipe = recipe_behind_image({{"ONE.BIN", std::string(4096, '1'), {}},
                                                 {"TWO.BIN", std::string(4097, '2'), {}},
                                                 {"EMPTY.TXT", "", {}},
                                                 {"TWICE.TXT", "the earlier body, longer", {}},
                                                 {"TWICE.TXT", "later", {}},
                                                 {"OLD.TXT", "new", {}}});
    ASSERT_TRUE(sfx::test::write_file("OLD.TXT", std::string(10000, 'o')));
    ASSERT_TRUE(sfx::test::write_file("EMPTY.TXT", "was here"));
    ASSERT_TRUE(load(recipe)) << session().failure();
    ASSERT_TRUE(session().extract_files()) << session().failure();
    EXPECT_EQ(sfx::test::read_file("ONE.BIN"), std::string(4096, '1'));
    EXPECT_EQ(sfx::test::read_file("TWO.BIN"), std::string(4097, '2'));
    EXPECT_EQ(sfx::test::read_file("EMPTY.TXT"), "");
    EXPECT_EQ(sfx::test::read_file("TWICE.TXT"), "later");
    EXPECT_EQ(sfx::test::read_file("OLD.TXT"), "new");
    EXPECT_FALSE(session().output_open());
}

// A table that passed the checks cannot point past the file's end, but the
// file can still shrink, or a read fail, between the check and the copy.
TEST_F(OutputFiles, PutsNothingInPlaceWhenABodyCannotBeReadWhole) {
    package_recipe recipe =
        recipe_behind_image({{"FIRST.TXT", "complete", {}}, {"SECOND.TXT", "cut", {}}});
    std::string package = sfx::test::build_package(recipe);
    ASSERT_TRUE(load(package, sfx::test::table_start_of(recipe))) << session().failure();
    // The package is cut short after the check: two of the last body's three
    // bytes are gone.
    ASSERT_EQ(ftruncate(fileno(package_stream()), static_cast<off_t>(package.size() - 2)), 0);
    EXPECT_FALSE(session().extract_files());
    EXPECT_STREQ(session().failure(),
                 "Unable to read the contents of SECOND.TXT from the package.\n");
    EXPECT_EQ(sfx::test::directory_names(directory()), std::vector<std::string>{})
        << "a file was put in place, or a temporary one left";
    EXPECT_FALSE(session().output_open());
}

// A name that cannot be put in place (an immutable file, which no mode
// shows, found only by the rename) undoes the renames before it: FIRST.TXT,
// replaced already, gets its earlier self back, under its mode, and nothing
// else is left.
TEST_F(OutputFiles, UndoesEveryReplacementWhenARenameFails) {
    package_recipe recipe = recipe_behind_image(
        {{"FIRST.TXT", "one", {}}, {"SECOND.TXT", "two", {}}, {"THIRD.TXT", "three", {}}});
    ASSERT_TRUE(sfx::test::write_file("FIRST.TXT", "the earlier FIRST.TXT", 0640));
    ASSERT_TRUE(sfx::test::write_file("SECOND.TXT", "fixed"));
    if (!sfx::test::set_immutable("SECOND.TXT", true))
        GTEST_SKIP() << "the immutable flag needs root and a file system that has it";
    ASSERT_TRUE(load(recipe)) << session().failure();
    EXPECT_FALSE(session().extract_files());
    EXPECT_TRUE(sfx::test::set_immutable("SECOND.TXT", false));
    EXPECT_STREQ(session().failure(), "Unable to open output file SECOND.TXT.\n");
    EXPECT_EQ(sfx::test::read_file("FIRST.TXT"), "the earlier FIRST.TXT");
    struct stat first;
    ASSERT_EQ(stat("FIRST.TXT", &first), 0);
    EXPECT_EQ(first.st_mode & 07777, 0640u);
    EXPECT_EQ(sfx::test::read_file("SECOND.TXT"), "fixed");
    EXPECT_EQ(sfx::test::directory_names(directory()),
              (std::vector<std::string>{"FIRST.TXT", "SECOND.TXT"}));
}

}  // namespace
