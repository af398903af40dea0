// Linux implementation of the platform operations: POSIX calls, and
// /proc/self/exe, O_TMPFILE and getrandom, which are Linux's own.
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <spawn.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "src/platform/platform.h"
#include "src/layout.h"

extern char** environ;

namespace sfx {

const char* own_executable_path() {
    static char path[PATH_MAX + 1];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path);
    // A result that fills the buffer may have been cut short.
    if (length <= 0 || static_cast<size_t>(length) >= sizeof path) return nullptr;
    path[length] = '\0';
    return path;
}

FILE* open_own_executable() {
    // The link opens the running program's file even when its path has been
    // renamed over or removed since the start: reading the path again would
    // open whatever bears that name now.
    return fopen("/proc/self/exe", "rb");
}

namespace {

// The signals that interrupt a run: the cleanup of a file being written
// answers them, and holding them keeps a file from existing unregistered.
constexpr int INTERRUPT_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

sigset_t interrupt_signals() {
    sigset_t signals;
    sigemptyset(&signals);
    for (int signal_number : INTERRUPT_SIGNALS)
        sigaddset(&signals, signal_number);
    return signals;
}

sigset_t signals_before_hold;

// Creates `path` for writing only if no file of that name exists, with
// `mode` less the umask. O_EXCL also refuses a link of that name, dangling
// or not. -1 with errno set when that fails.
int open_exclusive(const char* path, mode_t mode) {
    return open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
}

}  // namespace

void handle_interrupt_signals(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    // Reset to the default and not held while the handler runs, so that the
    // handler's raise ends the process as the signal would have.
    action.sa_flags = static_cast<int>(SA_RESETHAND | SA_NODEFER);
    sigemptyset(&action.sa_mask);
    for (int signal_number : INTERRUPT_SIGNALS) {
        struct sigaction previous {};
        // A signal ignored by whoever started us stays ignored.
        if (sigaction(signal_number, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
            continue;
        sigaction(signal_number, &action, nullptr);
    }
}

namespace {

// Holds back the interrupt signals for the object's lifetime, so that a file
// is created and registered for removal with no moment between, and the
// handler never sees the set half-changed. Not nested.
class interrupt_signals_held {
public:
    interrupt_signals_held() {
        const sigset_t held = interrupt_signals();
        sigprocmask(SIG_BLOCK, &held, &signals_before_hold);
    }
    ~interrupt_signals_held() { sigprocmask(SIG_SETMASK, &signals_before_hold, nullptr); }
    interrupt_signals_held(const interrupt_signals_held&) = delete;
    interrupt_signals_held& operator=(const interrupt_signals_held&) = delete;
};

}  // namespace

namespace {

// The run's output files, created one after another and put in place
// together. `descriptor` is held open past the stream's close, so that an
// unnamed file can be linked in, and the file's identity (taken once, at
// creation) tells it apart from whatever else may come to bear its names.
// `temporary_name` is the name it has in the directory, if any, which a
// cleanup signal removes; `aside_name` is where the file it replaces waits
// while the files are put in place, told apart by its identity too, since
// another user may rename a file of theirs over that name meanwhile. Changed
// only with the cleanup signals held, so the handler never sees a slot
// half-written.
struct output_file {
    int descriptor;
    dev_t device;
    ino_t inode;
    char final_name[OUTPUT_PATH_ROOM];
    char temporary_name[OUTPUT_PATH_ROOM];
    char aside_name[OUTPUT_PATH_ROOM];
    dev_t aside_device;
    ino_t aside_inode;
    volatile sig_atomic_t named;
};
output_file outputs[OUTPUT_FILE_ROOM];
volatile sig_atomic_t output_count = 0;

// What replace_refusal found at the name it looked at last (lstat's result
// in `status`, 0 or -1), for the creation that follows for the same name,
// which would otherwise look again. Entry names fit; a longer path (the
// packer's OUT) is simply looked at again.
struct {
    char name[32];
    int status;
    struct stat info;
} latest_lookup;

extern "C" void remove_outputs_and_end(int signal_number) {
    // Only async-signal-safe calls here. The handler is installed with
    // SA_RESETHAND and SA_NODEFER, so the raise ends the process as the
    // signal would have (a shell sees 128 + its number). Unnamed files go
    // with the process.
    for (sig_atomic_t slot = 0; slot < output_count; ++slot)
        if (outputs[slot].named) unlink(outputs[slot].temporary_name);
    raise(signal_number);
}

void install_cleanup_signals() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    handle_interrupt_signals(remove_outputs_and_end);
}

// How much of `path` names its directory: up to its last slash.
size_t directory_length(const char* path) {
    const char* slash = strrchr(path, '/');
    return slash == nullptr ? 0 : static_cast<size_t>(slash - path) + 1;
}

// Writes a name nobody can guess into `name` (OUTPUT_PATH_ROOM bytes), in
// the directory of `beside`: 64 bits from the system's random source. False
// when the source gives nothing or the path does not fit.
bool random_temporary_name(const char* beside, char* name) {
    uint64_t bits = 0;
    if (getrandom(&bits, sizeof bits, 0) != static_cast<ssize_t>(sizeof bits)) return false;
    const int directory = static_cast<int>(directory_length(beside));
    const int length = snprintf(name, OUTPUT_PATH_ROOM, "%.*s.sfx-%016llx.tmp", directory, beside,
                                static_cast<unsigned long long>(bits));
    return length > 0 && static_cast<size_t>(length) < OUTPUT_PATH_ROOM;
}

// Whether `name` (never followed) is the file of `device` and `inode`.
bool name_holds(const char* name, dev_t device, ino_t inode) {
    struct stat named;
    return lstat(name, &named) == 0 && named.st_dev == device && named.st_ino == inode;
}

// Whether `name` (never followed) is the file of `output`.
bool name_holds(const char* name, const output_file& output) {
    return name_holds(name, output.device, output.inode);
}

// Whether the aside name of `output` still holds the file moved there.
bool aside_holds_predecessor(const output_file& output) {
    return output.aside_name[0] != '\0' &&
           name_holds(output.aside_name, output.aside_device, output.aside_inode);
}

// Creates the file under a fresh random name beside `final_path`. -1 when
// none can be made.
int create_named(const char* final_path, mode_t mode, char* temporary_name) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        if (!random_temporary_name(final_path, temporary_name)) return -1;
        int descriptor = open_exclusive(temporary_name, mode);
        if (descriptor >= 0 || errno != EEXIST) return descriptor;
    }
    return -1;
}

// Gives the new file what a replaced regular file of the user's own had:
// its group, where the user may give that group (one they belong to, or any
// as root: the system decides, and a group refused is no failure), then its
// permission bits, but never set-user-ID or set-group-ID, which the new
// content did not earn. `created` is what the new file has already. False
// when a change that should work fails.
bool keep_owner_traits(int descriptor, const struct stat& existing, const struct stat& created,
                       bool setup_program) {
    if (existing.st_gid != created.st_gid &&
        fchown(descriptor, static_cast<uid_t>(-1), existing.st_gid) != 0 && errno != EPERM)
        return false;
    mode_t kept = existing.st_mode & 0777;
    // SETUP.EXE is there to be started: whoever may read it may run it (an
    // earlier copy unpacked without its modes becomes runnable).
    if (setup_program) kept |= (kept & 0444) >> 2;
    return (created.st_mode & 07777) == kept || fchmod(descriptor, kept) == 0;
}

// Removes the file of `output` from its temporary name, if it has one and
// still holds it, and closes it.
void forget_output(output_file& output) {
    if (output.named && name_holds(output.temporary_name, output)) unlink(output.temporary_name);
    output.named = 0;
    // Every write went through the stream, whose close the caller checked;
    // this descriptor only held the file, and its close has nothing to tell.
    if (output.descriptor >= 0) close(output.descriptor);
    output.descriptor = -1;
}

// Gives the unnamed file of `output` the name `name`, only if nothing bears
// it. -1 with errno set when that fails.
int link_unnamed(const output_file& output, const char* name) {
    char proc_path[64];
    snprintf(proc_path, sizeof proc_path, "/proc/self/fd/%d", output.descriptor);
    return linkat(AT_FDCWD, proc_path, AT_FDCWD, name, AT_SYMLINK_FOLLOW);
}

// Gives the file of `output` a random name in the directory, if it has none:
// a link never replaces an existing name, and the rename that follows puts
// it over the entry's name in one step.
bool name_output(output_file& output) {
    if (output.named) return true;
    for (int attempt = 0; attempt < 16; ++attempt) {
        if (!random_temporary_name(output.final_name, output.temporary_name)) return false;
        if (link_unnamed(output, output.temporary_name) == 0) {
            output.named = 1;
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

// Moves whatever bears the name of `output` (never a directory, which a
// rename would not replace) to a fresh random name, written into its
// `aside_name` with its identity, or leaves `aside_name` empty when nothing
// bears it. False when the name cannot be moved.
bool move_aside(output_file& output) {
    const char* name = output.final_name;
    char* aside_name = output.aside_name;
    aside_name[0] = '\0';
    struct stat existing;
    if (lstat(name, &existing) != 0) return errno == ENOENT;
    if (S_ISDIR(existing.st_mode)) return false;
    output.aside_device = existing.st_dev;
    output.aside_inode = existing.st_ino;
    for (int attempt = 0; attempt < 16; ++attempt) {
        if (!random_temporary_name(name, aside_name)) break;
        // Never over a file that came to bear the random name meanwhile.
        if (renameat2(AT_FDCWD, name, AT_FDCWD, aside_name, RENAME_NOREPLACE) == 0) return true;
        // A file system without the flag: the name is one nobody can guess.
        if (errno == EINVAL && rename(name, aside_name) == 0) return true;
        if (errno != EEXIST) break;
    }
    aside_name[0] = '\0';
    return false;
}

// Puts the file of `output` in place under its name, its predecessor moved
// aside. False when that fails, with the name as it was.
bool place_output(output_file& output) {
    output.aside_name[0] = '\0';
    // An unnamed file takes a name that nothing bears by a link made from
    // its descriptor: the very file written, in one step that replaces
    // nothing, so there is nothing to move aside or check. A name that
    // something bears takes the way below.
    if (!output.named && link_unnamed(output, output.final_name) == 0) return true;
    // Rename only the file that was written: in a folder others may write
    // to, another user can rename a file of theirs over the temporary name,
    // which would then become the entry, theirs, and be started.
    if (!name_output(output) || !name_holds(output.temporary_name, output)) return false;
    if (!move_aside(output)) return false;
    bool placed = rename(output.temporary_name, output.final_name) == 0;
    if (placed) {
        output.named = 0;
        // Swapped between the check and the rename: whatever came to bear the
        // entry's name is not ours and must not stay there.
        if (!name_holds(output.final_name, output)) {
            unlink(output.final_name);
            placed = false;
        }
    }
    if (!placed && aside_holds_predecessor(output)) rename(output.aside_name, output.final_name);
    return placed;
}

// The write function of an output file's stream: the whole of `data` to the
// descriptor in `cookie`. Anything less than `size` marks the stream failed.
ssize_t write_whole(void* cookie, const char* data, size_t size) {
    const int descriptor = static_cast<int>(reinterpret_cast<intptr_t>(cookie));
    size_t done = 0;
    while (done < size) {
        const ssize_t written = write(descriptor, data + done, size - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) break;
        done += static_cast<size_t>(written);
    }
    return static_cast<ssize_t>(done);
}

// The stream's seek over the descriptor of `cookie` (sfxpack writes its
// integrity record last, back at its place).
int seek_descriptor(void* cookie, off64_t* position, int whence) {
    const int descriptor = static_cast<int>(reinterpret_cast<intptr_t>(cookie));
    const off64_t reached = lseek64(descriptor, *position, whence);
    if (reached < 0) return -1;
    *position = reached;
    return 0;
}

// Gives a name that `output` replaced its predecessor back, or removes our
// file from a name that had none, or whose predecessor another user has
// renamed a file of theirs over (which stays where they put it).
void restore_predecessor(const output_file& output) {
    if (aside_holds_predecessor(output)) {
        // Looked at again once renamed: another user may have renamed a file
        // of theirs over the kept-aside name since the check, and theirs must
        // not come to bear the entry's name.
        if (rename(output.aside_name, output.final_name) == 0 &&
            !name_holds(output.final_name, output.aside_device, output.aside_inode))
            unlink(output.final_name);
    } else if (name_holds(output.final_name, output))
        unlink(output.final_name);
}

}  // namespace

namespace {

// Creates the output file that is to become `final_path`: a program (runnable
// where the permission bits allow) or not, unnamed where the file system has
// them unless `named`. See create_temporary_output.
FILE* create_output(const char* final_path, bool program, bool named, int& system_error) {
    install_cleanup_signals();
    system_error = 0;
    if (output_count == OUTPUT_FILE_ROOM || strlen(final_path) >= OUTPUT_PATH_ROOM) return nullptr;
    // The umask trims the mode.
    const mode_t mode = program ? 0777 : 0666;
    // The name as replace_refusal has just found it, if that was this name.
    struct stat existing = latest_lookup.info;
    const int found = strcmp(latest_lookup.name, final_path) == 0 ? latest_lookup.status
                                                                  : lstat(final_path, &existing);
    latest_lookup.name[0] = '\0';
    const bool keep_traits =
        found == 0 && S_ISREG(existing.st_mode) && existing.st_uid == geteuid();
    const interrupt_signals_held held;
    output_file& output = outputs[output_count];
    output.named = 0;
    strcpy(output.final_name, final_path);
    // An unnamed file, where the file system has them: nothing can be
    // planted over it, and an interrupted run leaves nothing behind.
    output.descriptor = -1;
    if (!named) {
        char directory[OUTPUT_PATH_ROOM] = ".";
        const size_t length = directory_length(final_path);
        if (length > 0) {
            memcpy(directory, final_path, length);
            directory[length] = '\0';
        }
        output.descriptor = open(directory, O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    }
    if (output.descriptor < 0) {
        output.descriptor = create_named(final_path, mode, output.temporary_name);
        if (output.descriptor < 0) {
            system_error = errno;
            return nullptr;
        }
        output.named = 1;
    }
    struct stat created {};
    bool ready = fstat(output.descriptor, &created) == 0 &&
                 (!keep_traits || keep_owner_traits(output.descriptor, existing, created, program));
    output.device = created.st_dev;
    output.inode = created.st_ino;
    // A stream that writes through the descriptor kept in `output` and
    // leaves it open when closed: no second descriptor, and none of the
    // system calls fdopen makes to learn one's modes.
    cookie_io_functions_t calls{};
    calls.write = write_whole;
    calls.seek = seek_descriptor;
    FILE* stream = ready ? fopencookie(reinterpret_cast<void*>(static_cast<intptr_t>(
                                           output.descriptor)),
                                       "w", calls)
                         : nullptr;
    if (stream == nullptr) {
        system_error = errno;
        forget_output(output);
        return nullptr;
    }
    output_count = output_count + 1;
    return stream;
}

}  // namespace

FILE* create_temporary_output(const char* final_name, int& system_error) {
    // SETUP.EXE must be executable to be started.
    return create_output(final_name, strcmp(final_name, SETUP_PROGRAM_NAME) == 0, false,
                         system_error);
}

const char* replace_refusal(const char* name, FILE* package, int& system_error) {
    struct stat& info = latest_lookup.info;
    latest_lookup.name[0] = '\0';
    latest_lookup.status = lstat(name, &info);
    if (strlen(name) < sizeof latest_lookup.name) strcpy(latest_lookup.name, name);
    if (latest_lookup.status != 0) {
        if (errno == ENOENT) return nullptr;
        system_error = errno;
        return "";
    }
    // A rename replaces whatever the name is: without these checks a link,
    // a device node or a FIFO would become a regular file.
    if (S_ISLNK(info.st_mode)) return "a symbolic link";
    if (S_ISDIR(info.st_mode)) return "a directory";
    if (S_ISFIFO(info.st_mode)) return "a FIFO";
    if (S_ISSOCK(info.st_mode)) return "a socket";
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) return "a device";
    if (!S_ISREG(info.st_mode)) return "not a regular file";
    // The package being read stays, whoever reads it (the stub started from
    // the current directory, sfxpack extracting into the package's own
    // folder): the rename would replace it with one of its entries.
    struct stat read {};
    if (package != nullptr && fstat(fileno(package), &read) == 0 && read.st_dev == info.st_dev &&
        read.st_ino == info.st_ino)
        return "the package being read";
    // A file the user could not have written stays as it is, whatever root
    // may do: the rename would replace it regardless.
    if (info.st_uid != geteuid()) return "another user's file";
    if ((info.st_mode & S_IWUSR) == 0) return "read-only";
    return nullptr;
}

int put_outputs_in_place() {
    const interrupt_signals_held held;
    int failed = -1;
    for (int slot = 0; slot < output_count && failed < 0; ++slot)
        if (!place_output(outputs[slot])) failed = slot;
    // Undone newest first, so that a name written twice ends with what it
    // held before the first.
    for (int slot = failed - 1; slot >= 0; --slot)
        restore_predecessor(outputs[slot]);
    for (int slot = 0; slot < output_count && failed < 0; ++slot)
        if (aside_holds_predecessor(outputs[slot])) unlink(outputs[slot].aside_name);
    for (int slot = 0; slot < output_count; ++slot)
        forget_output(outputs[slot]);
    output_count = 0;
    return failed;
}

void discard_outputs() {
    const interrupt_signals_held held;
    for (int slot = 0; slot < output_count; ++slot)
        forget_output(outputs[slot]);
    output_count = 0;
}

void ignore_write_signals() {
    signal(SIGXFSZ, SIG_IGN);
    signal(SIGPIPE, SIG_IGN);
}

unsigned name_code_page() {
    return 0;
}

size_t read_name_page_character(const unsigned char*, unsigned long&) {
    // Names are UTF-8 here: there is no code page to read.
    return 0;
}

console_facts own_console_facts() {
    // A terminal belongs to whoever opened it and stays after the stub exits.
    return {false, false, false};
}

void wait_for_key_press(unsigned long) {}

void write_error_text(const char* text) {
    fputs(text, stderr);
}

void launch_setup() {
    // posix_spawn, unlike posix_spawnp, takes a path without a slash
    // relative to the current directory and never consults PATH.
    char program[sizeof "SETUP.EXE"];
    memcpy(program, SETUP_PROGRAM_NAME, sizeof program);
    char* arguments[] = {program, nullptr};
    // The setup program keeps what the stub was started with: a signal
    // ignored then (nohup's SIGHUP, a background job's SIGINT and SIGQUIT)
    // stays ignored, and the stub's own handlers end at the exec. Only
    // SIGPIPE and SIGXFSZ, which the stub ignores for itself, go back to
    // their default (a pipeline in a setup script would never see its reader
    // go); no signal is blocked.
    posix_spawnattr_t attributes;
    posix_spawnattr_t* chosen = nullptr;
    if (posix_spawnattr_init(&attributes) == 0) {
        sigset_t write_signals, none;
        sigemptyset(&write_signals);
        sigaddset(&write_signals, SIGPIPE);
        sigaddset(&write_signals, SIGXFSZ);
        sigemptyset(&none);
        posix_spawnattr_setsigdefault(&attributes, &write_signals);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
        chosen = &attributes;
    }
    pid_t child;
    posix_spawn(&child, SETUP_PROGRAM_NAME, nullptr, chosen, arguments, environ);
    if (chosen != nullptr) posix_spawnattr_destroy(chosen);
}

}  // namespace sfx

// ---------------------------------------------------------------------------
// The packer's operations.
namespace sfx {

const native_program_kind NATIVE_PROGRAM = {"sfxstub", false,
#if defined(__x86_64__)
                                            ELF_MACHINE_X86_64
#elif defined(__i386__)
                                            ELF_MACHINE_386
#elif defined(__aarch64__)
                                            ELF_MACHINE_AARCH64
#else
                                            0
#endif
};

const char PATH_SEPARATORS[] = "/";

FILE* create_package_output(const char* final_path, const char*& temporary_path,
                            int& system_error) {
    // Named: sfxpack reads back what it has written.
    FILE* stream = create_output(final_path, true, true, system_error);
    if (stream != nullptr) temporary_path = outputs[output_count - 1].temporary_name;
    return stream;
}

FILE* open_regular_without_waiting(const char* path, int64_t& size, int& system_error) {
    system_error = 0;
    int descriptor = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        system_error = errno;
        return nullptr;
    }
    struct stat info {};
    FILE* file = nullptr;
    if (fstat(descriptor, &info) != 0) {
        system_error = errno;
    } else if (S_ISREG(info.st_mode)) {
        // Reads of a regular file never wait; the flag has done its part.
        const int flags = fcntl(descriptor, F_GETFL);
        if (flags >= 0 && fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) == 0)
            file = fdopen(descriptor, "rb");
        if (file == nullptr) system_error = errno;
    }
    if (file == nullptr) {
        // Read-only and never read: its close has nothing to report.
        close(descriptor);
        return nullptr;
    }
    size = static_cast<int64_t>(info.st_size);
    return file;
}

void keep_standard_descriptors() {
    for (int descriptor = 0; descriptor <= 2; ++descriptor)
        if (fcntl(descriptor, F_GETFD) < 0 && errno == EBADF) {
            // The lowest free descriptor: this very one. Read-only, so a
            // write to standard output or error fails as before (EBADF).
            int opened = open("/dev/null", O_RDONLY);
            if (opened >= 0 && opened != descriptor) close(opened);
        }
}

}  // namespace sfx
