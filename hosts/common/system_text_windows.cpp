// File names and console text on Windows: names are UTF-16 to the system, the programs
// hold them as UTF-8, and each crossing is one of the conversions here.
#include <windows.h>
// After windows.h, which it builds on.
#include <shellapi.h>

#include <cstdlib>

#include "hosts/common/system_text.h"

namespace mendrix {
namespace {

std::wstring wideOf(std::string_view utf8) {
    if (utf8.empty()) {
        return {};
    }
    const int size = static_cast<int>(utf8.size());
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
    return wide;
}

std::string utf8OfWide(std::wstring_view wide) {
    if (wide.empty()) {
        return {};
    }
    const int size = static_cast<int>(wide.size());
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), length, nullptr, nullptr);
    return utf8;
}

UINT consoleCodePageBefore = 0;

void restoreConsoleCodePage() {
    SetConsoleOutputCP(consoleCodePageBefore);
}

}  // namespace

// Bytes that are no UTF-8 become U+FFFD, as everywhere a name is decoded here.
std::filesystem::path pathFromUtf8(std::string_view name) {
    return wideOf(name);
}

std::string utf8Of(const std::filesystem::path& path) {
    return utf8OfWide(path.native());
}

std::FILE* openFile(const std::filesystem::path& path, const char* mode) {
    return _wfopen(path.c_str(), wideOf(mode).c_str());
}

std::vector<std::string> utf8Arguments(int argc, char** argv) {
    // The wide command line is what the user typed; argv is it in the code page of the
    // process (UTF-8 by the manifest, where the system honours it).
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr || count != argc) {
        if (wide != nullptr) {
            LocalFree(wide);
        }
        return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>{};
    }
    std::vector<std::string> args;
    for (int i = 1; i < count; ++i) {
        args.push_back(utf8OfWide(wide[i]));
    }
    LocalFree(wide);
    return args;
}

void useUtf8Console() {
    // Only a console the program writes to; redirected output keeps its bytes as they are.
    const UINT before = GetConsoleOutputCP();
    if (before == 0 || before == CP_UTF8 || consoleCodePageBefore != 0) {
        return;
    }
    if (SetConsoleOutputCP(CP_UTF8) != 0) {
        consoleCodePageBefore = before;
        std::atexit(restoreConsoleCodePage);
    }
}

}  // namespace mendrix
