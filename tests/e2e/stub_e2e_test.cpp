// The built stub, run as a user would run a package: in a fresh directory,
// with the archive appended to its own file. Each case states the whole
// outcome: status, standard error, the files left and whether SETUP.EXE ran.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "src/layout.h"
#include "tests/support/named_case.h"
#include "tests/support/package_bytes.h"
#include "tests/support/package_recipe.h"
#include "tests/support/stub_runner.h"
#include "tests/support/test_files.h"

namespace {

using sfx::test::package_recipe;
using sfx::test::patterned;
using sfx::test::recipe_entry;
using sfx::test::stub_run;
using sfx::test::stub_sandbox;

const char MARKER_MESSAGE[] = "Unable to locate Table Marker.\n";

std::string open_message(const std::string& name) {
    return "Unable to open output file " + name + ".\n";
}

recipe_entry setup_entry() {
    return {sfx::SETUP_PROGRAM_NAME, sfx::test::setup_program(), {}};
}

// A table with SETUP.EXE among ordinary files, bodies across block sizes.
std::vector<recipe_entry> ordinary_entries() {
    return {{"DATA1.CAB", patterned(10000, 1), {}},
            setup_entry(),
            {"EMPTY.TXT", "", {}},
            {"BLOCK.BIN", patterned(4096, 2), {}},
            {"LICENSE1.TXT", patterned(4097, 3), {}},
            {"LAST.DAT", patterned(5, 4), {}}};
}

std::map<std::string, std::string> files_of(const std::vector<recipe_entry>& entries) {
    std::map<std::string, std::string> files;
    for (const recipe_entry& entry : entries)
        files[entry.name] = entry.body;
    return files;
}

// What a run must end with.
struct outcome {
    int status = 0;
    // Standard error: the whole text; or, when `error_mentions` is set, the
    // start of its one line, which must also hold `error_mentions`.
    std::string error;
    std::string error_mentions;
    std::map<std::string, std::string> files;  // regular files left in work/
    std::set<std::string> others;              // other entries left in work/
    bool setup_runs = false;
};

// Where a case runs; elsewhere it is skipped, with its skip_reason.
enum class runs_on { every_build, native_only, windows_only };

struct scenario {
    package_recipe archive;  // the whole package: archive_of puts the stub's image in front
    std::map<std::string, std::string> existing;  // regular files in work/ before the run
    // A SETUP.EXE of an earlier run lies in work/: every outcome keeps it.
    bool earlier_setup = false;
    runs_on runs = runs_on::every_build;
    const char* skip_reason = nullptr;
    int64_t grow_to = -1;       // make the package this long, sparse
    size_t work_disk_size = 0;  // when set, work/ is a tmpfs of this many bytes
    sfx::test::run_options options;
    // Readies the sandbox once the package is written, and sets how the stub
    // is started where that needs the sandbox's paths. It never changes what
    // the case expects.
    std::function<void(stub_sandbox&, sfx::test::run_options&)> prepare;
    outcome expected;  // natively, and under Wine unless under_wine says otherwise
    // Both Windows builds (i686 under wine, x86_64 under wine64), where
    // Windows answers otherwise than POSIX.
    std::optional<outcome> under_wine;
    std::map<std::string, unsigned> modes;  // permission bits of files left, natively
    // Checks what an outcome cannot state (a file outside work/, an owner,
    // an attribute) once the stub has run.
    std::function<void(const stub_sandbox&, const stub_run&)> check;
};

// What every failing run must show besides its own outcome: nothing
// written, SETUP.EXE of an earlier run still there and not started.
scenario refused(package_recipe archive, const std::string& error) {
    scenario s;
    s.archive = std::move(archive);
    s.earlier_setup = true;
    s.expected.status = sfx::FAILURE_STATUS;
    s.expected.error = error;
    return s;
}

// `entries` behind the stub's image.
package_recipe archive_of(std::vector<recipe_entry> entries) {
    package_recipe archive;
    archive.image = sfx::test::stub_image();
    archive.entries = std::move(entries);
    return archive;
}

// A table the stub must refuse as a whole, for `problem`.
scenario refused_table(package_recipe archive, const std::string& problem) {
    scenario s = refused(std::move(archive), "Invalid file table in ");
    s.expected.error_mentions = problem;
    return s;
}

// The outcome of a run that extracts every entry of `s` and starts SETUP.EXE.
outcome every_file_written(const scenario& s) {
    outcome o;
    o.files = files_of(s.archive.entries);
    o.setup_runs = true;
    return o;
}

// Gives work/ an earlier version of every entry of `s` but those its prepare
// makes (`made_by_prepare`), each with a mode of its own (a file already in
// s.existing keeps its content), and expects every one back as it was, byte
// for byte and mode for mode: a failed run changes nothing in the folder.
void keeps_earlier_versions(scenario& s, const std::set<std::string>& made_by_prepare = {}) {
    static const unsigned MODES[] = {0600, 0640, 0750, 0700, 0644};
    std::map<std::string, unsigned> chosen;
    for (const recipe_entry& entry : s.archive.entries) {
        if (made_by_prepare.count(entry.name) != 0 || chosen.count(entry.name) != 0) continue;
        chosen[entry.name] = MODES[chosen.size() % std::size(MODES)];
        if (entry.name == sfx::SETUP_PROGRAM_NAME) {
            s.earlier_setup = true;
        } else {
            s.existing.emplace(entry.name, "the earlier " + entry.name);
            s.expected.files[entry.name] = s.existing[entry.name];
        }
    }
    for (const auto& [name, mode] : chosen)
        s.modes[name] = mode;
    auto prepared = s.prepare;
    s.prepare = [chosen, prepared](stub_sandbox& sandbox, sfx::test::run_options& options) {
        for (const auto& [name, mode] : chosen)
            ASSERT_EQ(chmod((sandbox.work_dir() + "/" + name).c_str(), mode), 0) << name;
        if (prepared) prepared(sandbox, options);
    };
}

// ---------------------------------------------------------------------------

// The permission bits a run under umask 022 gives new files: SETUP.EXE
// runnable, the others not.
std::map<std::string, unsigned> usual_modes(const std::vector<recipe_entry>& entries) {
    std::map<std::string, unsigned> modes;
    for (const recipe_entry& entry : entries)
        modes[entry.name] = entry.name == sfx::SETUP_PROGRAM_NAME ? 0755u : 0644u;
    return modes;
}

scenario main_path() {
    scenario s;
    s.archive = archive_of(ordinary_entries());
    s.expected = every_file_written(s);
    s.modes = usual_modes(s.archive.entries);
    return s;
}

scenario with_arguments() {
    scenario s = main_path();
    s.options.arguments = {"-x", "SETUP.EXE", "--extract=/tmp", "/S", "", "Unable to"};
    return s;
}

scenario by_relative_path() {
    scenario s = main_path();
    s.options.program = "../package/package.exe";
    return s;
}

scenario through_a_symlink() {
    scenario s = main_path();
    s.runs = runs_on::native_only;
    s.prepare = [](stub_sandbox& sandbox, sfx::test::run_options& options) {
        std::string link = sandbox.root() + "/link-to-package";
        ASSERT_EQ(symlink(sandbox.package_path().c_str(), link.c_str()), 0);
        options.program = link;
    };
    return s;
}

scenario with_foreign_argv0() {
    scenario s = main_path();
    s.runs = runs_on::native_only;
    // A real program without a marker: a stub that read argv[0] would fail.
    s.options.argv0 = "/bin/sh";
    return s;
}

// A case whose SETUP.EXE is the shell recorder with `prelude` run first,
// packed after `entries`.
scenario with_setup_prelude(const std::string& prelude, std::vector<recipe_entry> entries) {
    scenario s;
    s.runs = runs_on::native_only;
    std::string recorder = sfx::test::setup_program();
    entries.push_back(
        {"SETUP.EXE", "#!/bin/sh\n" + prelude + recorder.substr(recorder.find('\n') + 1), {}});
    s.archive = archive_of(entries);
    s.expected = every_file_written(s);
    return s;
}

// SETUP.EXE records only once the test has seen the stub end (and then
// leaves a file GO): a stub that waited for it would never end.
scenario not_waiting_for_setup() {
    scenario s = with_setup_prelude(
        "tries=0\n"
        "while [ ! -e GO ]; do\n"
        "  tries=$((tries + 1)); [ $tries -lt 2000 ] || exit 1\n"
        "  sleep 0.01\n"
        "done\n",
        {});
    s.expected.files["GO"] = "";
    s.prepare = [](stub_sandbox& sandbox, sfx::test::run_options& options) {
        std::string go = sandbox.work_dir() + "/GO";
        options.after_exit = [go] { sfx::test::write_file(go, ""); };
    };
    return s;
}

// SETUP.EXE lists every descriptor it was given beyond the standard three
// and its own script; any left is the stub's, and shows as LEAKED.TXT.
scenario no_descriptor_inherited() {
    return with_setup_prelude(
        "here=$(pwd -P)\n"
        "for fd in /proc/$$/fd/*; do\n"
        "  [ \"${fd##*/}\" -gt 2 ] && readlink \"$fd\" >> FDS.TXT 2>/dev/null\n"
        "done\n"
        "grep -v -x -e \"$here/SETUP.EXE\" FDS.TXT > LEAKED.TXT\n"
        "[ -s LEAKED.TXT ] || rm LEAKED.TXT\n"
        "rm -f FDS.TXT\n",
        {{"DATA1.CAB", patterned(70000, 8), {}}});
}

// SETUP.EXE starts with the signal state the stub was started with, not
// the stub's own: none blocked, SIGPIPE and SIGXFSZ (which the stub ignores
// for itself) at their default so that a pipeline in a setup script ends as
// it should, and every other signal as it was. (The C library keeps signals
// 32 and 33 for itself and hands them on ignored, whatever the caller asks;
// the standard signals are 1 to 31.)
scenario setup_with_signals(std::vector<int> ignored_at_start, const char* expected) {
    scenario s = with_setup_prelude(
        "blocked=$(awk '/^SigBlk:/ { print $2 }' /proc/$$/status)\n"
        "ignored=$(awk '/^SigIgn:/ { print $2 }' /proc/$$/status)\n"
        "printf 'blocked %x, ignored %x\\n' $((0x$blocked)) $((0x$ignored & 0x7FFFFFFF)) "
        "> SIGNALS.TXT\n",
        {});
    s.options.ignored_signals = std::move(ignored_at_start);
    s.expected.files["SIGNALS.TXT"] = expected;
    return s;
}

scenario setup_with_default_signals() {
    return setup_with_signals({}, "blocked 0, ignored 0\n");
}

// As under nohup in a shell's background job: SIGHUP (bit 0), SIGINT (1)
// and SIGQUIT (2) stay ignored; SIGPIPE and SIGXFSZ, ignored too, do not.
scenario setup_with_nohup_signals() {
    return setup_with_signals({SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGXFSZ},
                              "blocked 0, ignored 7\n");
}

// Whether `pid` has not yet ended (a zombie has).
bool still_running(pid_t pid) {
    std::ifstream stat_file("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat_file, line);
    const size_t state = line.rfind(") ");
    return state != std::string::npos && line.size() > state + 2 && line[state + 2] != 'Z';
}

// How many descriptors `pid` holds on files of `directory`: its outputs.
int files_open_in(pid_t pid, const std::string& directory) {
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    int open_files = 0;
    for (const std::string& fd : sfx::test::directory_names(fds)) {
        char target[4096];
        const ssize_t length = readlink((fds + "/" + fd).c_str(), target, sizeof target - 1);
        if (length <= 0) continue;
        target[length] = '\0';
        if (std::string(target).rfind(directory + "/", 0) == 0) ++open_files;
    }
    return open_files;
}

// SIGINT, SIGTERM or SIGHUP in the middle of the last body, FIRST.TXT
// written whole already: the run ends as the signal ends a process, no
// temporary file is left, named or hidden, and nothing is replaced.
scenario interrupted_by(int signal_number) {
    scenario s = refused(archive_of({{"FIRST.TXT", "one", {}}, {"BIG.BIN", patterned(1, 9), {}}}),
                         "");
    s.runs = runs_on::native_only;
    s.skip_reason = "signals are POSIX; Wine delivers no console event to the stub here";
    s.grow_to = int64_t{1} << 30;  // a sparse last body: long enough to be interrupted
    s.prepare = [signal_number](stub_sandbox& sandbox, sfx::test::run_options& options) {
        const std::string work = sandbox.work_dir();
        options.while_running = [work, signal_number](pid_t stub) {
            auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (still_running(stub) && std::chrono::steady_clock::now() < deadline) {
                // FIRST.TXT's file, held open, and BIG.BIN's, open while
                // it is written.
                if (files_open_in(stub, work) >= 2) {
                    kill(stub, signal_number);
                    return;
                }
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        };
    };
    keeps_earlier_versions(s);
    s.expected.status = 128 + signal_number;
    return s;
}

// Modes as the user left them: a replaced regular file of the user's own
// keeps its permission bits (a private file stays private), never its
// set-user-ID bit; a new file gets the usual mode.
scenario replacing_keeps_modes() {
    scenario s;
    s.runs = runs_on::native_only;
    s.archive = archive_of({{"PRIVATE.TXT", "new", {}},
                            {"TOOL.SH", "new", {}},
                            {"SUID.BIN", "new", {}},
                            {"NEW.TXT", "new", {}},
                            setup_entry()});
    s.existing = {{"PRIVATE.TXT", "old"}, {"TOOL.SH", "old"}, {"SUID.BIN", "old"}};
    s.prepare = [](stub_sandbox& sandbox, sfx::test::run_options&) {
        ASSERT_EQ(chmod((sandbox.work_dir() + "/PRIVATE.TXT").c_str(), 0600), 0);
        ASSERT_EQ(chmod((sandbox.work_dir() + "/SUID.BIN").c_str(), 04755), 0);
    };
    s.expected = every_file_written(s);
    s.modes = {{"PRIVATE.TXT", 0600}, {"TOOL.SH", 0755}, {"SUID.BIN", 0755}, {"NEW.TXT", 0644}};
    return s;
}

// A replaced regular file of the user's own keeps its group where the user
// may give that group: root any, another user only one of their own groups.
// Run as nobody (in no group but its own), a file of group 100 comes back in
// nobody's group, replaced all the same; run as root it stays in group 100,
// so that the access the mode gives the group is still the group's.
scenario replacing_keeps_group(bool unprivileged) {
    scenario s;
    s.runs = runs_on::native_only;
    s.skip_reason = "groups are POSIX";
    s.archive = archive_of({{"GROUP.TXT", "new", {}}, setup_entry()});
    s.existing = {{"GROUP.TXT", "old"}};
    s.prepare = [unprivileged](stub_sandbox& sandbox, sfx::test::run_options& options) {
        const std::string file = sandbox.work_dir() + "/GROUP.TXT";
        if (geteuid() != 0) GTEST_SKIP() << "giving a file away needs root";
        ASSERT_EQ(chown(file.c_str(), unprivileged ? 65534 : 0, 100), 0);
        ASSERT_EQ(chmod(file.c_str(), 0664), 0);
        if (!unprivileged) return;
        options.unprivileged = true;
        // mkdtemp's 0700 would keep an unprivileged stub out of the sandbox.
        ASSERT_EQ(chmod(sandbox.root().c_str(), 0755), 0);
        ASSERT_EQ(chmod(sandbox.work_dir().c_str(), 0777), 0);
    };
    s.expected = every_file_written(s);
    s.modes = {{"GROUP.TXT", 0664}};
    s.check = [unprivileged](const stub_sandbox& sandbox, const stub_run&) {
        struct stat info {};
        ASSERT_EQ(stat((sandbox.work_dir() + "/GROUP.TXT").c_str(), &info), 0);
        EXPECT_EQ(info.st_gid, unprivileged ? 65534u : 100u);
    };
    return s;
}

scenario replacing_files() {
    scenario s;
    s.archive = archive_of({{"OLD.TXT", "new", {}},
                            {"TWICE.TXT", "the earlier body, which is longer", {}},
                            setup_entry(),
                            {"TWICE.TXT", "later", {}},
                            {"GROWN.DAT", "body", {}}});
    s.archive.trailer = " and what was appended";
    s.existing = {{"OLD.TXT", std::string(50000, 'o')}, {"KEPT.TXT", "not in the package"}};
    s.expected.files = {{"OLD.TXT", "new"},
                        {"TWICE.TXT", "later"},
                        {"SETUP.EXE", sfx::test::setup_program()},
                        {"GROWN.DAT", "body and what was appended"},
                        {"KEPT.TXT", "not in the package"}};
    s.expected.setup_runs = true;
    return s;
}

// A SETUP.EXE of an earlier run that cannot be executed is replaced by one
// that can, and started.
scenario replacing_an_unrunnable_setup() {
    scenario s = main_path();
    s.earlier_setup = true;
    s.runs = runs_on::native_only;
    s.prepare = [](stub_sandbox& sandbox, sfx::test::run_options&) {
        ASSERT_EQ(chmod((sandbox.work_dir() + "/SETUP.EXE").c_str(), 0644), 0);
    };
    return s;
}

scenario empty_table() {
    scenario s;
    s.archive = archive_of({});
    s.earlier_setup = true;
    s.expected.setup_runs = true;
    return s;
}

scenario without_setup() {
    scenario s;
    s.archive = archive_of({{"README.TXT", "read me", {}}});
    s.expected.files = files_of(s.archive.entries);
    s.options.expect_setup = false;
    return s;
}

// The stub's image alone, or with only `after` behind it.
package_recipe image_followed_by(const std::string& after) {
    package_recipe archive = archive_of({});
    archive.marker = after;
    archive.raw_table = "";
    return archive;
}

scenario without_archive() {
    return refused(image_followed_by(""), MARKER_MESSAGE);
}

scenario marker_at_the_end() {
    return refused(image_followed_by(sfx::test::table_marker()), MARKER_MESSAGE);
}

// The third entry's name is a folder that holds a file: refused before any
// file is written, the folder as it was. `stored` is the folder's name as
// the file system holds it, where that differs from the entry's bytes.
scenario third_file_unopenable(const std::string& third = "THIRD.TXT",
                               std::string stored = "") {
    if (stored.empty()) stored = third;
    scenario s;
    s.archive = archive_of({setup_entry(),
                            {"SECOND.TXT", patterned(9000, 5), {}},
                            {third, "three", {}},
                            {"FOURTH.TXT", "four", {}}});
    s.prepare = [stored](stub_sandbox& sandbox, sfx::test::run_options&) {
        const std::string folder = sandbox.work_dir() + "/" + stored;
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
        ASSERT_TRUE(sfx::test::write_file(folder + "/KEEP", "inside"));
    };
    keeps_earlier_versions(s, {third});
    s.expected.status = sfx::FAILURE_STATUS;
    s.expected.error = open_message(third);
    s.expected.others = {stored};
    s.check = [stored](const stub_sandbox& sandbox, const stub_run&) {
        EXPECT_EQ(sfx::test::read_file(sandbox.work_dir() + "/" + stored + "/KEEP"), "inside");
    };
    return s;
}

// A symbolic link of the last entry's name is never written through, and its
// target outside work/ keeps its content; the entries before it replace
// nothing. Windows shows a link as a reparse point, which the stub refuses;
// Wine shows a Unix link as the file it points to, and the stub replaces the
// link itself.
scenario symlink_in_place() {
    scenario s;
    s.archive =
        archive_of({{"FIRST.TXT", "one", {}}, setup_entry(), {"LINK.TXT", "written through", {}}});
    s.prepare = [](stub_sandbox& sandbox, sfx::test::run_options&) {
        std::string target = sandbox.root() + "/target";
        sfx::test::write_file(target, "untouched");
        ASSERT_EQ(symlink(target.c_str(), (sandbox.work_dir() + "/LINK.TXT").c_str()), 0);
    };
    s.under_wine = every_file_written(s);
    keeps_earlier_versions(s, {"LINK.TXT"});
    s.expected.status = sfx::FAILURE_STATUS;
    s.expected.error = open_message("LINK.TXT");
    s.expected.others = {"LINK.TXT"};
    s.check = [](const stub_sandbox& sandbox, const stub_run&) {
        EXPECT_EQ(sfx::test::read_file(sandbox.root() + "/target"), "untouched");
    };
    return s;
}

// The last entry's name is a file of the user's own, writable by its mode,
// that nothing may rename or replace (the immutable flag), which neither
// the mode nor Windows' attributes show: the stub finds out only when it puts
// the files in place, after FIRST.TXT and SETUP.EXE have replaced their
// earlier versions, which come back.
scenario rename_fails_in_place() {
    scenario s;
    s.archive = archive_of({{"FIRST.TXT", "one", {}}, setup_entry(), {"FIXED.TXT", "new", {}}});
    s.prepare = [](stub_sandbox& sandbox, sfx::test::run_options&) {
        const std::string fixed = sandbox.work_dir() + "/FIXED.TXT";
        ASSERT_TRUE(sfx::test::write_file(fixed, "fixed"));
        if (!sfx::test::set_immutable(fixed, true))
            GTEST_SKIP() << "the immutable flag needs root and a file system that has it: "
                         << strerror(errno);
    };
    keeps_earlier_versions(s, {"FIXED.TXT"});
    s.expected.status = sfx::FAILURE_STATUS;
    s.expected.error = open_message("FIXED.TXT");
    s.expected.files["FIXED.TXT"] = "fixed";
    s.check = [](const stub_sandbox& sandbox, const stub_run&) {
        EXPECT_TRUE(sfx::test::set_immutable(sandbox.work_dir() + "/FIXED.TXT", false));
    };
    return s;
}

scenario write_fails() {
    scenario s;
    s.runs = runs_on::native_only;
    s.skip_reason = "a file-size limit (RLIMIT_FSIZE) exists only on POSIX";
    s.archive = archive_of({{"SMALL.TXT", patterned(1000, 6), {}},
                            {"BIG.BIN", patterned(300 * 1024, 7), {}},
                            setup_entry()});
    // Nothing larger than 64 KiB can be written: the second body fails.
    s.options.file_size_limit = 64 * 1024;
    keeps_earlier_versions(s);
    s.expected.status = sfx::FAILURE_STATUS;
    s.expected.error = "Unable to write output file BIG.BIN.\n";
    return s;
}

// The body fits the 256 KiB output buffer: every fwrite succeeds and only
// the flush before the close meets the limit.
scenario write_fails_at_the_flush() {
    scenario s = write_fails();
    s.archive.entries[1].body = patterned(100 * 1024, 7);
    return s;
}

// Standard error is a pipe nobody reads: the message is lost, but the run
// still ends with status 4 and a cleaned-up directory, not with SIGPIPE.
scenario failure_with_standard_error_closed() {
    scenario s = third_file_unopenable();
    s.runs = runs_on::native_only;
    s.skip_reason = "a write to a closed pipe raises SIGPIPE only on POSIX";
    s.options.standard_error_closed = true;
    s.expected.error.clear();
    return s;
}

// work/ is a disk of 64 KiB, room for SETUP.EXE but not for BIG.BIN: the
// failed write is reported, the partial body removed, the old BIG.BIN kept
// and SETUP.EXE, though complete, not started. A body of 100 KiB fits the
// output buffer, so only the last flush fails.
scenario disk_full(size_t big_size) {
    scenario s = refused(archive_of({setup_entry(), {"BIG.BIN", patterned(big_size, 9), {}}}),
                         "Unable to write output file BIG.BIN.\n");
    s.existing = {{"BIG.BIN", "the old file"}};
    keeps_earlier_versions(s);
    s.work_disk_size = 64 * 1024;
    return s;
}

// A hard link of an entry's name: the name gets the body as a new file, the
// other link (outside work/) keeps its content.
scenario hard_link_in_place() {
    scenario s;
    s.archive = archive_of({{"SHARED.TXT", "the package's body", {}}, setup_entry()});
    s.expected = every_file_written(s);
    s.prepare = [](stub_sandbox& sandbox, sfx::test::run_options&) {
        std::string other = sandbox.root() + "/target";
        ASSERT_TRUE(sfx::test::write_file(other, "the other link's content"));
        ASSERT_EQ(link(other.c_str(), (sandbox.work_dir() + "/SHARED.TXT").c_str()), 0);
    };
    s.check = [](const stub_sandbox& sandbox, const stub_run&) {
        EXPECT_EQ(sfx::test::read_file(sandbox.root() + "/target"), "the other link's content");
    };
    return s;
}

// A FIFO or device node of an entry's name is neither opened (a FIFO would
// block, a device take the body) nor replaced (a rename would turn it into a
// regular file): the run stops before any file is written. The device has
// /dev/null's numbers, so a stub that wrote through it would harm nothing.
// Windows has neither, and Wine cannot show one as a file: the stub refuses
// the name there too.
scenario node_in_place(mode_t type) {
    scenario s;
    s.archive = archive_of({{"FIRST.TXT", "one", {}}, {"NODE.TXT", "the body", {}}, setup_entry()});
    s.prepare = [type](stub_sandbox& sandbox, sfx::test::run_options&) {
        std::string node = sandbox.work_dir() + "/NODE.TXT";
        if (mknod(node.c_str(), type | 0644, type == S_IFCHR ? makedev(1, 3) : 0) != 0)
            GTEST_SKIP() << "cannot make the node (a device needs root): " << strerror(errno);
    };
    keeps_earlier_versions(s, {"NODE.TXT"});
    s.expected.status = sfx::FAILURE_STATUS;
    s.expected.error = open_message("NODE.TXT");
    s.expected.others = {"NODE.TXT"};
    if (type == S_IFCHR) {
        s.check = [](const stub_sandbox&, const stub_run&) {
            struct stat device {};
            ASSERT_EQ(stat("/dev/null", &device), 0);
            EXPECT_TRUE(S_ISCHR(device.st_mode));
            EXPECT_EQ(device.st_rdev, makedev(1, 3));
        };
    }
    return s;
}

// A SETUP.EXE planted by another user, writable by everyone, is neither
// written into (it would stay the planter's) nor replaced: only a file of the
// user's own is. The run stops before any file is written, and the planted
// file is not started.
scenario planted_setup() {
    scenario s;
    s.runs = runs_on::native_only;
    s.skip_reason = "file owners are POSIX";
    s.archive = archive_of({{"FIRST.TXT", "one", {}}, setup_entry()});
    s.prepare = [](stub_sandbox& sandbox, sfx::test::run_options&) {
        std::string planted = sandbox.work_dir() + "/SETUP.EXE";
        ASSERT_TRUE(sfx::test::write_file(planted, "planted by another user", 0666));
        if (chown(planted.c_str(), 65534, 65534) != 0)
            GTEST_SKIP() << "planting a file of another user needs root: " << strerror(errno);
    };
    keeps_earlier_versions(s, {"SETUP.EXE"});
    s.expected.status = sfx::FAILURE_STATUS;
    s.expected.error = open_message("SETUP.EXE");
    s.expected.files["SETUP.EXE"] = "planted by another user";
    s.check = [](const stub_sandbox& sandbox, const stub_run&) {
        struct stat info {};
        ASSERT_EQ(stat((sandbox.work_dir() + "/SETUP.EXE").c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, 65534u);
    };
    return s;
}

// A read-only file of an entry's name, the user's own, stays as it is, as
// on Windows, though root could write it: the rename would replace it
// whatever its mode. Nothing before it is written either.
scenario read_only_in_place() {
    scenario s;
    s.archive = archive_of({{"FIRST.TXT", "one", {}}, {"KEPT.TXT", "replaced", {}}, setup_entry()});
    s.prepare = [](stub_sandbox& sandbox, sfx::test::run_options&) {
        ASSERT_TRUE(sfx::test::write_file(sandbox.work_dir() + "/KEPT.TXT", "read-only", 0444));
    };
    keeps_earlier_versions(s, {"KEPT.TXT"});
    s.expected.status = sfx::FAILURE_STATUS;
    s.expected.error = open_message("KEPT.TXT");
    s.expected.files["KEPT.TXT"] = "read-only";
    return s;
}

// A hidden file replaced stays hidden (Wine keeps the attribute in an
// extended attribute of the file, where the test can see it).
scenario replacing_keeps_attributes() {
    scenario s;
    s.runs = runs_on::windows_only;
    s.skip_reason = "file attributes are Windows'";
    s.archive = archive_of({{"HIDDEN.TXT", "new", {}}, setup_entry()});
    s.existing = {{"HIDDEN.TXT", "old"}};
    s.prepare = [](stub_sandbox& sandbox, sfx::test::run_options&) {
        const std::string hidden = sandbox.work_dir() + "/HIDDEN.TXT";
        if (setxattr(hidden.c_str(), "user.DOSATTRIB", "0x2", 3, 0) != 0)
            GTEST_SKIP() << "no extended attributes here: " << strerror(errno);
    };
    s.check = [](const stub_sandbox& sandbox, const stub_run&) {
        char value[64] = {};
        const std::string hidden = sandbox.work_dir() + "/HIDDEN.TXT";
        ASSERT_GT(getxattr(hidden.c_str(), "user.DOSATTRIB", value, sizeof value - 1), 0);
        EXPECT_NE(strtoul(value, nullptr, 16) & 0x2, 0u) << value;
    };
    s.expected = every_file_written(s);
    return s;
}

// An entry named like the running package: the package is the user's
// download and is never replaced, so the stub stops at that entry.
scenario entry_named_like_the_package() {
    scenario s;
    s.archive =
        archive_of({{"FIRST.TXT", "one", {}}, {"PKG.EXE", "overwritten", {}}, setup_entry()});
    s.prepare = [](stub_sandbox& sandbox, sfx::test::run_options&) {
        std::string package = sfx::test::read_file(sandbox.package_path());
        ASSERT_TRUE(sfx::test::write_file(sandbox.work_dir() + "/PKG.EXE", package, 0755));
    };
    s.options.program = "./PKG.EXE";
    keeps_earlier_versions(s, {"PKG.EXE"});
    s.expected.status = sfx::FAILURE_STATUS;
    s.expected.error = open_message("PKG.EXE");
    s.expected.files["PKG.EXE"] = sfx::test::build_package(s.archive);
    return s;
}

// The package is removed before it starts: the stub reads its own file, not
// whatever its path names (here nothing).
scenario from_a_removed_file() {
    scenario s = main_path();
    s.runs = runs_on::native_only;
    s.options.exec_unlinked = true;
    return s;
}

// The package may be run but not read: the stub cannot open its own file.
scenario package_unreadable() {
    scenario s = refused(archive_of({setup_entry()}), "Unable to open package file ");
    s.expected.error_mentions = "/package/package.exe.";
    s.runs = runs_on::native_only;
    // Root would read it all the same.
    s.options.unprivileged = true;
    s.prepare = [](stub_sandbox& sandbox, sfx::test::run_options&) {
        // mkdtemp's 0700 would keep an unprivileged stub out of the sandbox.
        ASSERT_EQ(chmod(sandbox.root().c_str(), 0755), 0);
        ASSERT_EQ(chmod(sandbox.package_path().c_str(), 0111), 0);
    };
    return s;
}

scenario path_too_long() {
    scenario s = refused(archive_of({setup_entry()}),
                         "Unable to find the path of the running program.\n");
    s.runs = runs_on::native_only;
    s.prepare = [](stub_sandbox& sandbox, sfx::test::run_options& options) {
        options.program_descriptor =
            sandbox.write_deep_package(sfx::test::read_file(sandbox.package_path()));
        ASSERT_GE(options.program_descriptor, 0);
    };
    return s;
}

std::vector<recipe_entry> numbered(int count) {
    std::vector<recipe_entry> entries;
    for (int i = 0; i < count; ++i)
        entries.push_back({"FILE" + std::to_string(i) + ".TXT", "x", {}});
    return entries;
}

scenario thirteen_records() {
    return refused_table(archive_of(numbered(13)), "more than 12 records");
}

scenario long_name() {
    return refused_table(archive_of({setup_entry(), {"ABCDEFGHI.TXT", "x", {}}}),
                         "record 2 has a name longer than 12 characters");
}

scenario no_end_record() {
    package_recipe archive = archive_of({});
    archive.raw_table = std::string("SETUP.EXE\0\x01\x02", 12);
    return refused_table(archive, "no end record");
}

scenario negative_offset() {
    package_recipe archive = archive_of({setup_entry(), {"A.TXT", "a", -1}});
    return refused_table(archive, "record 2 (A.TXT) offset -1 lies outside the package");
}

scenario offset_past_the_end() {
    package_recipe archive = archive_of({setup_entry(), {"A.TXT", "a", {}}});
    sfx::test::point_past_end(archive, 1, 1);
    return refused_table(archive, "lies outside the package");
}

scenario decreasing_offsets() {
    package_recipe archive = archive_of({setup_entry(), {"A.TXT", "abc", {}}});
    // SETUP.EXE's body one byte further on than the next record's.
    int32_t setup_offset = sfx::test::table_start_of(archive) + 14 + 10 + 5;
    archive.entries[0].offset = setup_offset + 1;
    archive.entries[1].offset = setup_offset;
    return refused_table(archive, "is lower than record 1's");
}

// An installer carrying another package as a body, its own marker damaged:
// the scan finds the inner marker, whose table's offsets count from the
// inner file and all lie before that table's end, inside the outer file.
scenario inner_package_behind_a_damaged_marker() {
    package_recipe inner = archive_of({{"SETUP.EXE", "the inner setup", {}}});
    inner.image = std::string(300, 'i');
    scenario s = refused_table(archive_of({setup_entry(),
                                           {"INNER.EXE", sfx::test::build_package(inner), {}}}),
                               "lies before the end of the table at");
    s.archive.marker = sfx::test::table_marker();
    (*s.archive.marker)[5] = static_cast<char>((*s.archive.marker)[5] ^ 0x01);
    return s;
}

// A name the stub refuses; the message shows it as `shown` when given.
// A name the table check refuses, shown in the message as `shown`; on
// Windows as `shown_on_windows` where that differs: there the name's bytes
// are letters of the ANSI code page (1252 in Wine's default prefix), shown
// as UTF-8, its controls escaped.
scenario unsafe_name(const std::string& name, const std::string& shown = "",
                     const std::string& shown_on_windows = "") {
    scenario s = refused_table(archive_of({setup_entry(), {name, "escaped", {}}}), "record 2 name");
    if (!shown.empty()) s.expected.error_mentions = "record 2 name \"" + shown + "\"";
    if (!shown_on_windows.empty()) {
        s.under_wine = s.expected;
        s.under_wine->error_mentions = "record 2 name \"" + shown_on_windows + "\"";
    }
    return s;
}

scenario too_large() {
    scenario s = refused_table(archive_of({setup_entry(), {"BIG.DAT", "", {}}}),
                               "the package file is 2 GiB or larger");
    s.grow_to = int64_t{1} << 31;
    return s;
}

// The package started as `folder`/instalačka.exe below package/, beside a
// decoy instalacka.exe, the look-alike that a path in the ANSI code page
// would name instead ("č" becomes "c"; Cyrillic and Japanese become "?"):
// the stub must open its own file by the system's own path.
void start_in_folder(scenario& s, const std::string& folder) {
    s.prepare = [folder](stub_sandbox& sandbox, sfx::test::run_options& options) {
        std::string directory = sandbox.root() + "/package/" + folder;
        ASSERT_EQ(mkdir(directory.c_str(), 0755), 0);
        ASSERT_TRUE(sfx::test::write_file(directory + "/instalačka.exe",
                                          sfx::test::read_file(sandbox.package_path()), 0755));
        package_recipe decoy = archive_of({{"DECOY.TXT", "the wrong package", {}}});
        ASSERT_TRUE(sfx::test::write_file(directory + "/instalacka.exe",
                                          sfx::test::build_package(decoy), 0755));
        options.program = directory + "/instalačka.exe";
    };
}

scenario started_in_folder(const std::string& folder) {
    scenario s = main_path();
    start_in_folder(s, folder);
    return s;
}

// A message names the package by its path in UTF-8, as the system has it.
scenario error_in_folder(const std::string& folder) {
    scenario s = thirteen_records();
    start_in_folder(s, folder);
    const char* separator = sfx::test::runner_active() ? "\\" : "/";
    s.expected.error_mentions = separator + folder + separator + "instalačka.exe: more than 12 records";
    return s;
}

// The package's own file name holds a control character: the message shows
// it escaped, as `shown`.
scenario error_from_package_named(const std::string& name, const std::string& shown) {
    scenario s = thirteen_records();
    if (std::any_of(name.begin(), name.end(), [](char c) { return c > 0 && c < 0x20; })) {
        s.runs = runs_on::native_only;
        s.skip_reason = "Windows refuses control characters below 0x20 in file names";
    }
    s.prepare = [name](stub_sandbox& sandbox, sfx::test::run_options& options) {
        std::string path = sandbox.root() + "/package/" + name;
        ASSERT_TRUE(
            sfx::test::write_file(path, sfx::test::read_file(sandbox.package_path()), 0755));
        options.program = path;
    };
    const char* separator = sfx::test::runner_active() ? "\\" : "/";
    s.expected.error_mentions = separator + shown + ": more than 12 records";
    return s;
}

// A path too long for a message loses its middle; the line still ends with
// the problem and its newline.
scenario error_from_a_long_path() {
    scenario s = thirteen_records();
    s.runs = runs_on::native_only;
    s.skip_reason = "a Windows stub runs only from a path of fewer than 255 characters";
    s.prepare = [](stub_sandbox& sandbox, sfx::test::run_options& options) {
        std::string path = sandbox.root() + "/package";
        for (int level = 0; level < 4; ++level) {
            path += "/" + std::string(200, static_cast<char>('a' + level));
            ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
        }
        path += "/package.exe";
        ASSERT_TRUE(
            sfx::test::write_file(path, sfx::test::read_file(sandbox.package_path()), 0755));
        options.program = path;
    };
    s.expected.error_mentions = "ddd/package.exe: more than 12 records.\n";
    s.check = [](const stub_sandbox&, const stub_run& run) {
        const std::string& error = run.standard_error;
        EXPECT_NE(error.find("a..."), std::string::npos) << error;
        EXPECT_EQ(error.find(std::string(200, 'b')), std::string::npos) << error;
    };
    return s;
}

// An entry the stub accepts, whose name holds a C1 control in UTF-8, cannot
// be opened: the message shows the name escaped.
scenario unopenable_name_with_a_c1_control() {
    scenario s = third_file_unopenable("C\xC2\x9B.TXT");
    s.runs = runs_on::native_only;
    s.skip_reason = "on Windows a name outside ASCII means characters of the ANSI code page";
    s.expected.error = open_message("C\\xC2\\x9B.TXT");
    return s;
}

// An entry café.txt (0xE9 in code page 1252) that cannot be written: its
// message names it as the user's code page shows it on Windows, escaped
// natively, where it is not UTF-8.
scenario unopenable_name_in_code_page_1252() {
    // As the file system stores the name: Wine keeps UTF-8 on disk.
    const std::string stored = sfx::test::runner_active() ? "caf\xC3\xA9.txt" : "caf\xE9.txt";
    scenario s = third_file_unopenable("caf\xE9.txt", stored);
    s.expected.error = open_message("caf\\xE9.txt");
    s.under_wine = s.expected;
    s.under_wine->error = open_message("caf\xC3\xA9.txt");
    return s;
}

// Skips `s` where it cannot run; otherwise writes its package and work/'s
// files, prepares the sandbox and runs the stub into `run`. The caller
// returns when the test has been skipped or has failed here.
void run_case(stub_sandbox& sandbox, scenario& s, stub_run& run) {
    const bool windows = sfx::test::runner_active();
    if (s.runs == runs_on::native_only && windows)
        GTEST_SKIP() << (s.skip_reason ? s.skip_reason : "needs a native POSIX stub");
    if (s.runs == runs_on::windows_only && !windows)
        GTEST_SKIP() << (s.skip_reason ? s.skip_reason : "needs a Windows stub");
    // A SETUP.EXE written as a shell script replaces the recorder's program.
    for (const recipe_entry& entry : s.archive.entries)
        if (entry.body.rfind("#!/bin/sh\n", 0) == 0 &&
            sfx::test::setup_program().rfind("#!/bin/sh\n", 0) != 0)
            GTEST_SKIP() << "needs the shell recorder as SETUP.EXE";
    if (s.work_disk_size > 0 && !sandbox.mount_small_work_disk(s.work_disk_size))
        GTEST_SKIP() << "mounting a small tmpfs as a disk to fill needs root: " << strerror(errno);
    sandbox.write_package(sfx::test::build_package(s.archive));
    if (s.grow_to >= 0) {
        EXPECT_EQ(truncate(sandbox.package_path().c_str(), s.grow_to), 0);
    }
    if (s.earlier_setup) s.existing["SETUP.EXE"] = sfx::test::setup_program();
    for (const auto& [name, content] : s.existing)
        EXPECT_TRUE(sfx::test::write_file(sandbox.work_dir() + "/" + name, content, 0755));
    if (s.prepare) s.prepare(sandbox, s.options);
    if (testing::Test::HasFailure() || testing::Test::IsSkipped()) return;
    run = sandbox.run(s.options);
    if (s.options.program_descriptor >= 0) close(s.options.program_descriptor);
}

// Checks `run` against `want`, and what every run must show: nothing on
// standard output, SETUP.EXE started as it should be, nothing written
// outside work/.
void expect_outcome(const stub_sandbox& sandbox, const scenario& s, outcome want,
                    const stub_run& run) {
    if (s.earlier_setup) want.files["SETUP.EXE"] = sfx::test::setup_program();
    EXPECT_EQ(run.status, want.status);
    EXPECT_EQ(run.standard_output, "");
    std::string error = sfx::test::normalized_error(run.standard_error);
    if (want.error_mentions.empty()) {
        EXPECT_EQ(error, want.error);
    } else {
        EXPECT_EQ(error.rfind(want.error, 0), 0u) << error;
        // One line, nothing else.
        EXPECT_EQ(error.find('\n'), error.size() - 1) << error;
        EXPECT_NE(error.find(want.error_mentions), std::string::npos) << error;
    }
    sfx::test::expect_files_left(run, want.files, want.others);

    EXPECT_EQ(run.setup.has_value(), want.setup_runs);
    if (run.setup && want.setup_runs) {
        EXPECT_EQ(run.setup->command_line, "SETUP.EXE");
        EXPECT_TRUE(sfx::test::same_directory(run.setup->directory, sandbox.work_dir()))
            << run.setup->directory;
        EXPECT_EQ(run.setup->variable, run.given_variable);
    }
    // Nothing outside the work directory: only what the sandbox made itself.
    // (The stub's standard output and error go to unnamed files.)
    std::set<std::string> expected_root = {"package", "work", "target", "link-to-package", "deep"};
    for (const std::string& name : sfx::test::directory_names(sandbox.root()))
        EXPECT_EQ(expected_root.count(name), 1u) << "the stub wrote " << name << " outside";
    if (!sfx::test::runner_active()) {
        for (const auto& [name, mode] : s.modes) {
            auto file = run.files.find(name);
            if (file != run.files.end()) {
                EXPECT_EQ(file->second.mode, mode) << name;
            }
        }
    }
    if (s.check) s.check(sandbox, run);
}

struct stub_case {
    const char* what;
    scenario (*make)();
};

using sfx::test::operator<<;

class Stub : public testing::TestWithParam<stub_case> {};

TEST_P(Stub, RunsWithTheOutcomeItsCaseStates) {
    scenario s = GetParam().make();
    stub_sandbox sandbox;
    stub_run run;
    run_case(sandbox, s, run);
    if (HasFailure() || IsSkipped()) return;
    const bool windows = sfx::test::runner_active() && s.under_wine.has_value();
    expect_outcome(sandbox, s, windows ? *s.under_wine : s.expected, run);
}

// Another user renames a file of theirs over every temporary name that
// appears in the folder while the stub runs. Whatever the timing, their file
// never becomes an entry and is never started: either the stub wrote where
// nobody could reach (an unnamed file) and every entry is its own, or it
// noticed the swap and stopped with status 4.
TEST(StubRace, TemporaryNamesSwappedByAnotherUser) {
    scenario s;
    s.archive = archive_of({{"BIG.BIN", patterned(4 << 20, 10), {}}, setup_entry()});
    s.earlier_setup = true;
    s.prepare = [](stub_sandbox& sandbox, sfx::test::run_options& options) {
        const std::string work = sandbox.work_dir();
        const std::string theirs = sandbox.root() + "/theirs";
        options.while_running = [work, theirs](pid_t stub) {
            auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (still_running(stub) && std::chrono::steady_clock::now() < deadline) {
                for (const std::string& name : sfx::test::directory_names(work)) {
                    if (name.rfind(".sfx", 0) != 0 && name.rfind("~sfx", 0) != 0) continue;
                    sfx::test::write_file(theirs, "#!/bin/sh\necho theirs > THEIRS.RAN\n", 0755);
                    rename(theirs.c_str(), (work + "/" + name).c_str());
                }
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
        };
    };
    stub_sandbox sandbox;
    stub_run run;
    run_case(sandbox, s, run);
    if (HasFailure() || IsSkipped()) return;

    for (const char* entry : {"BIG.BIN", "SETUP.EXE"}) {
        auto file = run.files.find(entry);
        if (file != run.files.end()) {
            EXPECT_EQ(file->second.content.find("theirs"), std::string::npos) << entry;
        }
    }
    outcome want;
    if (run.status == 0) {
        want = every_file_written(s);
    } else {
        want.status = sfx::FAILURE_STATUS;
        want.error = "Unable to open output file ";
        want.error_mentions = ".\n";
    }
    // The other user's own file may stay under the name they gave it
    // (after the stub renamed its file away, or refused to): the stub
    // removes only what it wrote.
    bool theirs_left = false;
    for (const auto& [name, file] : run.files)
        if (name.rfind(".sfx", 0) == 0 || name.rfind("~sfx", 0) == 0) {
            want.files[name] = file.content;
            theirs_left = true;
        }
    // The earlier SETUP.EXE, kept aside under a random name while the new
    // one goes in, is gone only where the other user renamed their file over
    // that very name: their rename removed it, as they may remove any file of
    // a folder they can write. The stub never started or installed theirs.
    if (run.status != 0 && theirs_left && run.files.count("SETUP.EXE") == 0)
        s.earlier_setup = false;
    expect_outcome(sandbox, s, want, run);
}

// The 8.3 alias the system shows for `long_name` in `directory` (cmd's
// dir /x), or "" when it shows none.
std::string short_name_of(const std::string& long_name, const std::string& directory) {
    sfx::test::process_result listed =
        sfx::test::run_with_runner({"cmd", "/c", "dir", "/x", long_name}, directory);
    std::istringstream lines(listed.standard_output);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string tail = " " + long_name;
        if (line.size() <= tail.size() ||
            line.compare(line.size() - tail.size(), tail.size(), tail) != 0)
            continue;
        std::istringstream words(line.substr(0, line.size() - tail.size()));
        std::string alias;
        for (std::string word; words >> word;)
            alias = word;
        if (alias.find('~') != std::string::npos &&
            alias.size() <= static_cast<size_t>(sfx::MAX_NAME_LENGTH))
            return alias;
    }
    return "";
}

// An entry named like the 8.3 alias of a file with a long name: replacing
// the alias would replace that file. The alias is the system's own, as
// Windows (IMPORT~1.DOC) and Wine (IMPO~IVP.DOC) make them differently.
TEST(StubOnWindows, NeverReplacesTheFileAnAliasNames) {
    if (!sfx::test::runner_active())
        GTEST_SKIP() << "only Windows gives a long file name an 8.3 alias";
    stub_sandbox sandbox;
    const std::string long_name = "important-document.docx";
    ASSERT_TRUE(sfx::test::write_file(sandbox.work_dir() + "/" + long_name, "the user's"));
    const std::string alias = short_name_of(long_name, sandbox.work_dir());
    if (alias.empty()) GTEST_SKIP() << "the system shows no 8.3 alias for " << long_name;
    scenario s;
    s.archive = archive_of({{"FIRST.TXT", "one", {}}, {alias, "replaced", {}}, setup_entry()});
    s.expected.status = sfx::FAILURE_STATUS;
    s.expected.error = open_message(alias);
    s.expected.files = {{long_name, "the user's"}};
    stub_run run;
    run_case(sandbox, s, run);
    if (HasFailure() || IsSkipped()) return;
    expect_outcome(sandbox, s, s.expected, run);
}

// An entry that names an existing file in other letter case outside ASCII
// (é.TXT, code page 1252, over É.TXT) is that very file, not an alias of
// another: it is replaced like any file of the entry's name.
TEST(StubOnWindows, ReplacesAFileNamedInOtherCaseOutsideAscii) {
    scenario s;
    s.runs = runs_on::windows_only;
    s.skip_reason = "a name outside ASCII is read in the ANSI code page on Windows only";
    s.archive = archive_of({{"\xE9.TXT", "new", {}}, setup_entry()});
    s.existing = {{"\xC3\x89.TXT", "old"}};  // É.TXT, as the file system stores it
    stub_sandbox sandbox;
    stub_run run;
    run_case(sandbox, s, run);
    if (HasFailure() || IsSkipped()) return;
    // Which case the name keeps is the file system's business: one file of
    // either name, holding the new body.
    const std::string kept =
        run.files.count("\xC3\xA9.TXT") != 0 ? "\xC3\xA9.TXT" : "\xC3\x89.TXT";
    s.expected.files = {{kept, "new"}, {"SETUP.EXE", sfx::test::setup_program()}};
    s.expected.setup_runs = true;
    expect_outcome(sandbox, s, s.expected, run);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, Stub,
    testing::Values(
        stub_case{"the main path", main_path}, stub_case{"with arguments", with_arguments},
        stub_case{"started by a relative path", by_relative_path},
        stub_case{"started through a symlink", through_a_symlink},
        stub_case{"started with a foreign argv0", with_foreign_argv0},
        stub_case{"not waiting for SETUP.EXE", not_waiting_for_setup},
        stub_case{"no descriptor handed to SETUP.EXE", no_descriptor_inherited},
        stub_case{"replacing files, the later duplicate and appended bytes", replacing_files},
        stub_case{"replacing a SETUP.EXE that could not run", replacing_an_unrunnable_setup},
        stub_case{"SETUP.EXE with default signals, none blocked", setup_with_default_signals},
        stub_case{"SETUP.EXE keeps the signals ignored at start but SIGPIPE and SIGXFSZ",
                  setup_with_nohup_signals},
        stub_case{"replacing files keeps their modes", replacing_keeps_modes},
        stub_case{"replacing a file keeps its group", [] { return replacing_keeps_group(false); }},
        stub_case{"replacing a file keeps its group only where the user may",
                  [] { return replacing_keeps_group(true); }},
        stub_case{"replacing a hidden file keeps it hidden", replacing_keeps_attributes},
        stub_case{"an empty table starting an earlier SETUP.EXE", empty_table},
        stub_case{"a package without SETUP.EXE", without_setup},
        stub_case{"started from a file removed since", from_a_removed_file},
        stub_case{"replacing a hard link, not the file it shares", hard_link_in_place},
        stub_case{"started from a folder named Дмитрий",
                  [] { return started_in_folder("Дмитрий"); }},
        stub_case{"started from a folder named 日本語", [] { return started_in_folder("日本語"); }},
        stub_case{"started beside a look-alike decoy",
                  [] { return started_in_folder("downloads"); }}));

INSTANTIATE_TEST_SUITE_P(
    Failures, Stub,
    testing::Values(
        stub_case{"no archive", without_archive},
        stub_case{"a marker with nothing after it", marker_at_the_end},
        stub_case{"a third output file that cannot be opened",
                  [] { return third_file_unopenable(); }},
        stub_case{"a symlink in place of an output file", symlink_in_place},
        stub_case{"a rename that fails while the files are put in place", rename_fails_in_place},
        stub_case{"a write that fails", write_fails},
        stub_case{"SIGINT during a body", [] { return interrupted_by(SIGINT); }},
        stub_case{"SIGTERM during a body", [] { return interrupted_by(SIGTERM); }},
        stub_case{"SIGHUP during a body", [] { return interrupted_by(SIGHUP); }},
        stub_case{"a write that fails at the last flush", write_fails_at_the_flush},
        stub_case{"a full disk", [] { return disk_full(1024 * 1024); }},
        stub_case{"a full disk met by the last flush", [] { return disk_full(100 * 1024); }},
        stub_case{"a failure with standard error closed", failure_with_standard_error_closed},
        stub_case{"a read-only file in place of an output file", read_only_in_place},
        stub_case{"a FIFO in place of an output file", [] { return node_in_place(S_IFIFO); }},
        stub_case{"a device node in place of an output file",
                  [] { return node_in_place(S_IFCHR); }},
        stub_case{"a SETUP.EXE planted by another user", planted_setup},
        stub_case{"an unopenable name holding a C1 control", unopenable_name_with_a_c1_control},
        stub_case{"an unopenable name in code page 1252", unopenable_name_in_code_page_1252},
        stub_case{"an error naming a package in a folder named Дмитрий",
                  [] { return error_in_folder("Дмитрий"); }},
        stub_case{"an error naming a package whose name holds ESC",
                  [] { return error_from_package_named("pkg\x1B[31m.exe", "pkg\\x1B[31m.exe"); }},
        stub_case{"an error naming a package whose name holds a C1 control",
                  [] {
                      return error_from_package_named(
                          "pkg\xC2\x9B"
                          "31m.exe",
                          "pkg\\xC2\\x9B31m.exe");
                  }},
        stub_case{"an error naming a package by a long path", error_from_a_long_path},
        stub_case{"a package file that cannot be opened", package_unreadable},
        stub_case{"a package path longer than any limit", path_too_long},
        stub_case{"an entry named like the running package", entry_named_like_the_package}));

INSTANTIATE_TEST_SUITE_P(
    RefusedTables, Stub,
    testing::Values(stub_case{"thirteen records", thirteen_records},
                    stub_case{"a name of 13 characters", long_name},
                    stub_case{"no end record", no_end_record},
                    stub_case{"a negative offset", negative_offset},
                    stub_case{"an offset past the end", offset_past_the_end},
                    stub_case{"decreasing offsets", decreasing_offsets},
                    stub_case{"an inner package behind a damaged marker",
                              inner_package_behind_a_damaged_marker},
                    stub_case{"a package of 2 GiB", too_large},
                    stub_case{"a parent directory", [] { return unsafe_name("../ESCAPE"); }},
                    stub_case{"an absolute path", [] { return unsafe_name("/tmp/ESCAPE"); }},
                    stub_case{"a backslash", [] { return unsafe_name("..\\ESCAPE"); }},
                    stub_case{"a drive", [] { return unsafe_name("C:ESCAPE"); }},
                    stub_case{"a device name", [] { return unsafe_name("Con.txt"); }},
                    stub_case{"a trailing blank", [] { return unsafe_name("ESCAPE "); }},
                    stub_case{"a control character",
                              [] { return unsafe_name("A\x1B[2J", "A\\x1B[2J"); }},
                    stub_case{"DEL", [] { return unsafe_name("A\x7F", "A\\x7F"); }},
                    stub_case{"a raw C1 byte, a letter in code page 1252",
                              [] {
                                  return unsafe_name("A\x9B/B", "A\\x9B/B",
                                                     "A\xE2\x80\xBA/B");  // A›/B
                              }},
                    stub_case{"a C1 control in UTF-8, two letters in code page 1252",
                              [] {
                                  return unsafe_name("A\xC2\x9B/B", "A\\xC2\\x9B/B",
                                                     "A\xC3\x82\xE2\x80\xBA/B");  // AÂ›/B
                              }},
                    stub_case{"printable UTF-8, shown as it is",
                              [] {
                                  return unsafe_name("\xC3\xA9/B", "\xC3\xA9/B",
                                                     "\xC3\x83\xC2\xA9/B");  // Ã©/B
                              }},
                    stub_case{"a letter of code page 1252",
                              [] {
                                  return unsafe_name("caf\xE9/B", "caf\\xE9/B",
                                                     "caf\xC3\xA9/B");  // café/B
                              }},
                    stub_case{"a byte that code page 1252 does not define",
                              [] { return unsafe_name("A\x81/B", "A\\x81/B"); }}));

// A package put together byte by byte from the layout rules, independent of
// the tests' package recipes: only the marker and the offset fields come from
// the shared encoder.
TEST(StubHandBuiltPackage, ExtractsByteForByteAndStartsSetup) {
    std::string package = sfx::test::stub_image();
    package += "fill";  // any fill, here of an odd length
    package += sfx::test::table_marker();
    const std::string setup = sfx::test::setup_program();
    const std::string hello = std::string("Hello,\r\n\0world\x1A\xFF", 16);
    // Two records of 9 + 1 + 4 bytes and the end record of 5.
    const int32_t first_body = static_cast<int32_t>(package.size() + 14 + 14 + 5);
    const int32_t second_body = first_body + static_cast<int32_t>(hello.size());
    package.append("HELLO.TXT", 10);  // the name and its NUL
    sfx::test::append_le32(package, first_body);
    package.append("SETUP.EXE", 10);
    sfx::test::append_le32(package, second_body);
    package.append("\0\0\0\0\0", 5);  // the end record
    ASSERT_EQ(package.size(), static_cast<size_t>(first_body));
    package += hello;
    package += setup;

    stub_sandbox sandbox;
    sandbox.write_package(package);
    stub_run run = sandbox.run();

    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.standard_error, "");
    EXPECT_EQ(run.standard_output, "");
    ASSERT_EQ(run.files.size(), 2u);
    EXPECT_TRUE(run.files["HELLO.TXT"].content == hello);
    EXPECT_TRUE(run.files["SETUP.EXE"].content == setup);
    ASSERT_TRUE(run.setup.has_value());
    EXPECT_EQ(run.setup->command_line, "SETUP.EXE");
}

}  // namespace
