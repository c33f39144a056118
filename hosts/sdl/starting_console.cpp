#include "hosts/sdl/sdl_host.h"

#if defined(_WIN32)
#include <windows.h>

#include <cstdio>
#endif

namespace mendrix {

void useStartingConsole() {
#if defined(_WIN32)
    // Windows gives a windowed program standard output and error only when they are
    // redirected; started from a command prompt it has none, and --help, --version and
    // the error lines would be lost. Then it writes to the prompt's console.
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    if (error != nullptr && error != INVALID_HANDLE_VALUE && GetFileType(error) != FILE_TYPE_UNKNOWN) {
        return;
    }
    if (AttachConsole(ATTACH_PARENT_PROCESS) != 0) {
        (void)std::freopen("CONOUT$", "w", stdout);
        (void)std::freopen("CONOUT$", "w", stderr);
    }
#endif
}

}  // namespace mendrix
