// The operations that differ between operating systems. One source file per
// platform implements them: linux.cpp and windows.cpp.
#pragma once

#include <cstddef>
#include <cstdio>

#include "src/failure_pause.h"

namespace sfx {

// The full path of the running executable as the operating system records it,
// independent of the command line (a relative start, a link, a foreign
// argv[0]), as text to show in messages (on Windows converted to UTF-8). Null
// when it cannot be had, or does not fit: never a truncated path. The text
// lives in static storage.
const char* own_executable_path();

// Opens the running executable's own file for binary reading, the very file
// the system started, not whatever its path names by now. Null when it cannot
// be opened. Call own_executable_path first.
FILE* open_own_executable();

// Room for a temporary output file's name, its NUL included.
constexpr size_t TEMPORARY_NAME_ROOM = 32;

// Creates the new file that is to become `final_name` in the current
// directory, for binary writing: an unnamed file where the system has them
// (`temporary_name` is then empty), otherwise one of a fresh random name
// (written into `temporary_name`), never a file that exists, never through a
// link. It gets the mode a new file of that name would (SETUP.EXE runnable
// where the system needs a permission for that), or, replacing a regular file
// of the user's own, that file's permission bits (POSIX, without set-user-ID
// or set-group-ID) or attributes (Windows). From now until replace_output or
// discard_output, SIGINT, SIGTERM and SIGHUP (POSIX) or a console Ctrl+C,
// Ctrl+Break or close (Windows) remove the file before the process ends as
// the signal or event would have ended it. Null when no such file can be
// created. One such file at a time.
FILE* create_temporary_output(const char* final_name, char* temporary_name);

// False when the entry `name` must not be replaced in the current directory:
// it is a symbolic link (or a reparse point), the package being read (the
// file of image_stream), an existing file that the user could not open for
// writing (read-only, another user's), or on Windows a short-name alias of a
// file whose long name is a different one.
bool may_replace_output(const char* name);

// Puts the file that create_temporary_output made, now written and its
// stream closed, in place as `final_name`, replacing a file of that name as a
// directory entry (whatever it was: a hard link, a FIFO, a device node; on
// Windows keeping a replaced file's attributes and security descriptor). It
// renames only that very file: when another file has come to bear the
// temporary name, it renames nothing, and when one is swapped in during the
// rename, it removes it again from `final_name`. False in those cases and
// when the rename fails; `temporary_name` (TEMPORARY_NAME_ROOM bytes) then
// names the file left to discard_output.
bool replace_output(char* temporary_name, const char* final_name);

// Removes the file that create_temporary_output made, when it still bears
// `temporary_name` (never a file swapped in under that name), and ends its
// signal cleanup.
void discard_output(const char* temporary_name);

// Makes SIGINT, SIGTERM and, where it exists, SIGHUP call `handler`, with
// the signal's default action restored as the handler starts, so
// that the handler's own raise ends the process as the signal would have. A
// signal that whoever started the process ignores stays ignored (POSIX).
void handle_interrupt_signals(void (*handler)(int));

// Holds back the signals of handle_interrupt_signals until
// release_interrupt_signals (POSIX; Windows cannot hold them, so nothing),
// so that a file can be created and registered for removal with no moment
// between. Not nested.
void hold_interrupt_signals();
void release_interrupt_signals();

// hold_interrupt_signals for the object's lifetime.
class interrupt_signals_held {
public:
    interrupt_signals_held() { hold_interrupt_signals(); }
    ~interrupt_signals_held() { release_interrupt_signals(); }
    interrupt_signals_held(const interrupt_signals_held&) = delete;
    interrupt_signals_held& operator=(const interrupt_signals_held&) = delete;
};

// Removes the file at `path` from a signal handler: async-signal-safe.
void remove_file_in_handler(const char* path);

// Turns the signals that a failed write would raise (a file-size limit, a
// closed pipe) into ordinary write errors, so that a failure is reported and
// cleaned up instead of killing the process.
void ignore_write_signals();

// Starts SETUP.EXE from the current directory (no search path) with the
// command line "SETUP.EXE" alone, the stub's environment and current
// directory, and none of its open files, every signal at its default action
// and none blocked (POSIX); returns without waiting and without reporting
// whether the start worked.
void start_setup_program();

// A character_reader (printable_text.h) for entry names, in the encoding the
// stub hands them to the system in. Natively UTF-8 (read_utf8_character). On
// Windows the ANSI code page: the process's own, or, for a program whose own
// is UTF-8 by its manifest (sfxpack), the system's, which a stub run on this
// machine reads names in; a lead byte of a double-byte code page takes two.
size_t read_name_character(const unsigned char* c, unsigned long& code);

// What the running process knows of its console; every fact false where it
// has none (always natively, where a terminal outlives the program).
console_facts own_console_facts();

// Waits until a key goes down on the console of standard input, or until
// `milliseconds` have passed, whichever comes first. Keys pressed before the
// call do not count. Returns at once where there is no console (natively).
void wait_for_key_press(unsigned long milliseconds);

// Writes `text`, UTF-8, to standard error: on a Windows console as the
// characters it encodes, whatever the console's code page; to a file, a pipe
// or a terminal as its bytes.
void write_error_text(const char* text);

}  // namespace sfx

// ---------------------------------------------------------------------------
// The packer's operations (sfxpack), which the stub does not use.
#include <cstdint>

namespace sfx {

// What the running system's programs are, for sfxpack's native stub: its
// file name, whether it is a PE image (else ELF), and the machine number its
// header carries (0 where none is known).
struct native_program_kind {
    const char* stub_name;
    bool portable_executable;
    uint16_t machine;
};
extern const native_program_kind NATIVE_PROGRAM;

// The characters that end a folder in a path given on the command line.
extern const char PATH_SEPARATORS[];

// Creates `path` (UTF-8) for binary writing only if no file of that name
// exists, so a name that someone else took in the meantime is never
// overwritten. On POSIX the file gets mode 0777 less the umask: a package is
// a program. Null with errno set (EEXIST for a name taken) when that fails.
FILE* create_new_file(const char* path);

// Why the existing file at `path` must not be replaced by a rename, or null
// when it may be (or does not exist): a link, a directory, a device, a FIFO
// or a socket, a read-only file, or (POSIX) another user's. When the file
// cannot even be examined, "" with the system's error code (of
// std::system_category) in `system_error`. (No std::string here: the stub
// links this file, and must not pull in the C++ library.)
const char* replace_refusal(const char* path, int& system_error);

// Opens `path` for binary reading without waiting on it: a FIFO swapped in
// after the caller's check would otherwise block the open. Null with errno
// set when that fails.
FILE* open_without_waiting(const char* path);

}  // namespace sfx
