// File names and console text on Windows: names are UTF-16 to the system, the programs
// hold them as UTF-8, and each crossing is one of the conversions here.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

// After windows.h, which it builds on.
#include <shellapi.h>

#include <cstdlib>
#include <string>
#include <thread>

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

// The length of the start of `bytes` that holds no UTF-8 sequence cut off at its end.
std::size_t wholeSequences(std::string_view bytes) {
    for (std::size_t back = 1; back <= 4 && back <= bytes.size(); ++back) {
        const auto byte = static_cast<unsigned char>(bytes[bytes.size() - back]);
        if ((byte & 0xC0) == 0x80) {
            continue;  // a continuation byte: its lead is further back
        }
        const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return length > back ? bytes.size() - back : bytes.size();
    }
    return bytes.size();
}

// Hands what comes through the pipe to the console as UTF-16, whole sequences only.
void relayToConsole(HANDLE reader, HANDLE console) {
    std::string pending;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(reader, buffer, sizeof buffer, &got, nullptr) != 0 && got > 0) {
        pending.append(buffer, got);
        const std::size_t whole = wholeSequences(pending);
        const std::wstring wide = wideOf(std::string_view(pending).substr(0, whole));
        DWORD written = 0;
        WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        pending.erase(0, whole);
    }
    CloseHandle(reader);
    CloseHandle(console);
}

struct ConsoleRelay {
    std::FILE* stream;
    std::thread thread;
};
// Never destroyed: the relays end at exit, before the runtime's own streams do.
auto* const relays = new std::vector<ConsoleRelay>;

void endRelays() {
    for (ConsoleRelay& relay : *relays) {
        std::fflush(relay.stream);
        _close(_fileno(relay.stream));  // the pipe's last writer: its reader ends
        relay.thread.join();
    }
    relays->clear();
}

// When `stream` writes to a console, it writes into a pipe instead whose reader hands the
// text to the console.
void relayIfConsole(std::FILE* stream) {
    const int fd = _fileno(stream);
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    DWORD mode = 0;
    if (fd < 0 || handle == INVALID_HANDLE_VALUE || GetConsoleMode(handle, &mode) == 0) {
        return;  // a file or a pipe: the bytes as they are
    }
    const HANDLE console =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, 0, nullptr);
    HANDLE reader = nullptr;
    HANDLE writer = nullptr;
    if (console == INVALID_HANDLE_VALUE) {
        return;
    }
    if (CreatePipe(&reader, &writer, nullptr, 0) == 0) {
        CloseHandle(console);
        return;
    }
    const int pipe = _open_osfhandle(reinterpret_cast<intptr_t>(writer), _O_WRONLY | _O_TEXT);
    std::fflush(stream);
    if (pipe < 0 || _dup2(pipe, fd) != 0) {
        if (pipe >= 0) {
            _close(pipe);
        } else {
            CloseHandle(writer);
        }
        CloseHandle(reader);
        CloseHandle(console);
        return;
    }
    _close(pipe);
    if (relays->empty()) {
        std::atexit(endRelays);
    }
    relays->push_back({stream, std::thread(relayToConsole, reader, console)});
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
    // The C runtime's own writing to a console may read the bytes in its locale's code page
    // (Wine's does); UTF-16 is the console's own, in every code page and Windows version.
    if (relays->empty()) {
        relayIfConsole(stdout);
        relayIfConsole(stderr);
    }
}

}  // namespace mendrix
