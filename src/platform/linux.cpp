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
#include "src/printable_text.h"
#include "src/reader_state.h"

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

void hold_interrupt_signals() {
    const sigset_t held = interrupt_signals();
    sigprocmask(SIG_BLOCK, &held, &signals_before_hold);
}

void release_interrupt_signals() {
    sigprocmask(SIG_SETMASK, &signals_before_hold, nullptr);
}

void remove_file_in_handler(const char* path) {
    unlink(path);
}

namespace {

// The output file being written, one at a time: its descriptor, held open
// past the stream's close so that the file can be linked in and told apart
// from whatever else may come to bear its name, and the name it has in the
// directory, if any, which a cleanup signal removes. Written with the cleanup
// signals held, so the handler never sees it half-changed.
int held_descriptor = -1;
char pending_name[TEMPORARY_NAME_ROOM];
volatile sig_atomic_t pending_named = 0;

extern "C" void remove_output_and_end(int signal_number) {
    // Only async-signal-safe calls here. The handler is installed with
    // SA_RESETHAND and SA_NODEFER, so the raise ends the process as the
    // signal would have (a shell sees 128 + its number).
    if (pending_named) remove_file_in_handler(pending_name);
    raise(signal_number);
}

void install_cleanup_signals() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    handle_interrupt_signals(remove_output_and_end);
}

// Writes a name nobody can guess into `name`: 64 bits from the system's
// random source. False when the source gives nothing.
bool random_temporary_name(char* name) {
    uint64_t bits = 0;
    if (getrandom(&bits, sizeof bits, 0) != static_cast<ssize_t>(sizeof bits)) return false;
    snprintf(name, TEMPORARY_NAME_ROOM, ".sfx-%016llx.tmp", static_cast<unsigned long long>(bits));
    return true;
}

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether `name` (never followed) is the file held open now.
bool name_holds_output(const char* name) {
    struct stat held, named;
    return fstat(held_descriptor, &held) == 0 && lstat(name, &named) == 0 &&
           same_file(held, named);
}

void forget_output() {
    pending_named = 0;
    pending_name[0] = '\0';
    if (held_descriptor >= 0) close(held_descriptor);
    held_descriptor = -1;
}

// Creates the file under a fresh random name. -1 when none can be made.
int create_named(mode_t mode, char* temporary_name) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        if (!random_temporary_name(temporary_name)) return -1;
        int descriptor = open_exclusive(temporary_name, mode);
        if (descriptor >= 0 || errno != EEXIST) return descriptor;
    }
    return -1;
}

}  // namespace

FILE* create_temporary_output(const char* final_name, char* temporary_name) {
    install_cleanup_signals();
    // SETUP.EXE must be executable to be started; the umask trims both modes.
    mode_t mode = strcmp(final_name, SETUP_PROGRAM_NAME) == 0 ? 0777 : 0666;
    // A regular file of the user's own keeps its permission bits when it is
    // replaced (a private 0600 file stays private), but never set-user-ID or
    // set-group-ID, which the new content did not earn.
    struct stat existing;
    const bool keep_mode = lstat(final_name, &existing) == 0 && S_ISREG(existing.st_mode) &&
                           existing.st_uid == geteuid();
    temporary_name[0] = '\0';
    const interrupt_signals_held held;
    // An unnamed file, where the file system has them: nothing can be
    // planted over it, and an interrupted run leaves nothing behind.
    int descriptor = open(".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (descriptor < 0) {
        descriptor = create_named(mode, temporary_name);
        if (descriptor < 0) return nullptr;
        memcpy(pending_name, temporary_name, TEMPORARY_NAME_ROOM);
        pending_named = 1;
    }
    if (keep_mode) {
        mode_t kept = existing.st_mode & 0777;
        // SETUP.EXE is there to be started: whoever may read it may run it
        // (an earlier copy unpacked without its modes becomes runnable).
        if (strcmp(final_name, SETUP_PROGRAM_NAME) == 0) kept |= (kept & 0444) >> 2;
        fchmod(descriptor, kept);
    }
    held_descriptor = fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    FILE* stream = held_descriptor >= 0 ? fdopen(descriptor, "wb") : nullptr;
    if (stream == nullptr) {
        close(descriptor);
        if (pending_named) unlink(pending_name);
        forget_output();
    }
    return stream;
}

bool may_replace_output(const char* name) {
    struct stat status;
    if (lstat(name, &status) != 0) return errno == ENOENT;
    if (S_ISLNK(status.st_mode)) return false;
    // The package being read stays, whoever reads it (the stub started from
    // the current directory, sfxpack extracting into the package's own
    // folder): the rename would replace it with one of its entries.
    struct stat package;
    if (image_stream != nullptr && fstat(fileno(image_stream), &package) == 0 &&
        same_file(package, status))
        return false;
    // A file the user could not have written stays as it is (a read-only
    // file, one of another user): the rename would replace it regardless.
    // Only directory entries that are no file at all (a FIFO, a device) are
    // replaced without asking, since opening them would block or write
    // elsewhere.
    if (S_ISREG(status.st_mode)) return access(name, W_OK) == 0;
    return true;
}

bool replace_output(char* temporary_name, const char* final_name) {
    const interrupt_signals_held held;
    if (!pending_named) {
        // An unnamed file is linked in under a random name first, since a
        // link never replaces an existing name; the rename below then puts
        // it over the entry's name in one step.
        char proc_path[64];
        snprintf(proc_path, sizeof proc_path, "/proc/self/fd/%d", held_descriptor);
        bool linked = false;
        for (int attempt = 0; attempt < 16 && !linked; ++attempt) {
            if (!random_temporary_name(temporary_name)) break;
            linked =
                linkat(AT_FDCWD, proc_path, AT_FDCWD, temporary_name, AT_SYMLINK_FOLLOW) == 0;
            if (!linked && errno != EEXIST) break;
        }
        if (!linked) {
            temporary_name[0] = '\0';
            return false;
        }
        memcpy(pending_name, temporary_name, TEMPORARY_NAME_ROOM);
        pending_named = 1;
    }
    // Rename only the file that was written: in a folder others may write
    // to, another user can rename a file of theirs over the temporary name,
    // which would then become the entry, theirs, and be started.
    if (!name_holds_output(temporary_name)) return false;
    if (rename(temporary_name, final_name) != 0) return false;
    pending_named = 0;
    if (name_holds_output(final_name)) {
        forget_output();
        return true;
    }
    // Swapped between the check and the rename: whatever came to bear the
    // entry's name is not ours and must not stay there.
    unlink(final_name);
    forget_output();
    return false;
}

void discard_output(const char* temporary_name) {
    const interrupt_signals_held held;
    // Only our own file: a name swapped under us is left to its owner.
    if (pending_named && temporary_name[0] != '\0' && name_holds_output(temporary_name))
        unlink(temporary_name);
    forget_output();
}

void ignore_write_signals() {
    signal(SIGXFSZ, SIG_IGN);
    signal(SIGPIPE, SIG_IGN);
}

size_t read_name_character(const unsigned char* c, unsigned long& code) {
    return read_utf8_character(c, code);
}

console_facts own_console_facts() {
    // A terminal belongs to whoever opened it and stays after the stub exits.
    return {false, false, false};
}

void wait_for_key_press(unsigned long) {}

void write_error_text(const char* text) {
    fputs(text, stderr);
}

void start_setup_program() {
    // posix_spawn, unlike posix_spawnp, takes a path without a slash
    // relative to the current directory and never consults PATH.
    char program[sizeof "SETUP.EXE"];
    memcpy(program, SETUP_PROGRAM_NAME, sizeof program);
    char* arguments[] = {program, nullptr};
    // The setup program starts as from a shell: every signal at its default
    // action and none blocked, not with the stub's ignored SIGPIPE and
    // SIGXFSZ (a pipeline in a setup script would never see its reader go).
    posix_spawnattr_t attributes;
    posix_spawnattr_t* chosen = nullptr;
    if (posix_spawnattr_init(&attributes) == 0) {
        sigset_t all, none;
        sigfillset(&all);
        sigemptyset(&none);
        posix_spawnattr_setsigdefault(&attributes, &all);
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
                                            62  // EM_X86_64
#elif defined(__i386__)
                                            3  // EM_386
#elif defined(__aarch64__)
                                            183  // EM_AARCH64
#else
                                            0
#endif
};

const char PATH_SEPARATORS[] = "/";

FILE* create_new_file(const char* path) {
    // The kernel applies the umask to 0777.
    int descriptor = open_exclusive(path, 0777);
    if (descriptor < 0) return nullptr;
    FILE* stream = fdopen(descriptor, "wb");
    if (stream == nullptr) close(descriptor);
    return stream;
}

const char* replace_refusal(const char* path, int& system_error) {
    struct stat info {};
    if (lstat(path, &info) != 0) {
        if (errno == ENOENT) return nullptr;
        system_error = errno;
        return "";
    }
    if (S_ISLNK(info.st_mode)) return "a symbolic link";
    if (S_ISDIR(info.st_mode)) return "a directory";
    if (S_ISFIFO(info.st_mode)) return "a FIFO";
    if (S_ISSOCK(info.st_mode)) return "a socket";
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) return "a device";
    if (!S_ISREG(info.st_mode)) return "not a regular file";
    if (info.st_uid != geteuid()) return "another user's file";
    if ((info.st_mode & S_IWUSR) == 0) return "read-only";
    return nullptr;
}

FILE* open_without_waiting(const char* path) {
    int descriptor = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) return nullptr;
    FILE* file = fdopen(descriptor, "rb");
    if (file == nullptr) close(descriptor);
    return file;
}

}  // namespace sfx
