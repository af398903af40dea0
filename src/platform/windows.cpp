// Windows implementation of the platform operations. Everything here comes
// from KERNEL32.dll and msvcrt.dll, the only two libraries the stub imports.
#include <fcntl.h>
#include <io.h>
#include <string.h>
#include <windows.h>

#include <cstdio>

#include "src/failure.h"
#include "src/platform/platform.h"
#include "src/printable_text.h"
#include "src/reader_state.h"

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

// Hands `file`, open for writing, to msvcrt as a binary stream that owns it;
// closes it and returns null when that fails.
FILE* binary_write_stream(HANDLE file) {
    int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY);
    if (descriptor == -1) {
        CloseHandle(file);
        return nullptr;
    }
    FILE* stream = _fdopen(descriptor, "wb");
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

// The output file being written, one at a time. `held` is a second handle
// on it, with delete access and without FILE_SHARE_DELETE: while it is open
// no one else can rename or delete the file, it outlives the stream's close,
// and through it the file is renamed or marked for deletion. The console
// event handler runs on a thread of its own, so every change, and the
// handler's own work, goes through `output_lock`.
CRITICAL_SECTION output_lock;
HANDLE held = INVALID_HANDLE_VALUE;
file_identity output_identity;
char pending_name[TEMPORARY_NAME_ROOM];
bool pending_named = false;

// Ctrl+C, Ctrl+Break, closing the console, logoff, shutdown: the temporary
// file goes, then the next handler (the system's) ends the process as it
// would have.
BOOL WINAPI remove_output_on_event(DWORD) {
    EnterCriticalSection(&output_lock);
    if (held != INVALID_HANDLE_VALUE) {
        FILE_DISPOSITION_INFO disposition{TRUE};
        SetFileInformationByHandle(held, FileDispositionInfo, &disposition, sizeof disposition);
    } else if (pending_named && name_holds(pending_name, output_identity)) {
        DeleteFileA(pending_name);
    }
    pending_named = false;
    LeaveCriticalSection(&output_lock);
    return FALSE;
}

void install_event_cleanup() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    InitializeCriticalSection(&output_lock);
    SetConsoleCtrlHandler(remove_output_on_event, TRUE);
}

void close_held() {
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
    held = INVALID_HANDLE_VALUE;
}

// A name nobody can guess: 64 bits from msvcrt's rand_s (the system's
// RtlGenRandom underneath). Looked up in the msvcrt.dll already loaded:
// mingw's own wrapper would fall back to loading another library.
bool random_temporary_name(char* name) {
    using rand_s_function = int(__cdecl*)(unsigned int*);
    const auto rand_s = reinterpret_cast<rand_s_function>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("msvcrt.dll"), "rand_s")));
    unsigned int high = 0, low = 0;
    if (rand_s == nullptr || rand_s(&high) != 0 || rand_s(&low) != 0) return false;
    snprintf(name, TEMPORARY_NAME_ROOM, "~sfx%08x%08x.tmp", high, low);
    return true;
}

// Renames the file through `held` to `final_name`, replacing a file of that
// name only when `replace` is set: only the very file written can move.
bool rename_held(const char* final_name, bool replace) {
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

FILE* create_temporary_output(const char* final_name, char* temporary_name) {
    install_event_cleanup();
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
    for (int attempt = 0; attempt < 16; ++attempt) {
        if (!random_temporary_name(temporary_name)) return nullptr;
        // CREATE_NEW never opens an existing file or follows a link of that
        // name. Without FILE_SHARE_DELETE nobody renames it while it is open.
        HANDLE file = CreateFileA(temporary_name, GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr,
                                  CREATE_NEW, attributes, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return nullptr;
            continue;
        }
        EnterCriticalSection(&output_lock);
        const HANDLE process = GetCurrentProcess();
        bool kept = DuplicateHandle(process, file, process, &held, 0, FALSE,
                                    DUPLICATE_SAME_ACCESS) != 0;
        if (!kept) held = INVALID_HANDLE_VALUE;
        kept = kept && identity_of_handle(held, output_identity);
        memcpy(pending_name, temporary_name, TEMPORARY_NAME_ROOM);
        pending_named = true;
        LeaveCriticalSection(&output_lock);
        if (!kept) {
            CloseHandle(file);
            DeleteFileA(temporary_name);
            discard_output(temporary_name);
            return nullptr;
        }
        FILE* stream = binary_write_stream(file);
        if (stream == nullptr) discard_output(temporary_name);
        return stream;
    }
    return nullptr;
}

bool may_replace_output(const char* name) {
    DWORD attributes = GetFileAttributesA(name);
    if (attributes == INVALID_FILE_ATTRIBUTES) return GetLastError() == ERROR_FILE_NOT_FOUND;
    // A symbolic link or junction stays: the package never replaces or
    // writes through one.
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return false;
    // A read-only file stays, as it would for an open for writing; so does a
    // folder. Windows refuses to replace either anyway; Wine does not.
    if (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) return false;
    // The package being read stays (sfxpack extracting into the package's
    // own folder; a running stub's file is kept by Windows itself).
    file_identity named, package;
    if (image_stream != nullptr && identity_of_name(name, named) &&
        identity_of_handle(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(image_stream))),
                           package) &&
        same_identity(named, package))
        return false;
    // The name may be an 8.3 alias ("IMPO~IVP.DOC") of a file with another
    // long name, which the rename would replace; only the file's own name,
    // in any letter case as the file system folds it (É and é alike, which
    // ASCII folding misses), may be replaced.
    wchar_t wide[MAX_PATH];
    if (!wide_name(name, wide, MAX_PATH)) return false;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(wide, &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    FindClose(search);
    return CompareStringOrdinal(found.cFileName, -1, wide, -1, TRUE) == CSTR_EQUAL;
}

bool replace_output(char* temporary_name, const char* final_name) {
    EnterCriticalSection(&output_lock);
    bool replaced = false;
    const bool exists = GetFileAttributesA(final_name) != INVALID_FILE_ATTRIBUTES;
    if (!exists || running_under_wine()) {
        // The held handle renames the very file written. (Over an existing
        // file only under Wine, where the attributes kept from creation on
        // are all there is to keep.)
        replaced = rename_held(final_name, exists);
        if (replaced) {
            close_held();
            pending_named = false;
        }
    } else {
        // ReplaceFileW keeps the replaced file's attributes and security
        // descriptor, but opens the new file by name with delete access,
        // which the held handle denies: it is closed first, and the name is
        // checked to hold the file written before and after.
        close_held();
        wchar_t wide_final[MAX_PATH], wide_temporary[MAX_PATH];
        replaced = name_holds(temporary_name, output_identity) &&
                   full_wide_path(final_name, wide_final) &&
                   full_wide_path(temporary_name, wide_temporary) &&
                   ReplaceFileW(wide_final, wide_temporary, nullptr,
                                REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) != 0;
        if (replaced) pending_named = false;
    }
    // Whatever the system did by name underneath (Wine renames by name even
    // through a handle), the entry must now be the file written; a file
    // swapped in on the way is not left under the entry's name.
    if (replaced && !name_holds(final_name, output_identity)) {
        DeleteFileA(final_name);
        replaced = false;
    }
    LeaveCriticalSection(&output_lock);
    return replaced;
}

void discard_output(const char* temporary_name) {
    EnterCriticalSection(&output_lock);
    if (held != INVALID_HANDLE_VALUE) {
        // Deleted through the handle when it closes: only the file written.
        FILE_DISPOSITION_INFO disposition{TRUE};
        SetFileInformationByHandle(held, FileDispositionInfo, &disposition, sizeof disposition);
        close_held();
    } else if (pending_named && temporary_name[0] != '\0' &&
               name_holds(temporary_name, output_identity)) {
        DeleteFileA(temporary_name);
    }
    pending_named = false;
    LeaveCriticalSection(&output_lock);
}

void ignore_write_signals() {
    // Windows raises no signal for a failed write.
}

namespace {

// The code page that entry names are read in; 0 until first asked.
UINT name_code_page = 0;

UINT code_page_of_names() {
    if (name_code_page != 0) return name_code_page;
    name_code_page = GetACP();
    DWORD system_page = 0;
    if (name_code_page == CP_UTF8 &&
        GetLocaleInfoW(LOCALE_SYSTEM_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE | LOCALE_RETURN_NUMBER,
                       reinterpret_cast<LPWSTR>(&system_page),
                       sizeof system_page / sizeof(wchar_t)) != 0 &&
        system_page != 0)
        name_code_page = system_page;
    return name_code_page;
}

}  // namespace

size_t read_name_character(const unsigned char* c, unsigned long& code) {
    const UINT page = code_page_of_names();
    if (page == CP_UTF8) return read_utf8_character(c, code);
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
    // other letters: it is given the characters instead.
    wchar_t wide[FAILURE_TEXT_SIZE];
    const int length = GetConsoleMode(error, &mode)
                           ? MultiByteToWideChar(CP_UTF8, 0, text, -1, wide, FAILURE_TEXT_SIZE)
                           : 0;
    DWORD written;
    if (length > 1 && WriteConsoleW(error, wide, static_cast<DWORD>(length - 1), &written, nullptr))
        return;
    fputs(text, stderr);
}

void start_setup_program() {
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
#include <sys/stat.h>

#include <csignal>

namespace sfx {

const native_program_kind NATIVE_PROGRAM = {"sfxstub.exe", true,
#if defined(__x86_64__)
                                            0x8664  // AMD64
#else
                                            0x014C  // I386
#endif
};

const char PATH_SEPARATORS[] = "/\\:";

FILE* create_new_file(const char* path) {
    int descriptor =
        _open(path, _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (descriptor < 0) return nullptr;
    FILE* stream = _fdopen(descriptor, "wb");
    if (stream == nullptr) _close(descriptor);
    return stream;
}

const char* replace_refusal(const char* path, int& system_error) {
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD failure = GetLastError();
        if (failure == ERROR_FILE_NOT_FOUND || failure == ERROR_PATH_NOT_FOUND) return nullptr;
        system_error = static_cast<int>(failure);
        return "";
    }
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return "a symbolic link or junction";
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return "a directory";
    if (attributes & FILE_ATTRIBUTE_DEVICE) return "a device";
    if (attributes & FILE_ATTRIBUTE_READONLY) return "read-only";
    return nullptr;
}

FILE* open_without_waiting(const char* path) {
    // Windows has no FIFO in the file system to wait on.
    return fopen(path, "rb");
}

void handle_interrupt_signals(void (*handler)(int)) {
    signal(SIGINT, handler);
    signal(SIGTERM, handler);
}

// The C runtime offers no way to hold a signal back.
void hold_interrupt_signals() {}
void release_interrupt_signals() {}

void remove_file_in_handler(const char* path) {
    remove(path);
}

}  // namespace sfx
