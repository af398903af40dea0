// Windows implementation of the platform operations. Everything here comes
// from KERNEL32.dll and msvcrt.dll, the only two libraries the stub imports.
#include <fcntl.h>
#include <io.h>
#include <string.h>
#include <windows.h>

#include <cstdio>

#include "src/platform/platform.h"
#include "src/layout.h"

namespace sfx {
namespace {

// The start-up record and the process record of the one CreateProcessA call;
// zero in every field until the launch writes the two that it needs.
STARTUPINFOA startup_record;
PROCESS_INFORMATION process_record;

#if defined(_M_IX86) || defined(__i386__)
// The release stub is 32-bit, where the record is 68 bytes; cb tells the
// system which layout it was given.
static_assert(sizeof(STARTUPINFOA) == 68, "STARTUPINFOA has its 32-bit layout");
#endif

// Room for 255 characters, the terminator included.
constexpr DWORD OWN_PATH_ROOM = 255;

// The path as the system holds it, in UTF-16: the ANSI form would replace
// characters outside the code page by look-alikes ("č" by "c") and so name a
// different file, or none.
wchar_t own_path[OWN_PATH_ROOM];

constexpr WORD SHOW_DEFAULT = 10;  // SW_SHOWDEFAULT

// Hands `file`, open for writing (or, with `reading`, for reading), to
// msvcrt as a binary stream that owns it; closes it and returns null when
// that fails.
FILE* binary_stream(HANDLE file, bool reading = false) {
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(file),
                                           (reading ? _O_RDONLY : _O_WRONLY) | _O_BINARY);
    if (descriptor == -1) {
        CloseHandle(file);
        return nullptr;
    }
    FILE* stream = _fdopen(descriptor, reading ? "rb" : "wb");
    if (stream == nullptr) _close(descriptor);
    return stream;
}

// What tells one file from another on a volume.
struct file_identity {
    DWORD volume = 0;
    DWORD index_high = 0;
    DWORD index_low = 0;
};

bool identity_of_handle(HANDLE file, file_identity& identity) {
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(file, &information)) return false;
    identity = {information.dwVolumeSerialNumber, information.nFileIndexHigh,
                information.nFileIndexLow};
    return true;
}

// The identity of a file that this run has just created in the current
// directory. All such files lie on the directory's volume, whose serial
// number the first one's full query gives; for the others the file index
// alone is asked for, through the same call that gives it to that query.
// Under Wine the full query costs a round trip to the mount manager, a
// millisecond or more, and the index alone about a microsecond.
bool identity_of_created(HANDLE file, file_identity& identity) {
    struct io_status {
        union {
            LONG status;
            void* pointer;
        };
        ULONG_PTR information;
    };
    using query_function = LONG(WINAPI*)(HANDLE, io_status*, void*, ULONG, int);
    constexpr int FILE_INTERNAL_INFORMATION = 6;
    // Looked up once the volume is known.
    static query_function query = nullptr;
    static DWORD volume = 0;
    io_status status;
    ULARGE_INTEGER index;
    if (query != nullptr &&
        query(file, &status, &index, sizeof index, FILE_INTERNAL_INFORMATION) == 0) {
        identity = {volume, index.HighPart, index.LowPart};
        return true;
    }
    if (!identity_of_handle(file, identity)) return false;
    volume = identity.volume;
    query = reinterpret_cast<query_function>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQueryInformationFile")));
    return true;
}

// The identity of the file `name` names, never followed through a link.
// Opened for its attributes only, which no other open's sharing denies.
bool identity_of_name(const char* name, file_identity& identity) {
    HANDLE file = CreateFileA(name, FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool known = identity_of_handle(file, identity);
    CloseHandle(file);
    return known;
}

bool same_identity(const file_identity& a, const file_identity& b) {
    return a.volume == b.volume && a.index_high == b.index_high && a.index_low == b.index_low;
}

bool name_holds(const char* name, const file_identity& expected) {
    file_identity found;
    return identity_of_name(name, found) && same_identity(found, expected);
}

// A name of the ANSI code page in UTF-16, as the system itself reads it.
bool wide_name(const char* name, wchar_t* wide, int room) {
    return MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, name, -1, wide, room) != 0;
}

// The full path of `name` in the current directory, in UTF-16 (MAX_PATH
// characters of room). ReplaceFileW wants full paths: Wine's fails on a bare
// name.
bool full_wide_path(const char* name, wchar_t* full) {
    wchar_t wide[MAX_PATH];
    if (!wide_name(name, wide, MAX_PATH)) return false;
    const DWORD length = GetFullPathNameW(wide, MAX_PATH, full, nullptr);
    return length != 0 && length < MAX_PATH;
}

// The run's output files, created one after another and put in place
// together. `held` is a second handle on each, with delete access and
// without FILE_SHARE_DELETE: while it is open no one else can rename or
// delete the file, it outlives the stream's close, and through it the file is
// renamed or marked for deletion. `aside_name` is where the file it replaces
// waits while the files are put in place, told apart by its identity too,
// since another user may rename a file of theirs over that name meanwhile.
// The console event handler runs on
// a thread of its own, so every change, and the handler's own work, goes
// through `output_lock`.
struct output_file {
    HANDLE held;
    file_identity identity;
    char final_name[OUTPUT_PATH_ROOM];
    char temporary_name[OUTPUT_PATH_ROOM];
    char aside_name[OUTPUT_PATH_ROOM];
    file_identity aside_identity;
    bool named;
};
CRITICAL_SECTION output_lock;
output_file outputs[OUTPUT_FILE_ROOM];
int output_count = 0;

void close_held(output_file& output) {
    if (output.held != INVALID_HANDLE_VALUE) CloseHandle(output.held);
    output.held = INVALID_HANDLE_VALUE;
}

// Removes the file of `output` from its temporary name, only when that still
// holds it, and closes it.
void forget_output(output_file& output) {
    if (output.held != INVALID_HANDLE_VALUE) {
        // Deleted through the handle when it closes: only the file written.
        FILE_DISPOSITION_INFO disposition{TRUE};
        SetFileInformationByHandle(output.held, FileDispositionInfo, &disposition,
                                   sizeof disposition);
        close_held(output);
    } else if (output.named && name_holds(output.temporary_name, output.identity)) {
        DeleteFileA(output.temporary_name);
    }
    output.named = false;
}

// Ctrl+C, Ctrl+Break, closing the console, logoff, shutdown: every temporary
// file goes, then the process ends as the event would have ended it. For
// Ctrl+C and Ctrl+Break that is done here, as the system's own handler does
// it (Wine's ends the process with status 0, which a script would take for
// success); the others end the process whatever the handler says.
BOOL WINAPI remove_outputs_on_event(DWORD event) {
    EnterCriticalSection(&output_lock);
    for (int slot = 0; slot < output_count; ++slot)
        forget_output(outputs[slot]);
    output_count = 0;
    LeaveCriticalSection(&output_lock);
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) ExitProcess(STATUS_CONTROL_C_EXIT);
    return FALSE;
}

void install_event_cleanup() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    InitializeCriticalSection(&output_lock);
    SetConsoleCtrlHandler(remove_outputs_on_event, TRUE);
}

// How much of `path` names its folder: up to its last separator.
size_t directory_length(const char* path) {
    size_t length = 0;
    for (size_t i = 0; path[i] != '\0'; ++i)
        if (strchr(PATH_SEPARATORS, path[i]) != nullptr) length = i + 1;
    return length;
}

// msvcrt's rand_s, looked up once per run in the msvcrt.dll already loaded:
// mingw's own wrapper would fall back to loading another library.
using rand_s_function = int(__cdecl*)(unsigned int*);
rand_s_function rand_s = nullptr;

// A name nobody can guess, in the folder of `beside`, into `name`
// (OUTPUT_PATH_ROOM bytes): 64 bits from rand_s (the system's RtlGenRandom
// underneath). False when there is no random number or the path does not fit.
bool random_temporary_name(const char* beside, char* name) {
    if (rand_s == nullptr)
        rand_s = reinterpret_cast<rand_s_function>(
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("msvcrt.dll"), "rand_s")));
    unsigned int high = 0, low = 0;
    if (rand_s == nullptr || rand_s(&high) != 0 || rand_s(&low) != 0) return false;
    const int directory = static_cast<int>(directory_length(beside));
    const int length =
        snprintf(name, OUTPUT_PATH_ROOM, "%.*s~sfx%08x%08x.tmp", directory, beside, high, low);
    return length > 0 && static_cast<size_t>(length) < OUTPUT_PATH_ROOM;
}

// Renames the file through `held` to `final_name`, replacing a file of that
// name only when `replace` is set: only the very file written can move.
bool rename_held(HANDLE held, const char* final_name, bool replace) {
    wchar_t full[MAX_PATH];
    if (!full_wide_path(final_name, full)) return false;
    // The rename takes the system's own form of a path: \??\C:\... or
    // \??\UNC\server\share\...
    const bool unc = full[0] == L'\\' && full[1] == L'\\';
    const wchar_t* prefix = unc ? L"\\??\\UNC\\" : L"\\??\\";
    const wchar_t* rest = unc ? full + 2 : full;
    const size_t characters = wcslen(prefix) + wcslen(rest);
    const size_t size = sizeof(FILE_RENAME_INFO) + characters * sizeof(wchar_t);
    static unsigned char storage[sizeof(FILE_RENAME_INFO) + 2 * MAX_PATH * sizeof(wchar_t)];
    if (size > sizeof storage) return false;
    memset(storage, 0, sizeof storage);
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(storage);
    rename->ReplaceIfExists = replace ? TRUE : FALSE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(characters * sizeof(wchar_t));
    wcscpy(rename->FileName, prefix);
    wcscat(rename->FileName, rest);
    return SetFileInformationByHandle(held, FileRenameInfo, rename, static_cast<DWORD>(size)) != 0;
}

// Wine's ReplaceFileW moves the replaced file aside by name and deletes it,
// which under Wine reaches through a Unix symbolic link (shown as the file
// it points to) and removes the link's target. Wine's rename through a
// handle replaces the link itself.
bool running_under_wine() {
    return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
}

// Keeps the file `name` under a fresh random name too, written into
// `aside_name`, for as long as the files are put in place. Under Wine, where
// this runs, a Unix symbolic link shows as the file it points to, and a move
// by name would move that file, out of its folder: a hard link keeps the
// file where it is, and the rename that follows replaces the link itself.
// Where the file system has no hard links, the file is moved. False when
// neither works.
bool keep_aside(const char* name, char* aside_name) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        if (!random_temporary_name(name, aside_name)) break;
        if (CreateHardLinkA(aside_name, name, nullptr)) return true;
        // Without MOVEFILE_REPLACE_EXISTING: never over a file that came to
        // bear the random name meanwhile.
        if (MoveFileExA(name, aside_name, 0)) return true;
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
    }
    aside_name[0] = '\0';
    return false;
}

// Replaces the existing file of `output`'s name by ReplaceFileW, which keeps
// the replaced file's attributes and security descriptor and moves it to
// `aside_name` on the way. It opens the new file by name with delete access,
// which the held handle denies: that is closed first, and the name is checked
// to hold the file written.
bool replace_existing(output_file& output) {
    close_held(output);
    wchar_t wide_final[MAX_PATH], wide_temporary[MAX_PATH], wide_aside[MAX_PATH];
    if (!random_temporary_name(output.final_name, output.aside_name) ||
        !name_holds(output.temporary_name, output.identity) ||
        !full_wide_path(output.final_name, wide_final) ||
        !full_wide_path(output.temporary_name, wide_temporary) ||
        !full_wide_path(output.aside_name, wide_aside)) {
        output.aside_name[0] = '\0';
        return false;
    }
    if (ReplaceFileW(wide_final, wide_temporary, wide_aside, REPLACEFILE_IGNORE_MERGE_ERRORS,
                     nullptr, nullptr))
        return true;
    // A replacement that failed half-way may have left the file it was to
    // replace under the aside name only.
    if (GetFileAttributesA(output.final_name) == INVALID_FILE_ATTRIBUTES &&
        name_holds(output.aside_name, output.aside_identity))
        MoveFileExA(output.aside_name, output.final_name, 0);
    output.aside_name[0] = '\0';
    return false;
}

// Whether the aside name of `output` still holds the file kept there.
bool aside_holds_predecessor(const output_file& output) {
    return output.aside_name[0] != '\0' && name_holds(output.aside_name, output.aside_identity);
}

// Puts the file of `output` in place under its name, its predecessor moved
// aside. False when that fails, with the name as it was.
bool place_output(output_file& output) {
    output.aside_name[0] = '\0';
    // A name that nothing bears (the common case) is taken by the rename
    // through the held handle, which replaces nothing; the name is checked
    // below all the same. A name that something bears takes the long way.
    bool placed = rename_held(output.held, output.final_name, false);
    const DWORD attributes =
        placed ? INVALID_FILE_ATTRIBUTES : GetFileAttributesA(output.final_name);
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (!placed && (!exists || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
                    !identity_of_name(output.final_name, output.aside_identity)))
        return false;
    if (placed) {
        close_held(output);
    } else if (!running_under_wine()) {
        placed = replace_existing(output);
    } else {
        // The held handle renames the very file written; under Wine, where
        // the attributes kept from creation on are all there is to keep, the
        // file it replaces is kept aside first.
        if (!keep_aside(output.final_name, output.aside_name)) return false;
        placed = rename_held(output.held, output.final_name, true);
        if (placed) close_held(output);
        // A hard link kept aside is a second name of the file still in place.
        if (!placed && aside_holds_predecessor(output) &&
            GetFileAttributesA(output.final_name) != INVALID_FILE_ATTRIBUTES) {
            DeleteFileA(output.aside_name);
            output.aside_name[0] = '\0';
        }
    }
    if (placed) {
        output.named = false;
        // Whatever the system did by name underneath (Wine renames by name
        // even through a handle), the entry must now be the file written; a
        // file swapped in on the way is not left under the entry's name.
        if (!name_holds(output.final_name, output.identity)) {
            DeleteFileA(output.final_name);
            placed = false;
        }
    }
    if (!placed && aside_holds_predecessor(output))
        MoveFileExA(output.aside_name, output.final_name, MOVEFILE_REPLACE_EXISTING);
    if (!placed) output.aside_name[0] = '\0';
    return placed;
}

// Gives a name that `output` replaced its predecessor back, or removes our
// file from a name that had none, or whose predecessor another user has
// renamed a file of theirs over (which stays where they put it).
void restore_predecessor(const output_file& output) {
    if (aside_holds_predecessor(output))
        MoveFileExA(output.aside_name, output.final_name, MOVEFILE_REPLACE_EXISTING);
    else if (name_holds(output.final_name, output.identity))
        DeleteFileA(output.final_name);
}

}  // namespace

const char* own_executable_path() {
    DWORD length = GetModuleFileNameW(nullptr, own_path, OWN_PATH_ROOM);
    // A path that fills the room has been cut short (and older systems leave
    // it without a terminator): opening it could open some other file.
    if (length == 0 || length >= OWN_PATH_ROOM) return nullptr;
    // For messages only, in UTF-8, which holds every character of the path.
    static char shown[3 * OWN_PATH_ROOM];
    if (WideCharToMultiByte(CP_UTF8, 0, own_path, -1, shown, sizeof shown, nullptr, nullptr) == 0)
        return nullptr;
    return shown;
}

FILE* open_own_executable() {
    return _wfopen(own_path, L"rb");
}

namespace {

// Creates the output file that is to become `final_name` (a path, for
// sfxpack), as create_temporary_output describes, with its temporary name in
// `created` while it is in the set.
FILE* create_output(const char* final_name, const char*& created, int& system_error) {
    install_event_cleanup();
    system_error = 0;
    if (output_count == OUTPUT_FILE_ROOM || strlen(final_name) >= OUTPUT_PATH_ROOM) return nullptr;
    // A replaced file keeps its attributes (hidden, system, archive, not
    // indexed), given to the new file from its creation on; read-only files
    // are never replaced.
    DWORD attributes = FILE_ATTRIBUTE_NORMAL;
    const DWORD existing = GetFileAttributesA(final_name);
    constexpr DWORD KEPT = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                           FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    if (existing != INVALID_FILE_ATTRIBUTES && (existing & KEPT) != 0 &&
        (existing & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0)
        attributes = existing & KEPT;
    char temporary_name[OUTPUT_PATH_ROOM];
    for (int attempt = 0; attempt < 16; ++attempt) {
        if (!random_temporary_name(final_name, temporary_name)) return nullptr;
        // CREATE_NEW never opens an existing file or follows a link of that
        // name. Without FILE_SHARE_DELETE nobody renames it while it is open.
        HANDLE file = CreateFileA(temporary_name, GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr,
                                  CREATE_NEW, attributes, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
                system_error = static_cast<int>(error);
                return nullptr;
            }
            continue;
        }
        EnterCriticalSection(&output_lock);
        output_file& output = outputs[output_count];
        const HANDLE process = GetCurrentProcess();
        bool kept = DuplicateHandle(process, file, process, &output.held, 0, FALSE,
                                    DUPLICATE_SAME_ACCESS) != 0;
        if (!kept) output.held = INVALID_HANDLE_VALUE;
        kept = kept && identity_of_created(output.held, output.identity);
        strcpy(output.final_name, final_name);
        memcpy(output.temporary_name, temporary_name, OUTPUT_PATH_ROOM);
        output.named = true;
        ++output_count;
        LeaveCriticalSection(&output_lock);
        FILE* stream = kept ? binary_stream(file) : nullptr;
        if (!kept) {
            CloseHandle(file);
            DeleteFileA(temporary_name);
        }
        if (stream == nullptr) {
            EnterCriticalSection(&output_lock);
            --output_count;
            forget_output(outputs[output_count]);
            LeaveCriticalSection(&output_lock);
        } else {
            created = output.temporary_name;
        }
        return stream;
    }
    return nullptr;
}

}  // namespace

FILE* create_temporary_output(const char* final_name, int& system_error) {
    const char* created = nullptr;
    return create_output(final_name, created, system_error);
}

const char* replace_refusal(const char* name, FILE* package, int& system_error) {
    const DWORD attributes = GetFileAttributesA(name);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD failure = GetLastError();
        if (failure == ERROR_FILE_NOT_FOUND || failure == ERROR_PATH_NOT_FOUND) return nullptr;
        system_error = static_cast<int>(failure);
        return "";
    }
    // A symbolic link or junction stays: nothing is replaced or written
    // through one.
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return "a symbolic link or junction";
    // A read-only file stays, as it would for an open for writing; so does a
    // folder. Windows refuses to replace either anyway; Wine does not.
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return "a directory";
    if (attributes & FILE_ATTRIBUTE_DEVICE) return "a device";
    if (attributes & FILE_ATTRIBUTE_READONLY) return "read-only";
    // The package being read stays (sfxpack extracting into the package's
    // own folder; a running stub's file is kept by Windows itself).
    file_identity named, read;
    if (package != nullptr && identity_of_name(name, named) &&
        identity_of_handle(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(package))), read) &&
        same_identity(named, read))
        return "the package being read";
    // The name may be an 8.3 alias ("IMPO~IVP.DOC") of a file with another
    // long name, which the rename would replace; only the file's own name,
    // in any letter case as the file system folds it (É and é alike, which
    // ASCII folding misses), may be replaced.
    wchar_t wide[MAX_PATH];
    WIN32_FIND_DATAW found;
    HANDLE search = INVALID_HANDLE_VALUE;
    if (wide_name(name, wide, MAX_PATH)) search = FindFirstFileW(wide, &found);
    if (search == INVALID_HANDLE_VALUE) {
        system_error = static_cast<int>(GetLastError());
        return "";
    }
    FindClose(search);
    // The search answers with the last part of a path alone (sfxpack's OUT
    // may name another folder).
    const wchar_t* last_part = wide;
    for (const wchar_t* c = wide; *c != L'\0'; ++c)
        if (*c == L'\\' || *c == L'/' || *c == L':') last_part = c + 1;
    if (CompareStringOrdinal(found.cFileName, -1, last_part, -1, TRUE) != CSTR_EQUAL)
        return "a short name of another file";
    return nullptr;
}

int put_outputs_in_place() {
    install_event_cleanup();
    EnterCriticalSection(&output_lock);
    int failed = -1;
    for (int slot = 0; slot < output_count && failed < 0; ++slot)
        if (!place_output(outputs[slot])) failed = slot;
    // Undone newest first, so that a name written twice ends with what it
    // held before the first.
    for (int slot = failed - 1; slot >= 0; --slot)
        restore_predecessor(outputs[slot]);
    for (int slot = 0; slot < output_count && failed < 0; ++slot)
        if (aside_holds_predecessor(outputs[slot])) DeleteFileA(outputs[slot].aside_name);
    for (int slot = 0; slot < output_count; ++slot)
        forget_output(outputs[slot]);
    output_count = 0;
    LeaveCriticalSection(&output_lock);
    return failed;
}

void discard_outputs() {
    install_event_cleanup();
    EnterCriticalSection(&output_lock);
    for (int slot = 0; slot < output_count; ++slot)
        forget_output(outputs[slot]);
    output_count = 0;
    LeaveCriticalSection(&output_lock);
}

void ignore_write_signals() {
    // Windows raises no signal for a failed write.
}

namespace {

// The code page that entry names are read in; 0 until first asked.
UINT names_page = 0;

}  // namespace

unsigned name_code_page() {
    if (names_page == 0) {
        names_page = GetACP();
        DWORD system_page = 0;
        if (names_page == CP_UTF8 &&
            GetLocaleInfoW(LOCALE_SYSTEM_DEFAULT,
                           LOCALE_IDEFAULTANSICODEPAGE | LOCALE_RETURN_NUMBER,
                           reinterpret_cast<LPWSTR>(&system_page),
                           sizeof system_page / sizeof(wchar_t)) != 0 &&
            system_page != 0)
            names_page = system_page;
    }
    return names_page == CP_UTF8 ? 0 : names_page;
}

size_t read_name_page_character(const unsigned char* c, unsigned long& code) {
    const UINT page = name_code_page();
    if (*c == 0) return 0;
    const int length = IsDBCSLeadByteEx(page, *c) && c[1] != 0 ? 2 : 1;
    wchar_t wide[2];
    const int count = MultiByteToWideChar(page, MB_ERR_INVALID_CHARS,
                                          reinterpret_cast<const char*>(c), length, wide, 2);
    if (count == 1 && (wide[0] < 0xD800 || wide[0] > 0xDFFF)) {
        code = wide[0];
        return static_cast<size_t>(length);
    }
    if (count == 2 && wide[0] >= 0xD800 && wide[0] <= 0xDBFF && wide[1] >= 0xDC00 &&
        wide[1] <= 0xDFFF) {
        code = 0x10000 + ((wide[0] - 0xD800ul) << 10) + (wide[1] - 0xDC00ul);
        return static_cast<size_t>(length);
    }
    return 0;
}

console_facts own_console_facts() {
    console_facts facts{};
    // Room for two: a second process is all it takes to know the console is
    // shared, and a list longer than the room still reports its length.
    DWORD processes[2];
    facts.alone_on_console = GetConsoleProcessList(processes, 2) == 1;
    DWORD mode;
    facts.input_is_console = GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
    facts.error_is_console = GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
    return facts;
}

void wait_for_key_press(unsigned long milliseconds) {
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    // A key struck while the files were being written was not an answer.
    if (!FlushConsoleInputBuffer(input)) return;
    // Ctrl+C is a key like any other here, not an interrupt: the run ends
    // with its failure's status either way.
    DWORD mode = 0;
    if (GetConsoleMode(input, &mode)) SetConsoleMode(input, mode & ~ENABLE_PROCESSED_INPUT);
    const DWORD start = GetTickCount();
    for (;;) {
        // Unsigned differences stay right when the tick count wraps.
        const DWORD elapsed = GetTickCount() - start;
        if (elapsed >= milliseconds) return;
        if (WaitForSingleObject(input, milliseconds - elapsed) != WAIT_OBJECT_0) return;
        INPUT_RECORD event;
        DWORD read = 0;
        if (!ReadConsoleInputW(input, &event, 1, &read)) return;
        // Mouse, focus and window-size events, and a key's release, wait on.
        if (read == 1 && event.EventType == KEY_EVENT && event.Event.KeyEvent.bKeyDown) return;
    }
}

void write_error_text(const char* text) {
    HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode;
    // A console shows bytes in its own code page, the OEM one, where a name's
    // letters from the ANSI code page (or the UTF-8 of a path) come out as
    // other letters: it is given the characters instead. A text longer than
    // the room goes out as its bytes.
    constexpr int ERROR_TEXT_ROOM = 2048;
    static wchar_t wide[ERROR_TEXT_ROOM];
    const int length = GetConsoleMode(error, &mode)
                           ? MultiByteToWideChar(CP_UTF8, 0, text, -1, wide, ERROR_TEXT_ROOM)
                           : 0;
    DWORD written;
    if (length > 1 && WriteConsoleW(error, wide, static_cast<DWORD>(length - 1), &written, nullptr))
        return;
    fputs(text, stderr);
}

void launch_setup() {
    startup_record.cb = sizeof startup_record;
    // Not applied, since dwFlags stays 0: the setup program opens its window
    // in its own default way.
    startup_record.wShowWindow = SHOW_DEFAULT;
    // The application name without a directory is taken from the current
    // directory only; a null command line gives the program "SETUP.EXE" alone.
    // The outcome is not looked at: the stub exits with status 0 either way.
    CreateProcessA(SETUP_PROGRAM_NAME, nullptr, nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS,
                   nullptr, nullptr, &startup_record, &process_record);
}

}  // namespace sfx

// ---------------------------------------------------------------------------
// The packer's operations.
// Kept apart from the stub's operations above; what they include is theirs.
#include <cerrno>

namespace sfx {

const native_program_kind NATIVE_PROGRAM = {"sfxstub.exe", true,
#if defined(__x86_64__)
                                            PE_MACHINE_AMD64
#else
                                            PE_MACHINE_I386
#endif
};

const char PATH_SEPARATORS[] = "/\\:";

FILE* create_package_output(const char* final_path, const char*& temporary_path,
                            int& system_error) {
    return create_output(final_path, temporary_path, system_error);
}

FILE* open_regular_without_waiting(const char* path, int64_t& size, int& system_error) {
    system_error = 0;
    // Windows has no FIFO in the file system to wait on. Delete sharing lets
    // the open coexist with the delete access create_package_output holds.
    constexpr DWORD EVERY_SHARING = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE file = CreateFileA(path, GENERIC_READ, EVERY_SHARING, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        system_error = static_cast<int>(GetLastError());
        // A directory cannot be opened this way: not a regular file.
        const DWORD attributes = GetFileAttributesA(path);
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            system_error = 0;
        return nullptr;
    }
    // A device name (CON, NUL) opens as a character device or a pipe.
    LARGE_INTEGER length{};
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileSizeEx(file, &length)) {
        CloseHandle(file);
        return nullptr;
    }
    FILE* stream = binary_stream(file, true);
    if (stream == nullptr) {
        // msvcrt's table of descriptors is full.
        system_error = ERROR_TOO_MANY_OPEN_FILES;
        return nullptr;
    }
    size = static_cast<int64_t>(length.QuadPart);
    return stream;
}

void keep_standard_descriptors() {
    // The C runtime keeps descriptors 0 to 2 for the standard streams even
    // when the process has no standard handles: a file never takes them.
}

}  // namespace sfx
