/* The benchmark's copy baseline under Wine: copies every file named on the
 * command line into the current directory, under its base name, with
 * CopyFileW, the system's own file copy. Status 1 at the first failure. */
#include <windows.h>
#include <wchar.h>

int wmain(int argc, wchar_t** argv) {
    for (int i = 1; i < argc; ++i) {
        const wchar_t* name = argv[i];
        for (const wchar_t* c = argv[i]; *c != L'\0'; ++c)
            if (*c == L'\\' || *c == L'/' || *c == L':') name = c + 1;
        if (!CopyFileW(argv[i], name, FALSE)) return 1;
    }
    return 0;
}
