// Loading, checking and sizing the file table, driven in-process over
// package streams.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "src/layout.h"
#include "tests/support/named_case.h"
#include "tests/support/package_bytes.h"
#include "tests/support/package_recipe.h"
#include "tests/support/reader_fixture.h"
#include "tests/support/test_files.h"

namespace {

using sfx::test::operator<<;

using sfx::test::package_recipe;
using sfx::test::recipe_behind_image;
using sfx::test::recipe_entry;

// Cases run the session either through load, or through its separate steps (find_table_marker,
// load_file_table) on a stream the base fixture opens, so a step's outcome can be checked on its
// own.
class FileTable : public sfx::test::reader_fixture {};

// Sizing gives each entry the next entry's offset minus its own, and the last one the package
// length minus its offset: here 3068863 − 3068858 = 5 bytes for the tenth body.
TEST_F(FileTable, LoadsTheExamplePackageWithItsDocumentedSizes) {
    ASSERT_TRUE(load(sfx::test::example_package_recipe())) << session().failure();
    const std::vector<int32_t> offsets = {37043,  184492, 232108, 233064, 233093,
                                          539759, 547951, 558703, 751484, 3068858};
    const std::vector<int32_t>& sizes = sfx::test::example_package_sizes();
    std::vector<sfx::table_entry> entries = session().entries();
    ASSERT_EQ(entries.size(), 10u);
    for (size_t i = 0; i < offsets.size(); ++i) {
        EXPECT_EQ(entries[i].offset, offsets[i]) << "record " << i + 1;
        EXPECT_EQ(entries[i].size, sizes[i]) << "record " << i + 1;
    }
    // Indexes here count from 0, while the messages above and the table's own records count from
    // 1: entries[1] is record 2.
    EXPECT_STREQ(entries[1].name, "SETUP.EXE");
    EXPECT_STREQ(entries[4].name, "LICENSE1.TXT");
    EXPECT_EQ(session().package_length(), 3068863);
}

// ---------------------------------------------------------------------------
// Tables that must be refused before anything is written.

struct refusal {
    const char* what;
    package_recipe (*make)();
    // The whole message need not match: only this substring is searched for, after the shared
    // prefix.
    const char* problem;  // part of the message
};

// The four-byte body gives the record a real place in the package, so only fields changed
// afterwards make the table wrong.
package_recipe single(const std::string& name) {
    return recipe_behind_image({{name, "body", {}}});
}

// One record whose offset field holds `offset`.
package_recipe single_at(int32_t offset) {
    // The recipe otherwise computes the offset from where the body lies; setting it by hand makes
    // the field hold exactly `offset`, whatever the bodies are.
    package_recipe recipe = single("A.TXT");
    recipe.entries[0].offset = offset;
    return recipe;
}

// `recipe` with the offset of entry `entry` outside the package by `beyond`.
package_recipe offset_past_end(package_recipe recipe, size_t entry, int32_t beyond) {
    sfx::test::point_past_end(recipe, entry, beyond);
    return recipe;
}

// With no entries, the parse sees `table` byte for byte, so cases can stop a table anywhere, even
// inside a record.
package_recipe raw(const std::string& table) {
    package_recipe recipe = recipe_behind_image({});
    recipe.raw_table = table;
    return recipe;
}

class RefusedTable : public FileTable, public testing::WithParamInterface<refusal> {};

TEST_P(RefusedTable, FailsWithOneLineNamingTheProblem) {
    const refusal& c = GetParam();
    EXPECT_FALSE(load(c.make()));
    std::string message = session().failure();
    // rfind with position 0 can only match at the start, so this checks that the message begins
    // with the prefix naming the package.
    EXPECT_EQ(message.rfind("Invalid file table in test.pkg: ", 0), 0u) << message;
    EXPECT_NE(message.find(c.problem), std::string::npos) << message;
    // The only newline is the final character, so the refusal is exactly one line.
    EXPECT_EQ(message.find('\n'), message.size() - 1) << message;
}

INSTANTIATE_TEST_SUITE_P(
    Layout, RefusedTable,
    testing::Values(
        refusal{"thirteen records",
                [] {
                    std::vector<recipe_entry> entries;
                    // Thirteen is one record more than the limit of 12.
                    for (int i = 0; i < 13; ++i)
                        entries.push_back({"F" + std::to_string(i) + ".TXT", "x", {}});
                    return recipe_behind_image(entries);
                },
                "more than 12 records"},
        refusal{"a name of 13 characters", [] { return single("ABCDEFGHI.TXT"); },
                "longer than 12 characters"},
        refusal{"a long name that runs to the end of the file",
                [] { return raw(std::string(100, 'A')); }, "longer than 12 characters"},
        refusal{"a file that ends in a name", [] { return raw("A.TXT"); }, "no end record"},
        refusal{"a file that ends in an offset", [] { return raw(std::string("A.TXT\0\x10", 7)); },
                "no end record"},
        refusal{"a file that ends after a record",
                [] { return raw(std::string("A.TXT\0", 6) + sfx::test::le32(0)); },
                "no end record"},
        refusal{"an end record cut short", [] { return raw(std::string(3, '\0')); },
                "no end record"},
        refusal{"an offset of -1", [] { return single_at(-1); }, "outside the package"},
        refusal{"the lowest offset", [] { return single_at(INT32_MIN); }, "outside the package"},
        refusal{"an offset one past the end", [] { return offset_past_end(single("A.TXT"), 0, 1); },
                "outside the package"},
        refusal{"a first offset past the end",
                [] {
                    // Only the first record points outside, 5 bytes past the end, so the bounds
                    // check must reach records before the last.
                    return offset_past_end(
                        recipe_behind_image({{"A.TXT", "a", {}}, {"B.TXT", "b", {}}}), 0, 5);
                },
                "outside the package"},
        refusal{"the highest offset", [] { return single_at(INT32_MAX); }, "outside the package"},
        // Bodies follow their table: the table's own bytes, or the image's,
        // are no body.
        refusal{"an offset inside the table",
                [] { return single_at(sfx::test::table_start_of(single("A.TXT")) + 3); },
                "lies before the end of the table"},
        refusal{"an offset at the end record",
                [] { return single_at(sfx::test::table_start_of(single("A.TXT")) + 10); },
                "lies before the end of the table"},
        refusal{"an offset in the image", [] { return single_at(10); },
                "record 1 (A.TXT) offset 10 lies before the end of the table at"},
        refusal{"an offset lower than the one before",
                [] {
                    // Each record here takes ten bytes (a five-character name, its terminator and
                    // a four-byte offset), and the end record five, so `a` = table start + 35 is
                    // the first byte after the table; record 3 at a + 2 then falls below record 2
                    // at a + 3.
                    package_recipe recipe = recipe_behind_image(
                        {{"A.TXT", "abc", {}}, {"B.TXT", "def", {}}, {"C.TXT", "", {}}});
                    int32_t a =
                        static_cast<int32_t>(sfx::test::table_start_of(recipe) + 3 * 10 + 5);
                    recipe.entries[0].offset = a;
                    recipe.entries[1].offset = a + 3;
                    recipe.entries[2].offset = a + 2;
                    return recipe;
                },
                "lower than record 2"}));

INSTANTIATE_TEST_SUITE_P(
    Names, RefusedTable,
    testing::Values(refusal{"a parent directory", [] { return single("../EVIL"); }, "name"},
                    refusal{"an absolute path", [] { return single("/tmp/x"); }, "name"},
                    refusal{"a backslash", [] { return single("..\\X"); }, "name"},
                    refusal{"a drive", [] { return single("C:X"); }, "name"},
                    refusal{"the directory itself", [] { return single("."); }, "name"},
                    refusal{"a control character", [] { return single("A\nB"); }, "name"},
                    refusal{"a trailing point", [] { return single("README."); }, "name"},
                    refusal{"a device name", [] { return single("nul.txt"); }, "name"},
                    refusal{"an unsafe name after safe ones",
                            [] {
                                // The first two names pass, so the check must go on to record 3,
                                // and the message names it by its 1-based number.
                                return recipe_behind_image(
                                    {{"A.TXT", "a", {}}, {"B.TXT", "b", {}}, {"LPT1", "c", {}}});
                            },
                            "record 3 name"}));

// An installer that carries another one: with one bit of the outer marker
// flipped, the scan finds the inner package's marker, whose table counts
// offsets from the inner file's start, all of them inside the outer file.
// That table is refused, not read with bodies from the outer stub's image.
TEST_F(FileTable, RefusesAnInnerPackageFoundThroughADamagedOuterMarker) {
    // The inner package is built on its own, so its offsets count from its own first byte and are
    // small next to where it lies inside the outer file.
    const std::string inner =
        sfx::test::build_package(recipe_behind_image({{"SETUP.EXE", "inner setup", {}}}));
    package_recipe outer =
        recipe_behind_image({{"README.TXT", "readme", {}}, {"INNER.EXE", inner, {}}});
    std::string damaged_marker = sfx::test::table_marker();
    // XOR-ing bit 0 of byte 3 makes the outer marker differ from the real one, while the inner
    // package, carried unchanged in INNER.EXE's body, keeps an intact marker.
    damaged_marker[3] = static_cast<char>(damaged_marker[3] ^ 0x01);
    outer.marker = damaged_marker;
    // Opened without loading, so the marker scan and the table load can be checked one at a time.
    ASSERT_TRUE(open_package(sfx::test::build_package(outer)));
    ASSERT_TRUE(session().find_table_marker());
    // The scan lands on the inner marker, which lies inside INNER.EXE's body and so after where
    // the outer table starts.
    EXPECT_GT(session().table_start(), sfx::test::table_start_of(outer));
    EXPECT_FALSE(session().load_file_table());
    EXPECT_NE(std::string(session().failure()).find("record 1 (SETUP.EXE) offset "),
              std::string::npos)
        << session().failure();
    EXPECT_NE(std::string(session().failure()).find("lies before the end of the table"),
              std::string::npos)
        << session().failure();
}

// A package of 2 GiB or more cannot be described by signed 32-bit offsets.
// The file is sparse: nothing near that size is written.
TEST_F(FileTable, RefusesAPackageOf2GiBAndAcceptsOneByteLess) {
    // An empty body makes BIG.DAT the last entry, so everything that truncation adds past the
    // built bytes becomes its body.
    package_recipe recipe = recipe_behind_image({{"BIG.DAT", "", {}}});
    int32_t table_start = sfx::test::table_start_of(recipe);
    // The first length is 2^31; the second, 2^31 − 1, equals INT32_MAX, the largest length a
    // signed 32-bit offset can still describe.
    for (int64_t length : {int64_t{1} << 31, (int64_t{1} << 31) - 1}) {
        SCOPED_TRACE(length);
        FILE* stream = sfx::test::byte_stream(sfx::test::build_package(recipe));
        ASSERT_NE(stream, nullptr);
        // ftruncate grows the small built package to `length`; the added bytes read as zero.
        ASSERT_EQ(ftruncate(fileno(stream), static_cast<off_t>(length)), 0);
        // The name given here is the one the failure message reports.
        ASSERT_TRUE(adopt_package(stream, "big.pkg"));
        ASSERT_TRUE(session().find_table_marker());
        // Growing the file leaves the built bytes where they were, so the scan still finds the
        // same table start.
        ASSERT_EQ(session().table_start(), table_start);
        bool loaded = session().load_file_table();
        if (length == int64_t{1} << 31) {
            EXPECT_FALSE(loaded);
            EXPECT_STREQ(session().failure(),
                         "Invalid file table in big.pkg: the package file is 2 GiB or larger.\n");
        } else {
            ASSERT_TRUE(loaded) << session().failure();
            std::vector<sfx::table_entry> entries = session().entries();
            ASSERT_EQ(entries.size(), 1u);
            // With a length of INT32_MAX, the last entry runs to the end: its size is INT32_MAX
            // minus its offset.
            EXPECT_EQ(entries[0].size, INT32_MAX - entries[0].offset);
        }
    }
}

// ---------------------------------------------------------------------------
// Tables that are sound, however unusual.

struct acceptance {
    const char* what;
    package_recipe (*make)();
};

class AcceptedTable : public FileTable, public testing::WithParamInterface<acceptance> {};

TEST_P(AcceptedTable, GivesEveryEntryItsBodysOffsetAndSize) {
    package_recipe recipe = GetParam().make();
    std::string package = sfx::test::build_package(recipe);
    // The table start is passed along with the bytes, so every case is loaded from the table its
    // recipe placed.
    ASSERT_TRUE(load(package, sfx::test::table_start_of(recipe))) << session().failure();
    std::vector<sfx::table_entry> loaded = session().entries();
    ASSERT_EQ(loaded.size(), recipe.entries.size());
    for (size_t i = 0; i < loaded.size(); ++i) {
        const recipe_entry& entry = recipe.entries[i];
        EXPECT_EQ(loaded[i].name, entry.name);
        // Whatever lies after the last body belongs to it.
        std::string body = entry.body + (i + 1 == loaded.size() ? recipe.trailer : "");
        // Each entry is checked by slicing the built package at its loaded offset and size, so
        // offsets and sizes are judged together.
        EXPECT_EQ(package.substr(static_cast<size_t>(loaded[i].offset),
                                 static_cast<size_t>(loaded[i].size)),
                  body)
            << entry.name;
    }
    EXPECT_EQ(session().package_length(), static_cast<int32_t>(package.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Layout, AcceptedTable,
    testing::Values(
        acceptance{"an empty table", [] { return recipe_behind_image({}); }},
        acceptance{"an empty table without an image",
                   [] {
                       // A default recipe has no image and no entries: only the marker and the
                       // table come out.
                       package_recipe recipe;
                       return recipe;
                   }},
        acceptance{"twelve records",
                   [] {
                       std::vector<recipe_entry> entries;
                       // Twelve records, exactly the limit; body i holds i × 100 bytes, so the
                       // first body is empty.
                       for (int i = 0; i < 12; ++i)
                           entries.push_back({"FILE" + std::to_string(i) + ".TXT",
                                              std::string(static_cast<size_t>(i * 100),
                                                          static_cast<char>('a' + i)),
                                              {}});
                       return recipe_behind_image(entries);
                   }},
        acceptance{"twelve names of 12 characters",
                   [] {
                       std::vector<recipe_entry> entries;
                       // Eight letters plus ".TXT" make 12 characters, the longest name allowed.
                       for (char c = 'A'; c < 'A' + 12; ++c)
                           entries.push_back({std::string(8, c) + ".TXT", std::string(3, c), {}});
                       return recipe_behind_image(entries);
                   }},
        acceptance{"equal offsets (an empty body)",
                   [] {
                       // An empty A.TXT gives B.TXT the same offset, so offsets need only not
                       // decrease.
                       return recipe_behind_image({{"A.TXT", "", {}}, {"B.TXT", "b", {}}});
                   }},
        acceptance{"the last offset at the end",
                   [] {
                       // The empty last body puts B.TXT's offset at the package length itself, one
                       // past the last byte, which is still inside.
                       return recipe_behind_image({{"A.TXT", "a", {}}, {"B.TXT", "", {}}});
                   }},
        acceptance{"any reserved bytes",
                   [] {
                       package_recipe recipe =
                           recipe_behind_image({{"A.TXT", "a", {}}, {"B.TXT", "bb", {}}});
                       // The reserved bytes take values no check could expect; each one is
                       // accepted.
                       recipe.end_reserved = {0xFF, 0x00, 0x80, 0x7F};
                       return recipe;
                   }},
        acceptance{
            "duplicate names",
            [] {
                // Loading keeps both entries; in the extraction tests, a name's later entry ends
                // up as the file.
                return recipe_behind_image({{"A.TXT", "first", {}}, {"A.TXT", "second", {}}});
            }},
        acceptance{"bytes between the table and the first body",
                   [] {
                       package_recipe recipe = recipe_behind_image({{"A.TXT", "a", {}}});
                       // These bytes lie between the table and the first offset and belong to no
                       // body, so A.TXT's slice stays "a".
                       recipe.gap = "unused";
                       return recipe;
                   }},
        acceptance{"bytes after the last body",
                   [] {
                       package_recipe recipe =
                           recipe_behind_image({{"A.TXT", "a", {}}, {"B.TXT", "b", {}}});
                       // The trailer becomes part of B.TXT, as the expected body above adds it to
                       // the last entry.
                       recipe.trailer = "appended";
                       return recipe;
                   }},
        acceptance{"a marker in a body", [] {
                       // A marker copy in a body lies after the table, and the case expects those
                       // bytes to be read as part of the body.
                       return recipe_behind_image({{"A.TXT", sfx::test::table_marker() + "x", {}},
                                                   {"B.TXT", sfx::test::table_marker(), {}}});
                   }}));

TEST_F(FileTable, KeepsTheEndRecordsReservedBytesOutOfEverySize) {
    package_recipe recipe = recipe_behind_image({{"A.TXT", "abc", {}}});
    // Low byte first, these bytes read as 1, below A.TXT's offset; had sizing used the end slot's
    // offset, A.TXT's size could not have come out as 3.
    recipe.end_reserved = {0x01, 0x00, 0x00, 0x00};
    ASSERT_TRUE(load(recipe)) << session().failure();
    std::vector<sfx::table_entry> entries = session().entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].size, 3);
    // The slot behind the last entry (entries() stops before it) is a stated
    // part of the reading state: the parse stores the end record's four bytes
    // in its offset like any record's, and sizing, which stops before it,
    // leaves its size as the clearing at start-up left it.
    const sfx::table_entry end_slot = session().slots()[1];
    EXPECT_STREQ(end_slot.name, "");
    EXPECT_EQ(end_slot.offset, 1);
    EXPECT_EQ(end_slot.size, 0);
}

}  // namespace
