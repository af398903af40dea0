// Whether SETUP.EXE suits the stub that is to start it, as create and verify
// judge it: refused by create unless --no-setup-check, reported by verify as
// a problem, and an x86-64 program in a 32-bit Windows package packed with a
// warning that --no-setup-check silences.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/support/named_case.h"
#include "tests/support/package_bytes.h"
#include "tests/support/packer_runner.h"
#include "tests/support/temp_directory.h"
#include "tests/support/test_files.h"

namespace sfx::test {
namespace {

using sfx::test::operator<<;

struct setup_case {
    const char* what;
    std::string setup;                 // SETUP.EXE's bytes
    bool windows_stub;                 // the 32-bit Windows stub, else the native one
    std::vector<std::string> options;  // create's, besides -o, the stub and the item
    std::string create_error;          // create's standard error, whole
    int verify_status;                 // verify without and with --no-setup-check:
    std::string verify_error;          // ... then 0 and no line
};

const std::string X86_64_NOTE =
    "sfxpack: SETUP.EXE: packed as SETUP.EXE, but it is a PE program for x86-64, which cannot "
    "start on 32-bit Windows, where a 32-bit stub runs too (give --no-setup-check to silence "
    "this)\n";

const setup_case SETUP_CASES[] = {
    {"an_i386_program_in_a_32_bit_windows_package", pe_program(0x014C), true, {}, "", 0, ""},
    {"an_x86_64_program_in_a_32_bit_windows_package_warns",
     pe_program(0x8664),
     true,
     {},
     X86_64_NOTE,
     0,
     ""},
    {"the_warning_silenced", pe_program(0x8664), true, {"--no-setup-check"}, "", 0, ""},
    {"an_elf_program_in_a_windows_package",
     elf_program(62),
     true,
     {"--no-setup-check"},
     "",
     1,
     "sfxpack: pkg.exe: not sound: record 1 (SETUP.EXE): it is an ELF program for machine 62, "
     "which a Windows package cannot start.\n"},
    {"an_arm64_program_in_a_windows_package",
     pe_program(0xAA64),
     true,
     {"--no-setup-check"},
     "",
     1,
     "sfxpack: pkg.exe: not sound: record 1 (SETUP.EXE): it is a PE program for machine 43620, "
     "which a Windows package cannot start.\n"},
    {"another_machines_elf_program_in_a_native_package",
     elf_program(183),
     false,
     {"--no-setup-check"},
     "",
     1,
     "sfxpack: pkg.exe: not sound: record 1 (SETUP.EXE): it is an ELF program for machine 183, "
     "which a package for this system cannot start.\n"},
    {"a_script_in_a_native_package", "#!/bin/sh\nexit 0\n", false, {}, "", 0, ""},
};

class PackerSetupCheck : public testing::TestWithParam<setup_case> {};

TEST_P(PackerSetupCheck, IsJudgedAlikeByCreateAndVerify) {
    const setup_case& c = GetParam();
    temp_directory directory;
    ASSERT_TRUE(write_file(directory.path() + "/SETUP.EXE", c.setup, 0755));
    ASSERT_TRUE(write_file(directory.path() + "/stub.exe", stub_like_image(4096)));
    std::vector<std::string> create = {"create", "-q", "-o", "pkg.exe"};
    if (c.windows_stub)
        create.insert(create.end(), {"--stub", "stub.exe"});
    else
        create.insert(create.end(), {"--target", "native"});
    create.insert(create.end(), c.options.begin(), c.options.end());
    create.push_back("SETUP.EXE");
    process_result created = run_packer(create, directory.path());
    EXPECT_EQ(created.status, 0);
    EXPECT_EQ(created.standard_error, c.create_error);

    process_result verified = run_packer({"verify", "pkg.exe"}, directory.path());
    EXPECT_EQ(verified.status, c.verify_status);
    EXPECT_EQ(verified.standard_error, c.verify_error);
    process_result unchecked =
        run_packer({"verify", "--no-setup-check", "pkg.exe"}, directory.path());
    EXPECT_EQ(unchecked.status, 0) << unchecked.standard_error;
}

INSTANTIATE_TEST_SUITE_P(EachKind, PackerSetupCheck, testing::ValuesIn(SETUP_CASES),
                         named_by_what());

}  // namespace
}  // namespace sfx::test
