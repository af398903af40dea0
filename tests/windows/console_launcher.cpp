// Starts a program the ways a person or a script would, under Wine, and
// reports what it did, for failure_pause_test.sh:
//   console_launcher HOW PROGRAM [ERROR_FILE]
// HOW is one of
//   own-console      a console of its own (as from a file manager)
//   own-console-key  the same, and a key pressed on it once PROMPT shows
//   shared-console   the launcher's own console, shared (a command window)
//   script           a console of its own for cmd /c PROGRAM, which shares it
//   redirected       a console of its own, standard error to ERROR_FILE
//   no-console       no console at all
// It writes to standard output, one fact a line:
//   prompt: seen|not seen            (own-console*: whether PROMPT showed
//                                     on the program's console while it ran)
//   key: sent|not sent (error N)     (own-console-key, once PROMPT showed)
//   screen: TEXT                     (each line the program's own console
//                                     showed last, or the shared console
//                                     once the program has ended; UTF-8;
//                                     "screen: unreadable (error N)" where
//                                     it cannot be read)
//   status: N
//   milliseconds: N                  (from the start to the end)
//   milliseconds after prompt: N     (from PROMPT seen, or the key, to the end)
//
// The program's console is looked at by attaching to it, which makes it
// shared for that moment: the first look comes after LOOK_AFTER, and a look
// that finds no prompt yet is repeated a second later.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr char PROMPT[] = "Press any key to close this window.";
constexpr DWORD LOOK_AFTER = 2000;
constexpr DWORD LOOK_AGAIN_AFTER = 1000;
constexpr DWORD GIVE_UP_AFTER = 60000;

// The last screen read, its lines in UTF-8, each ending in '\n'.
char screen_text[16384];
size_t screen_used = 0;

// Appends `wide` (`length` characters), without trailing blanks, as a line.
void add_wide_line(const wchar_t* wide, int length) {
    while (length > 0 && (wide[length - 1] == L' ' || wide[length - 1] == 0))
        --length;
    if (length == 0) return;
    const int room = static_cast<int>(sizeof screen_text - screen_used) - 2;
    if (room <= 0) return;
    screen_used += static_cast<size_t>(WideCharToMultiByte(
        CP_UTF8, 0, wide, length, screen_text + screen_used, room, nullptr, nullptr));
    screen_text[screen_used++] = '\n';
    screen_text[screen_used] = '\0';
}

// Reads the lines of `screen` (a console's CONOUT$) down to its cursor into
// screen_text; "unreadable (error N)" when it cannot.
void read_screen(HANDLE screen, DWORD error) {
    screen_used = 0;
    screen_text[0] = '\0';
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (screen == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(screen, &info)) {
        snprintf(screen_text, sizeof screen_text, "unreadable (error %lu)\n",
                 error != 0 ? error : static_cast<unsigned long>(GetLastError()));
        return;
    }
    // A row filled to its last column goes on in the next: one line of
    // text, as it was written.
    static wchar_t line[4096];
    const int width = info.dwSize.X < 512 ? info.dwSize.X : 512;
    int used = 0;
    for (SHORT y = 0; y <= info.dwCursorPosition.Y; ++y) {
        DWORD read = 0;
        if (used + width > 4096) used = 0;
        ReadConsoleOutputCharacterW(screen, line + used, width, COORD{0, y}, &read);
        used += static_cast<int>(read);
        if (read == static_cast<DWORD>(width) && line[used - 1] != L' ') continue;
        add_wide_line(line, used);
        used = 0;
    }
    add_wide_line(line, used);
}

void put_screen() {
    for (const char* line = screen_text; *line != '\0';) {
        const char* end = strchr(line, '\n');
        printf("screen: %.*s\n", static_cast<int>(end - line), line);
        line = end + 1;
    }
}

// Attaches to the console of process `id` for `use`, then leaves it.
template <typename Use>
void on_console_of(DWORD id, const wchar_t* device, Use use) {
    FreeConsole();
    if (!AttachConsole(id)) {
        use(INVALID_HANDLE_VALUE, GetLastError());
        return;
    }
    HANDLE handle =
        CreateFileW(device, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    use(handle, handle == INVALID_HANDLE_VALUE ? GetLastError() : 0);
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    FreeConsole();
}

bool prompt_shown() {
    return strstr(screen_text, PROMPT) != nullptr;
}

// Looks at the console of `process` until PROMPT shows there or it ends.
bool wait_for_prompt(const PROCESS_INFORMATION& process) {
    DWORD pause = LOOK_AFTER;
    for (DWORD waited = 0; waited < GIVE_UP_AFTER; waited += pause, pause = LOOK_AGAIN_AFTER) {
        if (WaitForSingleObject(process.hProcess, pause) != WAIT_TIMEOUT) return false;
        on_console_of(process.dwProcessId, L"CONOUT$", read_screen);
        if (prompt_shown()) return true;
    }
    return false;
}

void press_key(DWORD id) {
    on_console_of(id, L"CONIN$", [](HANDLE input, DWORD error) {
        INPUT_RECORD keys[2] = {};
        for (int i = 0; i < 2; ++i) {
            keys[i].EventType = KEY_EVENT;
            keys[i].Event.KeyEvent.bKeyDown = i == 0;
            keys[i].Event.KeyEvent.wRepeatCount = 1;
            keys[i].Event.KeyEvent.wVirtualKeyCode = 'A';
            keys[i].Event.KeyEvent.uChar.UnicodeChar = L'a';
        }
        DWORD written = 0;
        if (input != INVALID_HANDLE_VALUE && WriteConsoleInputW(input, keys, 2, &written) &&
            written == 2)
            printf("key: sent\n");
        else
            printf("key: not sent (error %lu)\n",
                   error != 0 ? error : static_cast<unsigned long>(GetLastError()));
    });
}

// An inheritable handle to `device` of the launcher's console.
HANDLE inheritable(const wchar_t* device) {
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    return CreateFileW(device, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       &inherit, OPEN_EXISTING, 0, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: console_launcher HOW PROGRAM [ERROR_FILE]\n");
        return 2;
    }
    setvbuf(stdout, nullptr, _IONBF, 0);
    _setmode(_fileno(stdout), _O_BINARY);  // lines end in \n alone
    const char* how = argv[1];
    const bool own_console = strcmp(how, "own-console") == 0 || strcmp(how, "own-console-key") == 0;
    char command[1024];
    snprintf(command, sizeof command, "\"%s\"", argv[2]);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    DWORD flags = CREATE_NEW_CONSOLE;
    BOOL inherit = FALSE;
    if (strcmp(how, "shared-console") == 0) {
        // A console of the launcher's own, handed on with the program's
        // standard streams on it, as a command window does.
        FreeConsole();
        if (!AllocConsole())
            printf("own console: not allocated (error %lu)\n",
                   static_cast<unsigned long>(GetLastError()));
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = inheritable(L"CONIN$");
        startup.hStdOutput = startup.hStdError = inheritable(L"CONOUT$");
        flags = 0;
        inherit = TRUE;
    } else if (strcmp(how, "script") == 0) {
        snprintf(command, sizeof command, "cmd.exe /c \"%s\"", argv[2]);
    } else if (strcmp(how, "redirected") == 0 && argc > 3) {
        SECURITY_ATTRIBUTES inheritable_file = {sizeof inheritable_file, nullptr, TRUE};
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdError = CreateFileA(argv[3], GENERIC_WRITE, FILE_SHARE_READ, &inheritable_file,
                                        CREATE_ALWAYS, 0, nullptr);
        inherit = TRUE;
    } else if (strcmp(how, "no-console") == 0) {
        flags = DETACHED_PROCESS;
    } else if (!own_console) {
        fprintf(stderr, "console_launcher: unknown way of starting: %s\n", how);
        return 2;
    }
    PROCESS_INFORMATION process = {};
    const DWORD start = GetTickCount();
    if (!CreateProcessA(nullptr, command, nullptr, nullptr, inherit, flags, nullptr, nullptr,
                        &startup, &process)) {
        fprintf(stderr, "console_launcher: cannot start %s (error %lu)\n", argv[2],
                static_cast<unsigned long>(GetLastError()));
        return 2;
    }
    DWORD prompted = 0;
    if (own_console) {
        const bool seen = wait_for_prompt(process);
        printf("prompt: %s\n", seen ? "seen" : "not seen");
        if (seen && strcmp(how, "own-console-key") == 0) press_key(process.dwProcessId);
        if (seen) prompted = GetTickCount();
    }
    WaitForSingleObject(process.hProcess, GIVE_UP_AFTER);
    const DWORD end = GetTickCount();
    DWORD status = STILL_ACTIVE;
    GetExitCodeProcess(process.hProcess, &status);
    if (flags == 0) read_screen(startup.hStdOutput, 0);
    put_screen();
    printf("status: %lu\nmilliseconds: %lu\n", static_cast<unsigned long>(status),
           static_cast<unsigned long>(end - start));
    if (prompted != 0)
        printf("milliseconds after prompt: %lu\n", static_cast<unsigned long>(end - prompted));
    if (status == STILL_ACTIVE) TerminateProcess(process.hProcess, 1);
    return 0;
}
