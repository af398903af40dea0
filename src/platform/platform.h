// The operations that differ between operating systems. One source file per
// platform implements them: linux.cpp and windows.cpp. This layer includes
// nothing of the core but the layout's constants (SETUP.EXE's name): the
// core calls down into it, never the other way.
//
// Errors: an operation that can fail returns null (a pointer) or false, or
// a value its contract names (-1, ""); where the system gave a reason, its
// error code (of std::system_category) is in the `int& system_error` the
// operation takes. No C++ library here: the stub links this file, with the
// C library alone.
#pragma once

#include <cstddef>
#include <cstdio>

namespace sfx {

// What the running process knows about its console.
struct console_facts {
    bool alone_on_console;  // no other process shares its console
    bool input_is_console;  // standard input is the console's keyboard
    bool error_is_console;  // standard error shows on that console
};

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

// Room for an output file's path, and for its temporary's, NUL included.
constexpr size_t OUTPUT_PATH_ROOM = 4096;

// How many output files one run may hold at once: one per table entry.
constexpr int OUTPUT_FILE_ROOM = 12;

// The one way a file of the stub or of sfxpack comes to bear its name: it is
// written as a temporary file beside it, then put in place by a rename, and
// an interrupt removes it meanwhile.
//
// Creates the new file that is to become `final_name` (a name in the current
// directory, or a path), for binary writing: an unnamed file where the system
// has them, otherwise one of a fresh random name in the same directory, never
// a file that exists, never through a link. It gets the mode a new file of
// that name would (SETUP.EXE runnable where the system needs a permission for
// that), or, replacing a regular file of the user's own, that file's
// permission bits (POSIX, without set-user-ID or set-group-ID) and its group
// where the user may give it (POSIX), or attributes (Windows). The file is
// added to the run's set of output files (at most OUTPUT_FILE_ROOM), which
// stays until put_outputs_in_place or discard_outputs; the caller writes it
// and closes the stream, and the file is held open underneath. While the set
// is not empty, SIGINT, SIGTERM and SIGHUP (POSIX) or a console Ctrl+C,
// Ctrl+Break or close (Windows) remove every file of it before the process
// ends as the signal or event would have ended it. Null when no such file can
// be created (the set is then as before), with the system's error code (of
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

#ifndef _WIN32
// Makes SIGINT, SIGTERM and SIGHUP call `handler`, with the signal's default
// action restored as the handler starts, so that the handler's own raise
// ends the process as the signal would have. A signal that whoever started
// the process ignores stays ignored. The output set's cleanup is installed
// this way (on Windows it is a console event handler).
void handle_interrupt_signals(void (*handler)(int));
#endif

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
void launch_setup();

// The code page the stub hands entry names to the system in, or 0 where
// that is UTF-8 (natively always). On Windows the ANSI code page: the
// process's own, or, for a program whose own is UTF-8 by its manifest
// (sfxpack), the system's, which a stub run on this machine reads names in.
unsigned name_code_page();

// A character_reader (printable_text.h) for the code page of
// name_code_page, where that is not 0: reads one character at `c` into
// `code`, a lead byte of a double-byte code page taking two; the bytes it
// took, or 0 for no character of that page (or the end of the text).
size_t read_name_page_character(const unsigned char* c, unsigned long& code);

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

#include "src/platform/machine_numbers.h"

namespace sfx {

// What the running system's programs are, for sfxpack's native stub: its
// file name, whether it is a PE image (else ELF), and the machine number its
// header carries (machine_numbers.h; 0 where none is known).
struct native_program_kind {
    const char* stub_name;
    bool portable_executable;
    uint16_t machine;
};
extern const native_program_kind NATIVE_PROGRAM;

// The characters that end a folder in a path given on the command line.
extern const char PATH_SEPARATORS[];

// create_temporary_output for sfxpack's package `final_path` (UTF-8, in any
// directory): a program (on POSIX runnable wherever it may be read), and
// always under a name, left in `temporary_path` while the file is in the
// set, since sfxpack reads back what it has written (open_regular_without_
// waiting opens it on Windows too). Put in place by put_outputs_in_place,
// removed by discard_outputs or an interrupt, like the stub's files.
FILE* create_package_output(const char* final_path, const char*& temporary_path, int& system_error);

// Opens `path` (UTF-8) for binary reading without waiting on it (opening a
// FIFO would wait for a writer) and leaves its length, 64-bit on every build,
// in `size`. On Windows it shares every access, so that it also opens the
// file of create_package_output while that is held for an interrupt. Null
// with the system's error code in `system_error` when that fails; null with
// `system_error` 0 when what it names is not a regular file (a FIFO, a
// device, a directory), which the packer never reads.
FILE* open_regular_without_waiting(const char* path, int64_t& size, int& system_error);

// Opens /dev/null (or its like) read-only on each of descriptors 0 to 2 that
// is closed, before any file is opened: a file opened later would otherwise
// take descriptor 1 or 2 and receive what is printed, while a write to a
// standard stream still fails as it would on the closed descriptor.
void keep_standard_descriptors();

}  // namespace sfx
