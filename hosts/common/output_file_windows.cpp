// The program's outputs on Windows: a regular file through a new file beside it that
// MoveFileExW puts in its place, a device written straight through. Names are wide to the
// system, so any name a path holds is written, whatever the code page.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <system_error>

#include "hosts/common/output_file.h"

namespace mendrix {

namespace {

Failure windowsReason(DWORD error) {
    return {std::system_category().message(static_cast<int>(error))};
}

// A new file of its own beside `target`, opened for writing only by this program.
std::FILE* createBeside(const std::filesystem::path& target, std::filesystem::path& temporary, DWORD& error) {
    static std::atomic<unsigned> serial{0};
    std::filesystem::path folder = target.parent_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary =
            folder / (L"." + target.filename().wstring() + L"." + std::to_wstring(GetCurrentProcessId()) +
                      L"." + std::to_wstring(serial++) + L".tmp");
        HANDLE handle = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            error = GetLastError();
            if (error == ERROR_FILE_EXISTS) {
                continue;
            }
            return nullptr;
        }
        const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
        if (fd < 0) {
            CloseHandle(handle);
            DeleteFileW(temporary.c_str());
            error = ERROR_TOO_MANY_OPEN_FILES;
            return nullptr;
        }
        std::FILE* stream = _fdopen(fd, "wb");
        if (stream == nullptr) {
            _close(fd);
            DeleteFileW(temporary.c_str());
            error = ERROR_TOO_MANY_OPEN_FILES;
        }
        return stream;
    }
    return nullptr;
}

}  // namespace

int OutputFile::syncToDisk(std::FILE* stream) {
    return _commit(_fileno(stream)) != 0 ? errno : 0;
}

Outcome<void> OutputFile::putInPlace(const std::filesystem::path& temporary,
                                     const std::filesystem::path& target) {
    if (MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ==
        0) {
        return windowsReason(GetLastError());
    }
    return {};
}

void treatWriteSignalsAsWriteErrors() {
    // A write to a pipe whose reader went away fails with EPIPE here already.
}

Outcome<OutputFile> OutputFile::open(const std::filesystem::path& path) {
    if (path.empty()) {
        return Failure{"the name is empty"};
    }
    if (path == kStandardOutputName) {
        const int fd = _dup(_fileno(stdout));
        std::FILE* stream = fd >= 0 ? _fdopen(fd, "wb") : nullptr;
        if (stream == nullptr) {
            return Failure{systemReason(errno)};
        }
        _setmode(_fileno(stream), _O_BINARY);
        return OutputFile(path, stream, {}, {});
    }
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (std::filesystem::is_directory(status)) {
        return Failure{systemReason(EISDIR)};
    }
    if (std::filesystem::is_regular_file(status) || status.type() == std::filesystem::file_type::not_found) {
        std::filesystem::path target =
            std::filesystem::is_symlink(std::filesystem::symlink_status(path, error))
                ? std::filesystem::canonical(path, error)
                : path;
        if (target.empty()) {
            target = path;
        }
        std::filesystem::path temporary;
        DWORD problem = 0;
        std::FILE* stream = createBeside(target, temporary, problem);
        if (stream == nullptr) {
            return windowsReason(problem);
        }
        return OutputFile(path, stream, std::move(temporary), std::move(target));
    }
    std::FILE* stream = _wfopen(path.c_str(), L"wb");
    if (stream == nullptr) {
        return Failure{systemReason(errno)};
    }
    return OutputFile(path, stream, {}, {});
}

}  // namespace mendrix
