/* An example SETUP.EXE: a starting point for your own, not a framework.
 *
 * The package writes its files into the folder it runs from (often the
 * user's Downloads folder) and starts SETUP.EXE there, without waiting for
 * it. This program then does what an installer must do itself:
 *
 *   1. reads SETUP.LST, packed beside it: the first line is the product's
 *      folder name (UTF-8, may be any script), each further line the name of
 *      a packed file to install;
 *   2. copies those files into %LOCALAPPDATA%\Programs\FOLDER (a per-user
 *      program folder: no elevation needed), replacing an earlier copy;
 *   3. writes install.log there, one line per step (UTF-8);
 *   4. once every file is in place, deletes the extracted copies and
 *      SETUP.LST, leaving the user's folder as before the package ran, but
 *      for SETUP.EXE itself: Windows keeps a running program's file;
 *   5. returns 0 when all went well, 1 otherwise (the package's own exit
 *      status was 0 already: it only says that SETUP.EXE was started).
 *
 * Every path is handled in UTF-16 (wmain, the wide Windows functions), so
 * that the package works from a folder such as C:\Users\Дмитрий\Downloads
 * whatever the system's code page. If the install folder cannot be made, the
 * log goes to SETUP.LOG beside SETUP.EXE instead.
 *
 * Build: the mingw presets build it as bin/example_setup.exe
 * (cmake --build --preset mingw-i686 --target example_setup); pack it as
 * SETUP.EXE=build/mingw-i686/bin/example_setup.exe with a SETUP.LST. */
#include <windows.h>

#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>

#define LIST_NAME L"SETUP.LST"
#define LOG_NAME L"install.log"
#define FALLBACK_LOG_NAME L"SETUP.LOG"
#define MAX_FILES 12           /* a package holds at most 12 entries */
#define PATH_ROOM 1024         /* characters, terminator included */
#define LINE_ROOM 512          /* bytes of one line of SETUP.LST */

static FILE *log_file;

/* One line to the log (and the console), UTF-16 in, UTF-8 out. */
static void log_line(const wchar_t *format, ...) {
    wchar_t text[2 * PATH_ROOM];
    char utf8[6 * PATH_ROOM];
    va_list arguments;
    va_start(arguments, format);
    _vsnwprintf(text, sizeof text / sizeof text[0] - 1, format, arguments);
    va_end(arguments);
    text[sizeof text / sizeof text[0] - 1] = L'\0';
    int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, (int)sizeof utf8, NULL, NULL);
    if (length <= 0) return;
    if (log_file != NULL) fprintf(log_file, "%s\r\n", utf8);
    /* The console shows its own code page: UTF-16 through the wide call. */
    DWORD written;
    HANDLE console = GetStdHandle(STD_OUTPUT_HANDLE);
    if (GetFileType(console) == FILE_TYPE_CHAR) {
        WriteConsoleW(console, text, (DWORD)wcslen(text), &written, NULL);
        WriteConsoleW(console, L"\r\n", 2, &written, NULL);
    }
}

/* FOLDER\NAME into `out` (PATH_ROOM characters); 0 when it does not fit. */
static int join(wchar_t *out, const wchar_t *folder, const wchar_t *name) {
    int length = _snwprintf(out, PATH_ROOM, L"%ls\\%ls", folder, name);
    return length > 0 && length < PATH_ROOM;
}

/* The folder this program's file is in: where the package put its files. */
static int own_folder(wchar_t *out) {
    DWORD length = GetModuleFileNameW(NULL, out, PATH_ROOM);
    if (length == 0 || length >= PATH_ROOM) return 0;
    wchar_t *last = wcsrchr(out, L'\\');
    if (last == NULL) return 0;
    *last = L'\0';
    return 1;
}

/* Makes FOLDER unless it exists. */
static int make_folder(const wchar_t *folder) {
    return CreateDirectoryW(folder, NULL) || GetLastError() == ERROR_ALREADY_EXISTS;
}

/* One line of `list` without its line end, as UTF-16; 0 at the end. */
static int next_line(FILE *list, wchar_t *out, int room) {
    char line[LINE_ROOM];
    if (fgets(line, sizeof line, list) == NULL) return 0;
    line[strcspn(line, "\r\n")] = '\0';
    /* A UTF-8 byte order mark, as Notepad may write one. */
    const char *start = strncmp(line, "\xEF\xBB\xBF", 3) == 0 ? line + 3 : line;
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, start, -1, out, room) == 0) out[0] = 0;
    return 1;
}

int wmain(void) {
    wchar_t source[PATH_ROOM], list_path[PATH_ROOM], target[PATH_ROOM], log_path[PATH_ROOM];
    wchar_t product[PATH_ROOM / 4], files[MAX_FILES][64];
    int count = 0;

    if (!own_folder(source) || !join(list_path, source, LIST_NAME)) return 1;
    FILE *list = _wfopen(list_path, L"rb");
    if (list == NULL || !next_line(list, product, PATH_ROOM / 4) || product[0] == 0) {
        if (list != NULL) fclose(list);
        if (join(log_path, source, FALLBACK_LOG_NAME)) log_file = _wfopen(log_path, L"wb");
        log_line(L"cannot read %ls: it names the product's folder on its first line",
                 list_path);
        if (log_file != NULL) fclose(log_file);
        return 1;
    }
    while (count < MAX_FILES && next_line(list, files[count], 64))
        if (files[count][0] != 0) ++count;
    fclose(list);

    /* %LOCALAPPDATA%\Programs\PRODUCT, made level by level. */
    wchar_t local[PATH_ROOM], programs[PATH_ROOM];
    DWORD local_length = GetEnvironmentVariableW(L"LOCALAPPDATA", local, PATH_ROOM);
    int placed = local_length > 0 && local_length < PATH_ROOM &&
                 join(programs, local, L"Programs") && make_folder(programs) &&
                 join(target, programs, product) && make_folder(target) &&
                 join(log_path, target, LOG_NAME);
    if (!placed) join(log_path, source, FALLBACK_LOG_NAME);
    log_file = _wfopen(log_path, L"wb");
    if (!placed) {
        log_line(L"cannot make the folder %ls\\Programs\\%ls (error %lu)", local, product,
                 GetLastError());
        if (log_file != NULL) fclose(log_file);
        return 1;
    }
    log_line(L"installing %d files from %ls into %ls", count, source, target);

    /* Copy everything first: the extracted files go only once all are in
     * place, so a failed install can simply be run again. */
    int failed = 0;
    for (int i = 0; i < count; ++i) {
        wchar_t from[PATH_ROOM], to[PATH_ROOM];
        if (!join(from, source, files[i]) || !join(to, target, files[i]) ||
            !CopyFileW(from, to, FALSE)) {
            log_line(L"cannot copy %ls to %ls (error %lu)", files[i], target, GetLastError());
            failed = 1;
        } else {
            log_line(L"copied %ls", files[i]);
        }
    }
    if (failed) {
        log_line(L"install failed: the extracted files stay in %ls", source);
        fclose(log_file);
        return 1;
    }
    for (int i = 0; i < count; ++i) {
        wchar_t from[PATH_ROOM];
        if (join(from, source, files[i]) && DeleteFileW(from))
            log_line(L"removed the extracted %ls", files[i]);
        else
            log_line(L"could not remove the extracted %ls (error %lu)", files[i],
                     GetLastError());
    }
    DeleteFileW(list_path);
    log_line(L"installed into %ls", target);
    fclose(log_file);
    return 0;
}
