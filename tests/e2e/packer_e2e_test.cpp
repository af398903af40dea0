// sfxpack end to end: packages it creates are read back by list, verify,
// extract and the native stub; inputs it must refuse leave no package behind;
// tampered packages are caught by verify as the stub would catch them.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "src/body_checksum.h"
#include "src/integrity_record.h"
#include "tests/support/named_case.h"
#include "tests/support/package_bytes.h"
#include "tests/support/package_recipe.h"
#include "tests/support/packer_runner.h"
#include "tests/support/stub_runner.h"
#include "tests/support/test_files.h"

namespace sfx::test {
namespace {

using sfx::test::operator<<;

// Every error is a single line that names the program.
void expect_one_error_line(const std::string& text) {
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    EXPECT_EQ(text.rfind("sfxpack: ", 0), 0u) << text;
}

class Packer : public ::testing::Test {
protected:
    void SetUp() override { mkdir(path("in").c_str(), 0755); }

    std::string path(const std::string& relative) const { return sandbox.root() + "/" + relative; }
    void put(const std::string& relative, const std::string& bytes, unsigned mode = 0644) {
        write_file(path(relative), bytes, mode);
    }
    // Runs sfxpack in the sandbox. A create that names no stub gets
    // --target native: these tests run the native stub, and the default
    // Windows stub may not be built.
    process_result sfxpack(const std::vector<std::string>& arguments,
                           const process_request& how = {}) {
        std::vector<std::string> given = arguments;
        const auto names = [&](const std::string& option) {
            return std::any_of(given.begin(), given.end(), [&](const std::string& argument) {
                return argument == option || argument.rfind(option + "=", 0) == 0;
            });
        };
        if (!given.empty() && given[0] == "create" && !names("--stub") && !names("--target") &&
            !names("--help"))
            given.insert(given.begin() + 1, {"--target", "native"});
        return run_packer(given, sandbox.root(), how);
    }

    stub_sandbox sandbox;  // root/, with work/ for the stub to run in
};

struct packed_file {
    std::string name;  // entry name
    std::string item;  // the ITEM argument
    std::string file;  // path below the sandbox
    std::string body;
};

TEST_F(Packer, RoundTripsThroughListVerifyTheStubAndExtract) {
    std::string every_byte;
    for (int round = 0; round < 3; ++round)
        for (int value = 0; value < 256; ++value)
            every_byte.push_back(static_cast<char>(value));
    const std::vector<packed_file> files = {
        {"SETUP.EXE", "in/SETUP.EXE", "in/SETUP.EXE", setup_program()},
        {"EMPTY.TXT", "in/EMPTY.TXT", "in/EMPTY.TXT", ""},
        {"BLOCK.BIN", "in/BLOCK.BIN", "in/BLOCK.BIN", patterned(4097, 1)},
        {"ALL.BIN", "ALL.BIN=in/every byte=.dat", "in/every byte=.dat", every_byte},
    };
    std::vector<std::string> create = {"create", "-o", "out.exe"};
    for (const packed_file& file : files) {
        put(file.file, file.body, 0755);
        create.push_back(file.item);
    }

    // No --stub: sfxpack() asks for --target native, whose stub, built beside
    // sfxpack, becomes the image.
    process_result created = sfxpack(create);
    ASSERT_EQ(created.status, 0) << created.standard_error;
    EXPECT_EQ(created.standard_error, "");
    struct stat info {};
    ASSERT_EQ(stat(path("out.exe").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0755u) << "0777 less the umask 022";
    EXPECT_EQ(info.st_size % 8, 0) << "padded to a multiple of 8";
    EXPECT_EQ(directory_names(sandbox.root()),
              (std::vector<std::string>{"in", "out.exe", "package", "work"}))
        << "no temporary file is left";

    process_result listed = sfxpack({"list", "out.exe"});
    ASSERT_EQ(listed.status, 0) << listed.standard_error;
    std::istringstream lines(listed.standard_output);
    size_t record = 0;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string number, name, offset, size;
        if (!(words >> number >> name >> offset >> size) || number != std::to_string(record + 1))
            continue;
        ASSERT_LT(record, files.size()) << line;
        EXPECT_EQ(name, files[record].name);
        EXPECT_EQ(size, std::to_string(files[record].body.size()));
        ++record;
    }
    EXPECT_EQ(record, files.size()) << listed.standard_output;

    process_result verified = sfxpack({"verify", "out.exe"});
    EXPECT_EQ(verified.status, 0) << verified.standard_error;

    run_options package_run;
    package_run.program = path("out.exe");
    stub_run run = sandbox.run(package_run);
    ASSERT_EQ(run.status, 0) << run.standard_error;
    EXPECT_TRUE(run.setup.has_value()) << "SETUP.EXE was not started";
    std::map<std::string, std::string> bodies;
    for (const packed_file& file : files)
        bodies[file.name] = file.body;
    expect_files_left(run, bodies);

    // -C makes the directory, parents included, as unzip -d does, and every
    // file written is named.
    process_result extracted = sfxpack({"extract", "-C", "extracted/deeper", "out.exe"});
    ASSERT_EQ(extracted.status, 0) << extracted.standard_error;
    std::string named;
    for (const packed_file& file : files)
        named += "extracted: " + file.name + "\n";
    EXPECT_EQ(extracted.standard_output, named);
    ASSERT_EQ(rename(path("extracted/deeper").c_str(), path("extracted.tmp").c_str()), 0);
    ASSERT_EQ(rmdir(path("extracted").c_str()), 0);
    ASSERT_EQ(rename(path("extracted.tmp").c_str(), path("extracted").c_str()), 0);
    std::vector<std::string> names;
    for (const packed_file& file : files) {
        EXPECT_TRUE(read_file(path("extracted/" + file.name)) == file.body) << file.name;
        names.push_back(file.name);
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(directory_names(path("extracted")), names) << "extract starts nothing";
    EXPECT_EQ(access(path("extracted/SETUP.EXE").c_str(), X_OK), 0);

    // -q names nothing; a directory that cannot be made is one line.
    process_result quiet = sfxpack({"extract", "-q", "-C", "again", "out.exe"});
    EXPECT_EQ(quiet.status, 0) << quiet.standard_error;
    EXPECT_EQ(quiet.standard_output, "");
    put("in/file", "a file, not a directory");
    process_result nowhere = sfxpack({"extract", "-C", "in/file/below", "out.exe"});
    EXPECT_EQ(nowhere.status, 1);
    EXPECT_NE(nowhere.standard_error.find("Unable to enter directory in/file/below"),
              std::string::npos)
        << nowhere.standard_error;
    expect_one_error_line(nowhere.standard_error);
}

// The layout's worked example: a 35328-byte image and ten bodies of the
// documented sizes. Everything up to the end record lands where documented;
// then one zero byte pads the package from 3068863 to 3068864 bytes, a
// multiple of 8, so every body starts one byte later than documented.
TEST_F(Packer, ReproducesTheWorkedExampleWithOneByteOfPadding) {
    const package_recipe example = example_package_recipe();
    put("in/image.bin", example.image);
    // The plain layout, as the worked example has it: no integrity record.
    std::vector<std::string> create = {"create",          "-o",           "example.exe",
                                       "--stub",          "in/image.bin", "--no-integrity",
                                       "--no-setup-check"};
    for (const recipe_entry& entry : example.entries) {
        put("in/" + entry.name, entry.body);
        create.push_back("in/" + entry.name);
    }
    process_result created = sfxpack(create);
    ASSERT_EQ(created.status, 0) << created.standard_error;

    const int32_t record_starts[] = {36894, 36908, 36922, 36936, 36950,
                                     36967, 36982, 36997, 37012, 37025};
    const int32_t documented_offsets[] = {37043,  184492, 232108, 233064, 233093,
                                          539759, 547951, 558703, 751484, 3068858};
    const int32_t padding = 1;

    std::string bytes = read_file(path("example.exe"));
    ASSERT_EQ(bytes.size(), 3068863u + padding);
    EXPECT_TRUE(bytes.compare(0, 35328, example.image) == 0);
    EXPECT_EQ(bytes.substr(35328, 1536), std::string(1536, '\0'));
    EXPECT_EQ(bytes.substr(36864, 30), table_marker());
    for (size_t i = 0; i < example.entries.size(); ++i) {
        const recipe_entry& entry = example.entries[i];
        size_t start = static_cast<size_t>(record_starts[i]);
        EXPECT_EQ(bytes.substr(start, entry.name.size() + 1), entry.name + '\0');
        int32_t offset = documented_offsets[i] + padding;
        EXPECT_EQ(le32_at(bytes, start + entry.name.size() + 1), offset) << entry.name;
        EXPECT_TRUE(bytes.compare(static_cast<size_t>(offset), entry.body.size(), entry.body) == 0)
            << entry.name;
    }
    EXPECT_EQ(bytes.substr(36904, 4), std::string("\xB4\x90\x00\x00", 4));
    EXPECT_EQ(bytes.substr(37038, 5 + padding), std::string(5 + padding, '\0'))
        << "end record with zero reserved bytes, then the padding";

    std::string expected_json =
        "{\"format\": 2, \"package\": \"example.exe\", \"package_length\": 3068864, "
        "\"signed\": false, \"marker_offset\": 36864, \"table_offset\": 36894, "
        "\"first_body_offset\": 37044, \"bodies_end\": 3068864, \"integrity_record\": false, "
        "\"entries\": [";
    for (size_t i = 0; i < example.entries.size(); ++i) {
        int32_t offset = documented_offsets[i] + padding;
        expected_json += (i == 0 ? "" : ", ") + std::string("{\"record\": ") +
                         std::to_string(i + 1) + ", \"name\": \"" + example.entries[i].name +
                         "\", \"offset\": " + std::to_string(offset) +
                         ", \"size\": " + std::to_string(example.entries[i].body.size()) + "}";
    }
    expected_json += "]}\n";
    process_result listed = sfxpack({"list", "--json", "example.exe"});
    ASSERT_EQ(listed.status, 0) << listed.standard_error;
    EXPECT_EQ(listed.standard_output, expected_json);
}

struct refused_create {
    const char* what;
    std::vector<std::string> arguments;  // after "create -o out.exe"
    const char* message;                 // part of the one error line
};

class PackerRefusedInput : public Packer, public ::testing::WithParamInterface<refused_create> {
protected:
    void SetUp() override {
        Packer::SetUp();
        put("in/SETUP.EXE", setup_program(), 0755);
        put("in/a.txt", "a");
        put("in/empty.bin", "");
        for (int i = 1; i <= 13; ++i)
            put("in/F" + std::to_string(i) + ".TXT", "f");
        put("in/marked.exe", stub_like_image(5002) + table_marker() + std::string(100, '\0'));
        // Sparse: no disk space, and no body is read before the size is refused.
        put("in/huge.bin", "");
        ASSERT_EQ(truncate(path("in/huge.bin").c_str(), (int64_t{1} << 31) - 100), 0);
        put("in/image.bin", stub_like_image(4096));  // a 32-bit Windows stub
        put("in/windows.exe", stub_like_image(64));  // a PE program
        put("in/arm64.exe", pe_program(0xAA64));
        put("in/aarch64", elf_program(183));
        put("in/x86_64", elf_program(62));
        // A file that begins with a sound integrity record, sized so that
        // without a record of its own the package has no padding before it
        // (the table ends 59 bytes past the 8-aligned marker: 3 mod 8).
        unsigned char record[sfx::INTEGRITY_RECORD_SIZE];
        sfx::encode_integrity_record(sfx::integrity_record{}, record);
        std::string begins_with_record(reinterpret_cast<const char*>(record), sizeof record);
        while ((3 + begins_with_record.size() + setup_program().size()) % 8 != 0)
            begins_with_record += 'x';
        put("in/record.bin", begins_with_record);
        ASSERT_EQ(mkfifo(path("in/fifo").c_str(), 0644), 0);
    }
};

TEST_P(PackerRefusedInput, FailsWithOneLineAndLeavesNoPackage) {
    std::vector<std::string> arguments = {"create", "-o", "out.exe"};
    arguments.insert(arguments.end(), GetParam().arguments.begin(), GetParam().arguments.end());
    std::vector<std::string> before = directory_names(sandbox.root());

    process_result refused = sfxpack(arguments);
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.standard_error.find(GetParam().message), std::string::npos)
        << refused.standard_error;
    expect_one_error_line(refused.standard_error);
    EXPECT_EQ(directory_names(sandbox.root()), before) << "no package, no temporary file";

    put("out.exe", "an earlier package");
    EXPECT_EQ(sfxpack(arguments).status, 1);
    EXPECT_EQ(read_file(path("out.exe")), "an earlier package");
}

INSTANTIATE_TEST_SUITE_P(
    EachRule, PackerRefusedInput,
    ::testing::Values(
        refused_create{
            "stub_holds_marker",
            {"--stub", "in/marked.exe", "--no-setup-check", "in/SETUP.EXE"},
            "in/marked.exe: unusable stub: its image contains the table marker at offset 5002"},
        refused_create{
            "a_program_that_is_no_stub",
            {"--stub", "/bin/true", "in/a.txt"},
            "/bin/true: not a stub: a program that does not search for the table marker"},
        refused_create{"empty_stub",
                       {"--stub", "in/empty.bin", "in/SETUP.EXE"},
                       "in/empty.bin: not a stub: not a program image"},
        refused_create{"missing_stub",
                       {"--stub", "nosuch", "in/a.txt"},
                       "nosuch: cannot open the stub image: No such file or directory"},
        refused_create{"thirteen_entries",
                       {"--no-setup", "in/F1.TXT", "in/F2.TXT", "in/F3.TXT", "in/F4.TXT",
                        "in/F5.TXT", "in/F6.TXT", "in/F7.TXT", "in/F8.TXT", "in/F9.TXT",
                        "in/F10.TXT", "in/F11.TXT", "in/F12.TXT", "in/F13.TXT"},
                       "out.exe: too many entries: 13 given, a package holds at most 12"},
        refused_create{"no_setup_program", {"in/a.txt"}, "no entry is named SETUP.EXE"},
        refused_create{"setup_in_other_case",
                       {"setup.exe=in/SETUP.EXE", "in/a.txt"},
                       "no entry is named SETUP.EXE, the program the package starts (setup.exe "
                       "differs from it only in letter case: give it as SETUP.EXE=in/SETUP.EXE)"},
        refused_create{"setup_in_other_case_by_its_base_name",
                       {"in/a.txt", "in/setup.exe"},
                       "(setup.exe differs from it only in letter case: give it as "
                       "SETUP.EXE=in/setup.exe)\n"},
        refused_create{"setup_no_pe_program_for_windows",
                       {"--stub", "in/image.bin", "in/SETUP.EXE"},
                       "in/SETUP.EXE: refused as SETUP.EXE: it is "},
        refused_create{"setup_a_pe_program_for_native",
                       {"SETUP.EXE=in/windows.exe"},
                       "in/windows.exe: refused as SETUP.EXE: it is a PE program for i386, which "
                       "a package for this system cannot start (give --no-setup-check"},
        refused_create{"setup_an_elf_program_for_windows",
                       {"--stub", "in/image.bin", "SETUP.EXE=in/x86_64"},
                       "in/x86_64: refused as SETUP.EXE: it is an ELF program for machine 62, "
                       "which a Windows package cannot start (give --no-setup-check"},
        refused_create{"setup_an_arm64_pe_program_for_windows",
                       {"--stub", "in/image.bin", "SETUP.EXE=in/arm64.exe"},
                       "in/arm64.exe: refused as SETUP.EXE: it is a PE program for machine "
                       "43620, which a Windows package cannot start"},
        refused_create{"setup_another_machines_elf_program_for_native",
                       {"SETUP.EXE=in/aarch64"},
                       "in/aarch64: refused as SETUP.EXE: it is an ELF program for machine 183, "
                       "which a package for this system cannot start"},
        refused_create{"a_plain_package_whose_first_body_reads_as_its_record",
                       {"--no-integrity", "R.BIN=in/record.bin", "in/SETUP.EXE"},
                       "in/record.bin: cannot pack first with --no-integrity: it begins with an "
                       "integrity record"},
        refused_create{"stub_for_another_target",
                       {"--target=windows-x86_64", "--stub", "in/image.bin", "in/SETUP.EXE"},
                       "in/image.bin: wrong stub for --target windows-x86_64: it is a PE program "
                       "for i386"},
        refused_create{"windows_stub_as_native",
                       {"--target", "native", "--stub=in/image.bin", "in/SETUP.EXE"},
                       "in/image.bin: wrong stub for --target native: it is a PE program"},
        refused_create{"a_text_as_stub",
                       {"--stub", "in/a.txt", "in/a.txt"},
                       "in/a.txt: not a stub: not a program image (no PE or ELF header)"},
        // Neither is read: a FIFO would block, a device never end.
        refused_create{"stub_a_fifo",
                       {"--stub", "in/fifo", "in/SETUP.EXE"},
                       "in/fifo: not a stub: not a regular file"},
        refused_create{"stub_a_device",
                       {"--stub", "/dev/zero", "in/SETUP.EXE"},
                       "/dev/zero: not a stub: not a regular file"},
        refused_create{
            "name_of_13",
            {"in/SETUP.EXE", "LONGNAME1.TXT=in/a.txt"},
            "in/a.txt: bad entry name \"LONGNAME1.TXT\": it is longer than 12 characters"},
        refused_create{"empty_name", {"in/SETUP.EXE", "=in/a.txt"}, "is empty"},
        refused_create{"name_with_directory",
                       {"in/SETUP.EXE", "SUB/A.TXT=in/a.txt"},
                       "in/a.txt: bad entry name \"SUB/A.TXT\": names cannot hold folders; every "
                       "file lands in the folder the package runs in (give A.TXT=in/a.txt)\n"},
        // Too long as well: the folder is the mistake named.
        refused_create{"long_name_with_directory",
                       {"in/SETUP.EXE", "sub/README.TXT=in/a.txt"},
                       "bad entry name \"sub/README.TXT\": names cannot hold folders"},
        refused_create{"name_with_a_backslash_folder",
                       {"in/SETUP.EXE", "SUB\\A.TXT=in/a.txt"},
                       "bad entry name \"SUB\\A.TXT\": names cannot hold folders"},
        refused_create{
            "device_name", {"in/SETUP.EXE", "con.txt=in/a.txt"}, "is a reserved device name"},
        refused_create{
            "name_outside_ascii",
            {"in/SETUP.EXE", "CAF\xE9.TXT=in/a.txt"},
            "in/a.txt: bad entry name \"CAF\\xE9.TXT\": it holds characters outside ASCII, "
            "whose meaning depends on the code page"},
        refused_create{"the_same_file_twice",
                       {"--no-setup", "in/a.txt", "in/a.txt"},
                       "in/a.txt: bad entry name \"a.txt\": it is given twice (the same file)"},
        refused_create{"names_differ_in_case",
                       {"in/SETUP.EXE", "A.TXT=in/a.txt", "a.txt=in/a.txt"},
                       "bad entry name \"a.txt\": it is already taken by \"A.TXT\""},
        refused_create{
            "missing_input", {"in/SETUP.EXE", "in/missing.txt"}, "in/missing.txt: cannot open"},
        refused_create{
            "directory_input", {"in/SETUP.EXE", "DIR=in"}, "in: cannot pack: not a regular file"},
        refused_create{"two_gib", {"in/SETUP.EXE", "in/huge.bin"}, "must stay under 2 GiB"},
        // procfs reports size 0 and then delivers bytes: a file that grew.
        refused_create{"input_changes_size",
                       {"in/SETUP.EXE", "VERSION=/proc/version"},
                       "/proc/version: cannot pack: it changed size while being packed"}),
    named_by_what());

// verify compares a package's stub with the one sfxpack ships: a copy of
// sfxpack with a stand-in Windows stub beside it, as the Windows ZIP keeps
// them, makes packages whose stub is that one, then damaged and branded.
TEST_F(Packer, VerifyTellsTheShippedStubFromBrandedAndDamagedOnes) {
    const std::string version = [&] {
        const std::string line = sfxpack({"--version"}).standard_output;  // "sfxpack 1.0.0\n"
        return line.substr(8, line.size() - 9);
    }();
    auto utf16 = [](const std::string& text) {
        std::string wide;
        for (char c : text)
            wide += std::string(1, c) + '\0';
        return wide;
    };
    std::string shipped = stub_like_image(8192);
    shipped.replace(2048, 64, utf16("SfxDefaultStub") + std::string(4, '\0') + utf16(version) +
                                  std::string(2, '\0'));
    mkdir(path("zip").c_str(), 0755);
    mkdir(path("zip/stubs").c_str(), 0755);
    mkdir(path("zip/stubs/windows-i686").c_str(), 0755);
    put("zip/stubs/windows-i686/sfxstub.exe", shipped);
    put("zip/sfxpack", read_file(std::string(SFX_BIN_DIR) + "/sfxpack"), 0755);
    put("in/SETUP.EXE", stub_like_image(64));
    put("in/branded.exe", stub_like_image(8192));
    auto zip_sfxpack = [&](const std::vector<std::string>& arguments) {
        process_request request;
        request.executable = path("zip/sfxpack");
        request.arguments = {"sfxpack"};
        request.arguments.insert(request.arguments.end(), arguments.begin(), arguments.end());
        request.directory = sandbox.root();
        return run_process(request);
    };

    ASSERT_EQ(zip_sfxpack({"create", "-q", "-o", "ok.exe", "in/SETUP.EXE"}).status, 0);
    process_result verified = zip_sfxpack({"verify", "ok.exe"});
    EXPECT_EQ(verified.status, 0) << verified.standard_error;
    EXPECT_NE(verified.standard_output.find("; stub: the windows-i686 stub sfxpack ships\n"),
              std::string::npos)
        << verified.standard_output;
    EXPECT_NE(zip_sfxpack({"verify", "--json", "ok.exe"}).standard_output.find("\"stub\": \"shipped\""),
              std::string::npos);

    // A branded stub is no problem; it is said to be one.
    ASSERT_EQ(
        zip_sfxpack({"create", "-q", "--stub", "in/branded.exe", "-o", "b.exe", "in/SETUP.EXE"})
            .status,
        0);
    verified = zip_sfxpack({"verify", "b.exe"});
    EXPECT_EQ(verified.status, 0) << verified.standard_error;
    EXPECT_NE(verified.standard_output.find("; stub: not one sfxpack ships (a branded or other stub)"),
              std::string::npos)
        << verified.standard_output;

    // One byte of the stub's code changed: every checksum still holds, but
    // the package is not sound.
    std::string damaged = read_file(path("ok.exe"));
    damaged[5000] = '\x90';
    put("damaged.exe", damaged);
    verified = zip_sfxpack({"verify", "damaged.exe"});
    EXPECT_EQ(verified.status, 1);
    EXPECT_EQ(verified.standard_error,
              "sfxpack: damaged.exe: not sound: its stub is a damaged copy of the windows-i686 "
              "stub sfxpack ships (it differs from byte 5000 on): make the package again.\n");
}

// Packing into the stub or one of the inputs would destroy it.
TEST_F(Packer, RefusesToWriteOverItsOwnInput) {
    put("in/SETUP.EXE", setup_program(), 0755);
    const std::vector<std::vector<std::string>> overwrites = {
        {"create", "-o", "in/SETUP.EXE", "in/SETUP.EXE"},
        {"create", "-o", "in/image.exe", "--stub", "in/image.exe", "in/SETUP.EXE"},
    };
    put("in/image.exe", stub_like_image(64));
    for (const std::vector<std::string>& arguments : overwrites) {
        process_result refused = sfxpack(arguments);
        EXPECT_EQ(refused.status, 1);
        EXPECT_NE(
            refused.standard_error.find(arguments[2] + ": cannot replace: it is also an input"),
            std::string::npos)
            << refused.standard_error;
        expect_one_error_line(refused.standard_error);
    }
    EXPECT_EQ(read_file(path("in/SETUP.EXE")), setup_program());
    EXPECT_EQ(read_file(path("in/image.exe")), stub_like_image(64));
}

// One line on success: the package, its entries and size, the target, the
// stub (branded when it lacks our default version resource) and the record.
TEST_F(Packer, SaysWhatItMadeUnlessQuiet) {
    put("in/SETUP.EXE", setup_program(), 0755);
    put("in/A.TXT", "a");
    process_result made = sfxpack({"create", "-o", "out.exe", "in/SETUP.EXE", "in/A.TXT"});
    ASSERT_EQ(made.status, 0) << made.standard_error;
    const std::string size = std::to_string(read_file(path("out.exe")).size());
    const std::string& line = made.standard_output;
    EXPECT_EQ(line.rfind("out.exe: 2 entries, " + size + " bytes, target native, stub ", 0), 0u)
        << line;
    EXPECT_NE(line.find("sfxstub, integrity record on\n"), std::string::npos) << line;
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;

    process_result quiet = sfxpack({"create", "-qo", "out.exe", "in/SETUP.EXE", "in/A.TXT"});
    EXPECT_EQ(quiet.status, 0) << quiet.standard_error;
    EXPECT_EQ(quiet.standard_output, "");

    // A Windows stub of the user's own, with a PE SETUP.EXE: its target is
    // told by its machine.
    put("in/image.bin", stub_like_image(4096));
    put("in/windows.exe", stub_like_image(64));
    process_result branded = sfxpack({"create", "--output=w.exe", "--stub", "in/image.bin",
                                      "--no-integrity", "SETUP.EXE=in/windows.exe"});
    ASSERT_EQ(branded.status, 0) << branded.standard_error;
    EXPECT_EQ(branded.standard_output,
              "w.exe: 1 entry, " + std::to_string(read_file(path("w.exe")).size()) +
                  " bytes, target windows-i686, stub in/image.bin (branded), integrity record "
                  "off\n");
}

struct existing_output {
    const char* what;
    const char* reason;  // after "out.exe: cannot replace: "
    bool (*make)(const std::string& out_path, const std::string& sandbox);  // false: skip
};

// What an OUT, or a file that extract would replace, that is not a regular
// file of the user's own may be. Each is refused with its reason, and is what
// it was after the refusal.
const existing_output existing_outputs[] = {
    {"symbolic_link", "a symbolic link",
     [](const std::string& out, const std::string& sandbox) {
         return write_file(sandbox + "/in/linked", "linked") &&
                symlink((sandbox + "/in/linked").c_str(), out.c_str()) == 0;
     }},
    {"fifo", "a FIFO",
     [](const std::string& out, const std::string&) { return mkfifo(out.c_str(), 0644) == 0; }},
    {"directory", "a directory",
     [](const std::string& out, const std::string&) { return mkdir(out.c_str(), 0755) == 0; }},
    {"socket", "a socket",
     [](const std::string& out, const std::string&) {
         const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         if (out.size() >= sizeof address.sun_path) return false;
         out.copy(address.sun_path, out.size());
         const bool bound =
             bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
         close(listener);
         return bound;
     }},
    {"read_only", "read-only",
     [](const std::string& out, const std::string&) {
         return write_file(out, "an earlier package", 0444);
     }},
    // Only root can give a file away; as any other user the case is skipped.
    {"another_users", "another user's file",
     [](const std::string& out, const std::string&) {
         return geteuid() == 0 && write_file(out, "an earlier package", 0666) &&
                chown(out.c_str(), 65534, 65534) == 0;
     }},
};

class PackerExistingOutput : public Packer,
                             public ::testing::WithParamInterface<existing_output> {};

TEST_P(PackerExistingOutput, IsNeverReplaced) {
    put("in/SETUP.EXE", setup_program(), 0755);
    if (!GetParam().make(path("out.exe"), sandbox.root())) GTEST_SKIP() << "cannot be made here";
    struct stat before {};
    ASSERT_EQ(lstat(path("out.exe").c_str(), &before), 0);
    const std::vector<std::string> names = directory_names(sandbox.root());

    process_result refused = sfxpack({"create", "-o", "out.exe", "in/SETUP.EXE"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.standard_error.rfind(
                  std::string("sfxpack: out.exe: cannot replace: ") + GetParam().reason + " (", 0),
              0u)
        << refused.standard_error;
    expect_one_error_line(refused.standard_error);
    struct stat after {};
    ASSERT_EQ(lstat(path("out.exe").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_size, before.st_size);
    EXPECT_EQ(directory_names(sandbox.root()), names) << "no temporary file is left";
}

// extract refuses the same files with the same reason, after the stub's own
// line, and writes nothing, not even the entry before.
TEST_P(PackerExistingOutput, IsNeverReplacedByExtract) {
    put("in/SETUP.EXE", setup_program(), 0755);
    put("in/other", "packed");
    ASSERT_EQ(sfxpack({"create", "-o", "pkg.exe", "in/SETUP.EXE", "OUT.EXE=in/other"}).status, 0);
    ASSERT_EQ(mkdir(path("dest").c_str(), 0755), 0);
    if (!GetParam().make(path("dest/OUT.EXE"), sandbox.root()))
        GTEST_SKIP() << "cannot be made here";
    struct stat before {};
    ASSERT_EQ(lstat(path("dest/OUT.EXE").c_str(), &before), 0);

    process_result refused = sfxpack({"extract", "-C", "dest", "pkg.exe"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.standard_error.rfind(
                  std::string("sfxpack: pkg.exe: cannot extract: Unable to open output file "
                              "OUT.EXE: cannot replace: ") +
                      GetParam().reason + " (",
                  0),
              0u)
        << refused.standard_error;
    expect_one_error_line(refused.standard_error);
    struct stat after {};
    ASSERT_EQ(lstat(path("dest/OUT.EXE").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(directory_names(path("dest")), std::vector<std::string>{"OUT.EXE"});
}

INSTANTIATE_TEST_SUITE_P(EachKind, PackerExistingOutput, ::testing::ValuesIn(existing_outputs),
                         named_by_what());

// The temporary package's name does not grow with OUT's: an OUT of the
// longest name the file system allows is written.
TEST_F(Packer, WritesAnOutputOfTheLongestName) {
    put("in/SETUP.EXE", setup_program(), 0755);
    const std::string name = std::string(251, 'p') + ".exe";
    process_result made = sfxpack({"create", "-q", "-o", name, "in/SETUP.EXE"});
    EXPECT_EQ(made.status, 0) << made.standard_error;
    EXPECT_EQ(sfxpack({"verify", name}).status, 0);
}

// A package that replaces one of the user's own, in another folder, keeps its
// permission bits as the stub's files do, runnable by whoever may read it
// and without set-user-ID; the temporary file is made in that folder (a
// rename cannot cross file systems) and goes with the rename.
TEST_F(Packer, ReplacingAPackageKeepsItsModeRunnable) {
    put("in/SETUP.EXE", setup_program(), 0755);
    ASSERT_EQ(mkdir(path("dest").c_str(), 0755), 0);
    put("dest/out.exe", "old");
    ASSERT_EQ(chmod(path("dest/out.exe").c_str(), 04640), 0);
    process_result made = sfxpack({"create", "-q", "-o", "dest/out.exe", "in/SETUP.EXE"});
    ASSERT_EQ(made.status, 0) << made.standard_error;
    struct stat info {};
    ASSERT_EQ(stat(path("dest/out.exe").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0750u);
    EXPECT_EQ(directory_names(path("dest")), std::vector<std::string>{"out.exe"});
    EXPECT_EQ(sfxpack({"verify", "dest/out.exe"}).status, 0);
}

// One rule for every name in JSON: valid UTF-8 as itself, every other byte
// and the backslash itself as \xNN, so that no two paths look alike.
TEST_F(Packer, JsonTellsEveryPathApart) {
    put("in/SETUP.EXE", setup_program(), 0755);
    ASSERT_EQ(sfxpack({"create", "-q", "-o", "pkg.exe", "in/SETUP.EXE"}).status, 0);
    const std::string package = read_file(path("pkg.exe"));
    const struct {
        std::string file;
        std::string json;
    } cases[] = {
        {"a\\xC3.exe", "\"a\\\\x5CxC3.exe\""},                  // a real backslash
        {"a\xC3.exe", "\"a\\\\xC3.exe\""},                      // a byte that is no UTF-8
        {"\xD0\xBF\xC3\xA9.exe", "\"\xD0\xBF\xC3\xA9.exe\""},   // UTF-8 as itself
        {"\xED\xA0\x80.exe", "\"\\\\xED\\\\xA0\\\\x80.exe\""},  // a surrogate is no UTF-8
        {"q\"\x01.exe", "\"q\\\"\\u0001.exe\""},
    };
    for (const auto& c : cases) {
        put(c.file, package, 0755);
        process_result listed = sfxpack({"list", "--json", c.file});
        EXPECT_EQ(listed.status, 0) << listed.standard_error;
        EXPECT_NE(listed.standard_output.find("\"package\": " + c.json + ","), std::string::npos)
            << c.json << " in " << listed.standard_output;
    }
}

// A cut package whose record caught the cut: verify --json tells what it
// read (the record, its entry count, the file's length) and null for what it
// could not (where the bodies end).
TEST_F(Packer, VerifyJsonTellsWhatItReadOfACutPackage) {
    put("in/SETUP.EXE", setup_program(), 0755);
    put("in/A.TXT", "a");
    put("in/B.TXT", "b");
    ASSERT_EQ(
        sfxpack({"create", "-q", "-o", "pkg.exe", "in/SETUP.EXE", "in/A.TXT", "in/B.TXT"}).status,
        0);
    std::string bytes = read_file(path("pkg.exe"));
    bytes.pop_back();
    put("cut.exe", bytes, 0755);
    process_result verified = sfxpack({"verify", "--json", "cut.exe"});
    EXPECT_EQ(verified.status, 1);
    EXPECT_EQ(verified.standard_output.rfind(
                  "{\"format\": 2, \"package\": \"cut.exe\", \"sound\": false, "
                  "\"package_length\": " +
                      std::to_string(bytes.size()) +
                      ", \"entries\": 3, \"bodies_end\": null, \"integrity_record\": true, "
                      "\"problems\": [\"cut.exe: not sound: Invalid file table in the package: the "
                      "package is ",
                  0),
              0u)
        << verified.standard_output;
}

// Names that differ only in letter case are only advice: every body is still
// checked, and each damaged one listed.
// Every damaged body is reported whatever else is wrong with the table: a
// name that only advice is about (case), or one that breaks the name rule.
TEST_F(Packer, VerifyChecksEveryBodyBesideOtherFindings) {
    put("in/SETUP.EXE", setup_program(), 0755);
    put("in/A.TXT", "first body");
    put("in/B.TXT", "second body");
    ASSERT_EQ(
        sfxpack({"create", "-q", "-o", "pkg.exe", "in/SETUP.EXE", "in/A.TXT", "in/B.TXT"}).status,
        0);
    const struct {
        const char* renamed;  // B.TXT's new name, of the same length
        const char* finding;
    } cases[] = {
        {"a.TXT", "records 2 (A.TXT) and 3 (a.TXT) differ only in letter case"},
        {"B|TXT", "record 3 name \"B|TXT\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.renamed);
        std::string bytes = read_file(path("pkg.exe"));
        // B.TXT is renamed, and the record's table checksum follows, as a
        // hand-made package of that table would have it.
        const size_t table = bytes.find(table_marker()) + table_marker().size();
        const size_t b_name = bytes.find(std::string("B.TXT\0", 6), table);
        ASSERT_NE(b_name, std::string::npos);
        bytes.replace(b_name, 5, c.renamed);
        const size_t table_end = b_name + 6 + 4 + 5;  // B.TXT's record, then the end record
        // The last magic: the stub's code holds one too.
        const size_t record_at = bytes.rfind("SFXINTEG");
        ASSERT_NE(record_at, std::string::npos);
        sfx::integrity_record record{};
        ASSERT_EQ(sfx::decode_integrity_record(
                      reinterpret_cast<const unsigned char*>(bytes.data()) + record_at, record),
                  sfx::integrity_state::valid);
        record.table_checksum = sfx::checksum_of(
            reinterpret_cast<const unsigned char*>(bytes.data()) + table, table_end - table);
        unsigned char encoded[sfx::INTEGRITY_RECORD_SIZE];
        sfx::encode_integrity_record(record, encoded);
        bytes.replace(record_at, sizeof encoded, reinterpret_cast<const char*>(encoded),
                      sizeof encoded);
        // Then both small bodies, the last bytes of the package, are damaged.
        bytes[bytes.size() - 1] ^= 1;
        bytes[bytes.size() - std::string("second body").size() - 1] ^= 1;
        put("bad.exe", bytes, 0755);

        process_result verified = sfxpack({"verify", "bad.exe"});
        EXPECT_EQ(verified.status, 1);
        const std::string& report = verified.standard_error;
        for (const std::string& finding :
             {std::string(c.finding),
              std::string("bad.exe: not sound: The contents of A.TXT in the package are damaged"),
              "bad.exe: not sound: The contents of " + std::string(c.renamed) +
                  " in the package are damaged"})
            EXPECT_NE(report.find(finding), std::string::npos) << finding << " in:\n" << report;
        EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 3) << report;
    }
}

// A name outside ASCII, which create refuses, in a hand-made package: verify
// reports it as one line, list --json shows each such byte as the text \xNN.
TEST_F(Packer, ReportsANameOutsideAsciiInAHandMadePackage) {
    package_recipe recipe =
        recipe_behind_image({{"SETUP.EXE", setup_program(), {}}, {"CAF\xE9.TXT", "caf\xE9", {}}});
    put("hand-made.exe", build_package(recipe), 0755);

    process_result verified = sfxpack({"verify", "hand-made.exe"});
    EXPECT_EQ(verified.status, 1);
    expect_one_error_line(verified.standard_error);
    EXPECT_NE(verified.standard_error.find(
                  "hand-made.exe: not sound: record 2 holds the byte 0xE9 outside "
                  "ASCII; what it means depends on the code page"),
              std::string::npos)
        << verified.standard_error;

    process_result listed = sfxpack({"list", "--json", "hand-made.exe"});
    EXPECT_EQ(listed.status, 0) << listed.standard_error;
    EXPECT_NE(listed.standard_output.find("\"name\": \"CAF\\\\xE9.TXT\""), std::string::npos)
        << listed.standard_output;
}

// Past a file-size limit the write fails instead of killing sfxpack (no
// SIGXFSZ): one line, status 1, no temporary file, no package, and an
// earlier package of that name kept.
TEST_F(Packer, AFileSizeLimitLeavesNoPackage) {
    put("in/SETUP.EXE", setup_program(), 0755);
    put("in/BIG.BIN", patterned(1024 * 1024, 4));
    const std::vector<std::string> create = {"create", "-o", "out.exe", "in/SETUP.EXE",
                                             "in/BIG.BIN"};
    process_request limited;
    limited.file_size_limit = 512 * 1024;
    std::vector<std::string> before = directory_names(sandbox.root());

    process_result refused = sfxpack(create, limited);
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.standard_error.find("out.exe: cannot write the package file"),
              std::string::npos)
        << refused.standard_error;
    expect_one_error_line(refused.standard_error);
    EXPECT_EQ(directory_names(sandbox.root()), before) << "no package, no temporary file";

    put("out.exe", "an earlier package");
    EXPECT_EQ(sfxpack(create, limited).status, 1);
    EXPECT_EQ(read_file(path("out.exe")), "an earlier package");
}

// A signal that ends sfxpack while it writes a big package removes the
// temporary package: nothing is left but the inputs.
class PackerInterrupted : public Packer, public ::testing::WithParamInterface<int> {};

TEST_P(PackerInterrupted, LeavesNoTemporaryPackage) {
    put("in/SETUP.EXE", setup_program(), 0755);
    // Sparse: 200 MiB to write take long enough to be interrupted.
    put("in/BIG.BIN", "");
    ASSERT_EQ(truncate(path("in/BIG.BIN").c_str(), int64_t{200} << 20), 0);
    std::vector<std::string> before = directory_names(sandbox.root());

    bool signalled = false;
    process_request interrupted;
    interrupted.while_running = [&](pid_t packer) {
        // Once the temporary package has bytes in it, sfxpack has long since
        // noted its name for removal.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!signalled && std::chrono::steady_clock::now() < deadline) {
            for (const std::string& name : directory_names(sandbox.root())) {
                struct stat info {};
                if (name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0 &&
                    stat(path(name).c_str(), &info) == 0 && info.st_size > 0) {
                    signalled = kill(packer, GetParam()) == 0;
                    break;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    process_result run =
        sfxpack({"create", "-o", "out.exe", "in/SETUP.EXE", "in/BIG.BIN"}, interrupted);
    ASSERT_TRUE(signalled) << "no temporary package appeared; status " << run.status;
    EXPECT_EQ(run.status, 128 + GetParam()) << "ended by the signal it was sent";
    EXPECT_EQ(directory_names(sandbox.root()), before) << "no package, no temporary file";
}

INSTANTIATE_TEST_SUITE_P(EachSignal, PackerInterrupted, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& tested) {
                             return tested.param == SIGTERM  ? "SIGTERM"
                                    : tested.param == SIGINT ? "SIGINT"
                                                             : "SIGHUP";
                         });

// extract, like the stub, gives a file it replaces the earlier file's mode
// and group (root may give any group).
TEST_F(Packer, ExtractKeepsTheModeAndGroupOfAReplacedFile) {
    if (geteuid() != 0) GTEST_SKIP() << "giving a file a group of another needs root";
    put("in/SETUP.EXE", setup_program(), 0755);
    put("in/SHARED.TXT", "new");
    ASSERT_EQ(sfxpack({"create", "-o", "pkg.exe", "in/SETUP.EXE", "in/SHARED.TXT"}).status, 0);
    ASSERT_EQ(mkdir(path("out").c_str(), 0755), 0);
    put("out/SHARED.TXT", "old", 0664);
    ASSERT_EQ(chown(path("out/SHARED.TXT").c_str(), 0, 100), 0);
    process_result extracted = sfxpack({"extract", "-C", "out", "pkg.exe"});
    ASSERT_EQ(extracted.status, 0) << extracted.standard_error;
    struct stat info {};
    ASSERT_EQ(stat(path("out/SHARED.TXT").c_str(), &info), 0);
    EXPECT_EQ(read_file(path("out/SHARED.TXT")), "new");
    EXPECT_EQ(info.st_mode & 07777, 0664u);
    EXPECT_EQ(info.st_gid, 100u);
}

// A package that holds an entry of its own file name, extracted where it
// lies: the entry would replace the very package being read. extract refuses
// it, as the stub does, the package stays whole, and the SETUP.EXE before it
// is not put in place either: a failed extract writes nothing.
TEST_F(Packer, ExtractNeverReplacesThePackageItReads) {
    put("in/image.bin", stub_like_image(100));
    put("in/SETUP.EXE", "setup");
    put("in/other", "an entry named like the package");
    ASSERT_EQ(sfxpack({"create", "-o", "pkg.exe", "--stub", "in/image.bin", "--no-setup-check",
                       "in/SETUP.EXE", "pkg.exe=in/other"})
                  .status,
              0);
    const std::string package = read_file(path("pkg.exe"));
    process_result extracted = sfxpack({"extract", "pkg.exe"});
    EXPECT_EQ(extracted.status, 1);
    EXPECT_NE(extracted.standard_error.find(
                  "Unable to open output file pkg.exe: cannot replace: the package being read"),
              std::string::npos)
        << extracted.standard_error;
    EXPECT_TRUE(read_file(path("pkg.exe")) == package);
    EXPECT_EQ(directory_names(sandbox.root()),
              (std::vector<std::string>{"in", "package", "pkg.exe", "work"}));
}

// Four records, each then broken in its own way: verify reports every breach,
// and list, extract and the stub itself refuse the package.
TEST_F(Packer, VerifyReportsEveryBreachOfATamperedPackage) {
    put("in/image.bin", stub_like_image(100));
    for (const char* name : {"SETUP.EXE", "A.TXT", "B.TXT", "C.TXT"})
        put(std::string("in/") + name, name);
    // Without an integrity record, which would refuse the changed table whole.
    ASSERT_EQ(sfxpack({"create", "-o", "good.exe", "--stub", "in/image.bin", "--no-integrity",
                       "--no-setup-check", "in/SETUP.EXE", "in/A.TXT", "in/B.TXT", "in/C.TXT"})
                  .status,
              0);
    EXPECT_EQ(sfxpack({"verify", "--no-setup-check", "good.exe"}).status, 0);

    std::string bytes = read_file(path("good.exe"));
    const size_t table = 4096 + 30;  // the image is filled up to 4096
    ASSERT_EQ(bytes.substr(table, 10), std::string("SETUP.EXE\0", 10));
    bytes[table + 8] = 'F';              // SETUP.EXF: nothing to start
    bytes[table + 14 + 1] = '/';         // A/TXT: a directory part
    bytes[table + 24] = 'c';             // c.TXT: C.TXT in other case
    bytes[table + 34 + 6 + 3] = '\x7F';  // C.TXT's offset: past the end
    put("bad.exe", bytes, 0755);

    process_result verified = sfxpack({"verify", "bad.exe"});
    EXPECT_EQ(verified.status, 1);
    const std::string& report = verified.standard_error;
    const std::string outside = "record 4 (C.TXT) offset " +
                                std::to_string(le32_at(bytes, table + 34 + 6)) +
                                " lies outside the package";
    for (const std::string& breach :
         {std::string("record 2 name \"A/TXT\" contains a path separator"), outside,
          std::string("records 3 (c.TXT) and 4 (C.TXT) differ only in letter case"),
          std::string("no record is named SETUP.EXE")})
        EXPECT_NE(report.find(breach), std::string::npos) << breach << " in:\n" << report;
    EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 4) << report;

    EXPECT_EQ(sfxpack({"list", "bad.exe"}).status, 1);
    mkdir(path("extracted").c_str(), 0755);
    EXPECT_EQ(sfxpack({"extract", "-C", "extracted", "bad.exe"}).status, 1);
    EXPECT_TRUE(directory_names(path("extracted")).empty());

    // The same archive behind the real stub: its offsets no longer fit the
    // bodies, but the stub checks the whole table first and refuses it.
    sandbox.write_package(stub_image() + bytes.substr(4096));
    run_options options;
    options.expect_setup = false;
    stub_run run = sandbox.run(options);
    EXPECT_EQ(run.status, 4);
    EXPECT_TRUE(run.files.empty());
}

// What sfxpack answers at the process boundary: the help and the version on
// standard output with status 0, and a refused command line as one line
// that names the program and where to read more, with status 2. Which
// complaint each mistake gets is the command-line parser's unit table.
struct invocation {
    const char* what;
    std::vector<std::string> arguments;
    int status;
    const char* output;  // part of standard output (status 0) or of the error line
};

class PackerInvocation : public Packer, public ::testing::WithParamInterface<invocation> {
protected:
    void SetUp() override {
        Packer::SetUp();
        put("in/a.txt", "not a package");
    }
};

TEST_P(PackerInvocation, AnswersWithItsStatus) {
    process_result run = sfxpack(GetParam().arguments);
    EXPECT_EQ(run.status, GetParam().status);
    const std::string& text = run.status == 0 ? run.standard_output : run.standard_error;
    EXPECT_NE(text.find(GetParam().output), std::string::npos) << text;
    if (run.status != 0) expect_one_error_line(run.standard_error);
}

INSTANTIATE_TEST_SUITE_P(
    UsageAndInformation, PackerInvocation,
    ::testing::Values(
        invocation{"help",
                   {"--help"},
                   0,
                   "sfxpack create -o OUT [--target TARGET] [--stub STUB] [--no-setup]"},
        invocation{"help_of_a_command",
                   {"extract", "--help"},
                   0,
                   "Usage: sfxpack extract [-C DIR] [-q] PKG"},
        invocation{"help_of_create_names_its_options",
                   {"create", "--help"},
                   0,
                   "--no-integrity    leave out the integrity record"},
        invocation{"version", {"--version"}, 0, "sfxpack "},
        invocation{"nothing", {}, 2, "sfxpack: command line: no command given: see sfxpack --help\n"},
        invocation{"unknown_command",
                   {"pack", "x"},
                   2,
                   "sfxpack: pack: unknown command: see sfxpack --help\n"},
        invocation{"mistake_in_a_command",
                   {"create", "-o", "a.exe", "--target=dos", "in/a.txt"},
                   2,
                   "sfxpack: create: unknown target 'dos' (windows-i686, windows-x86_64 or "
                   "native): see sfxpack create --help\n"}),
    named_by_what());

// The reading commands, given a file that is no package or none at all.
INSTANTIATE_TEST_SUITE_P(
    NotAPackage, PackerInvocation,
    ::testing::Values(
        invocation{"verify_as_json",
                   {"verify", "--json", "in/a.txt"},
                   1,
                   "sfxpack: in/a.txt: not sound: not a package (no table marker found)"},
        invocation{"missing_package",
                   {"list", "none.exe"},
                   1,
                   "none.exe: cannot open: No such file or directory"},
        invocation{"not_a_package",
                   {"verify", "in/a.txt"},
                   1,
                   "in/a.txt: not sound: not a package (no table marker found)"}),
    named_by_what());

}  // namespace
}  // namespace sfx::test
