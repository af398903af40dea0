// What sfxpack's reading commands (list, verify, extract) accept as a
// package: a regular file only, opened without waiting, and its length told
// truly however large it is.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/named_case.h"
#include "tests/support/packer_runner.h"
#include "tests/support/temp_directory.h"
#include "tests/support/test_files.h"

namespace sfx::test {
namespace {

using sfx::test::operator<<;

struct not_regular {
    const char* what;
    // Makes the thing at `path`; false where it cannot be made here.
    bool (*make)(const std::string& path);
};

const not_regular NOT_REGULAR[] = {
    // Opening a FIFO for reading waits for a writer: for ever, here.
    {"a_fifo", [](const std::string& path) { return mkfifo(path.c_str(), 0644) == 0; }},
    {"a_directory", [](const std::string& path) { return mkdir(path.c_str(), 0755) == 0; }},
    // The null device's numbers: reads end at once, but it is no package.
    {"a_device",
     [](const std::string& path) {
         return mknod(path.c_str(), S_IFCHR | 0644, makedev(1, 3)) == 0;
     }},
};

struct refusal_case {
    std::string what;
    not_regular input;
    std::vector<std::string> arguments;  // before the package
};

std::vector<refusal_case> refusal_cases() {
    const std::vector<std::vector<std::string>> commands = {
        {"list"}, {"list", "--json"}, {"verify"}, {"verify", "--json"}, {"extract", "-C", "out"}};
    std::vector<refusal_case> cases;
    for (const not_regular& input : NOT_REGULAR)
        for (const std::vector<std::string>& command : commands) {
            std::string name = std::string(input.what) + "_" + command[0];
            if (command.size() > 1 && command[1] == "--json") name += "_json";
            cases.push_back({name, input, command});
        }
    return cases;
}

class ReadingRefuses : public testing::TestWithParam<refusal_case> {};

TEST_P(ReadingRefuses, WhatIsNotARegularFileWithOneLine) {
    const refusal_case& c = GetParam();
    temp_directory directory;
    if (!c.input.make(directory.path() + "/pkg.exe")) GTEST_SKIP() << "cannot be made here";
    std::vector<std::string> arguments = c.arguments;
    arguments.push_back("pkg.exe");
    process_request quick;
    quick.time_limit = std::chrono::milliseconds(10000);
    process_result result = run_packer(arguments, directory.path(), quick);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.standard_error, "sfxpack: pkg.exe: cannot open: not a regular file\n");
    EXPECT_EQ(directory_names(directory.path()), std::vector<std::string>{"pkg.exe"})
        << "nothing extracted, no folder made";
}

INSTANTIATE_TEST_SUITE_P(EachKindAndCommand, ReadingRefuses, testing::ValuesIn(refusal_cases()),
                         named_by_what());

// A package grown past 2 GiB (sparse: no disk is spent) is refused by every
// reading command, and verify's verdict gives its true length, past 4 GiB
// too, where a 32-bit length wraps round.
TEST(ReadingLength, OfAHugePackageIsToldTruly) {
    temp_directory directory;
    ASSERT_TRUE(write_file(directory.path() + "/SETUP.EXE", "#!/bin/sh\nexit 0\n", 0755));
    for (const int64_t length : {int64_t{3} << 30, (int64_t{4} << 30) + 100}) {
        SCOPED_TRACE(length);
        process_result made = run_packer(
            {"create", "--target", "native", "-q", "-o", "big.exe", "--no-integrity", "SETUP.EXE"},
            directory.path());
        ASSERT_EQ(made.status, 0) << made.standard_error;
        ASSERT_EQ(truncate((directory.path() + "/big.exe").c_str(), length), 0);
        process_result verified = run_packer({"verify", "--json", "big.exe"}, directory.path());
        EXPECT_EQ(verified.status, 1);
        EXPECT_NE(
            verified.standard_output.find("\"package_length\": " + std::to_string(length) + ","),
            std::string::npos)
            << verified.standard_output;
        EXPECT_NE(verified.standard_error.find("the package file is 2 GiB or larger"),
                  std::string::npos)
            << verified.standard_error;
        process_result listed = run_packer({"list", "big.exe"}, directory.path());
        EXPECT_EQ(listed.status, 1);
        ASSERT_EQ(unlink((directory.path() + "/big.exe").c_str()), 0);
    }
}

}  // namespace
}  // namespace sfx::test
