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

// How many output files one run may hold at once: one per table entry.
constexpr int OUTPUT_FILE_ROOM = 12;

// Creates the new file that is to become `final_name` in the current
// directory, for binary writing: an unnamed file where the system has them,
// otherwise one of a fresh random name, never a file that exists, never
// through a link. It gets the mode a new file of that name would (SETUP.EXE
// runnable where the system needs a permission for that), or, replacing a
// regular file of the user's own, that file's permission bits (POSIX, without
// set-user-ID or set-group-ID) and its group where the user may give it
// (POSIX), or attributes (Windows). The file is added to the run's set of
// output files (at most OUTPUT_FILE_ROOM), which stays until
// put_outputs_in_place or discard_outputs; the caller writes it and closes the
// stream, and the file is held open underneath. While the set is not empty,
// SIGINT, SIGTERM and SIGHUP (POSIX) or a console Ctrl+C, Ctrl+Break or close
// (Windows) remove every file of it before the process ends as the signal or
// event would have ended it. Null when no such file can be created (the set
// is then as before), with the system's error code (of
// std::system_category) in `system_error` where it gave one.
FILE* create_temporary_output(const char* final_name, int& system_error);

// Why the existing file `name` must not be replaced by a rename, or null
// when it may be (or does not exist): the one answer for the stub's entries
// and sfxpack's outputs alike. Only a regular file of the user's own that the
// user may write is replaced; refused are a symbolic link (or a reparse
// point), a directory, a device, a FIFO or a socket, a read-only file,
// (POSIX) another user's file, the file of `package` (the package being read,
// when not null), and on Windows a short-name alias of a file whose long
// name is a different one. The reason is a short phrase for messages ("a
// symbolic link", "read-only"); "" with the system's error code (of
// std::system_category) in `system_error` when the file cannot even be
// examined. (No std::string here: the stub links this file, and must not
// pull in the C++ library.)
const char* replace_refusal(const char* name, FILE* package, int& system_error);

// Puts every file of the set, written and its stream closed, in place under
// its name, in the order they were created (so a later file of a name wins),
// with the interrupt signals held: each replaces a file of that name as a
// directory entry (whatever it was: a hard link, a FIFO, a device node; on
// Windows keeping a replaced file's attributes and security descriptor),
// which is kept aside under a random name until every file is in place, and
// only then removed. Only the very files written are renamed: a file swapped
// in under a temporary name or the entry's name during the renames counts as
// a failed rename. When a rename fails, the files already replaced get their
// originals back (a name that had none is removed), every file of the set is
// removed, and the result is the position of the file that failed; -1 when
// all are in place. The set is empty afterwards.
int put_outputs_in_place();

// Removes every file of the set (never a file swapped in under one of their
// names) and empties it.
void discard_outputs();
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
// directory, and none of its open files; on POSIX with no signal blocked, a
// signal ignored when the stub started still ignored, and SIGPIPE and SIGXFSZ
// at their default action; returns without waiting and without reporting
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

// Ends what create_new_file keeps of its latest file for an interrupt
// (Windows: a second handle with delete access, through which
// remove_file_in_handler deletes the file, since a deletion by name fails
// while it is open), so that the file can be renamed or removed by name once
// its stream is closed. Nothing on POSIX.
void release_new_file();

// Opens `path` (UTF-8) for binary reading without waiting on it (opening a
// FIFO would wait for a writer) and leaves its length, 64-bit on every build,
// in `size`. On Windows it shares every access, so that it also opens the
// file of create_new_file while that is held for an interrupt. Null with
// errno set when that fails; null with errno 0 when what it names is not a
// regular file (a FIFO, a device, a directory), which the packer never reads.
FILE* open_regular_without_waiting(const char* path, int64_t& size);

// Opens /dev/null (or its like) read-only on each of descriptors 0 to 2 that
// is closed, before any file is opened: a file opened later would otherwise
// take descriptor 1 or 2 and receive what is printed, while a write to a
// standard stream still fails as it would on the closed descriptor.
void keep_standard_descriptors();

}  // namespace sfx
