// Starts a program the ways a person or a script would, under Wine, and
// reports what it did, for failure_pause_test.sh:
//   console_launcher HOW PROGRAM [ERROR_FILE]
// HOW is one of
//   own-console      a console of its own (as from a file manager)
//   own-console-key  the same, and a key pressed on that console after 2 s
//   shared-console   the launcher's own console, shared (a command window)
//   script           a console of its own for cmd /c PROGRAM, which shares it
//   redirected       a console of its own, standard error to ERROR_FILE
//   no-console       no console at all
// It writes to standard output, one fact a line:
//   running after 2 s: yes|no
//   key: sent|not sent (error N)     (own-console-key only)
//   screen: TEXT                     (each line the program's own console
//                                     shows after 2 s, or the shared console
//                                     once it has ended; UTF-8; "screen:
//                                     unreadable (error N)" where it cannot
//                                     be read)
//   status: N
//   milliseconds: N                  (from the start to the end)
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr DWORD LOOK_AFTER = 2000;
constexpr DWORD GIVE_UP_AFTER = 60000;

// Writes `wide` (`length` characters) as UTF-8, without trailing blanks.
void put_wide_line(const wchar_t* wide, int length) {
    while (length > 0 && (wide[length - 1] == L' ' || wide[length - 1] == 0))
        --length;
    if (length == 0) return;
    static char text[4096];
    int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, length, text, sizeof text, nullptr, nullptr);
    printf("screen: %.*s\n", bytes, text);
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

// Writes the lines of `screen` (a console's CONOUT$) down to its cursor.
void put_screen(HANDLE screen, DWORD error) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (screen == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(screen, &info)) {
        printf("screen: unreadable (error %lu)\n",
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
        put_wide_line(line, used);
        used = 0;
    }
    put_wide_line(line, used);
}

void show_screen(DWORD id) {
    on_console_of(id, L"CONOUT$", put_screen);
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
    } else if (strcmp(how, "own-console") != 0 && strcmp(how, "own-console-key") != 0) {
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
    const bool running = WaitForSingleObject(process.hProcess, LOOK_AFTER) == WAIT_TIMEOUT;
    printf("running after 2 s: %s\n", running ? "yes" : "no");
    const bool own_console = flags == CREATE_NEW_CONSOLE && !inherit && strcmp(how, "script") != 0;
    if (running && own_console) {
        show_screen(process.dwProcessId);
        if (strcmp(how, "own-console-key") == 0) press_key(process.dwProcessId);
    }
    WaitForSingleObject(process.hProcess, GIVE_UP_AFTER);
    DWORD status = STILL_ACTIVE;
    GetExitCodeProcess(process.hProcess, &status);
    if (flags == 0) put_screen(startup.hStdOutput, 0);
    printf("status: %lu\nmilliseconds: %lu\n", static_cast<unsigned long>(status),
           static_cast<unsigned long>(GetTickCount() - start));
    if (status == STILL_ACTIVE) TerminateProcess(process.hProcess, 1);
    return 0;
}
