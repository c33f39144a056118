// Opening files and finding the program's folder on Windows. Names are wide strings to
// the system, so any name a path holds opens, whatever the code page.
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <span>
#include <string>

#include "hosts/common/data_files.h"

namespace mendrix {
namespace {

FileError openErrorOf(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND: return FileError::NotFound;
        case ERROR_PATH_NOT_FOUND:
        case ERROR_BAD_NETPATH: return FileError::PathNotFound;
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION: return FileError::Locked;
        case ERROR_ACCESS_DENIED:
        case ERROR_INVALID_NAME: return FileError::AccessRefused;
        case ERROR_NOT_READY: return FileError::NotReady;
        case ERROR_UNRECOGNIZED_MEDIA: return FileError::UnknownMedium;
        case ERROR_INVALID_DRIVE:
        case ERROR_DEV_NOT_EXIST: return FileError::NoSuchUnit;
        case ERROR_CRC:
        case ERROR_IO_DEVICE: return FileError::DeviceError;
        default: return FileError::NotFound;
    }
}

FileError readErrorOf(DWORD error) {
    switch (error) {
        case ERROR_CRC:
        case ERROR_IO_DEVICE: return FileError::DeviceError;
        case ERROR_NOT_READY: return FileError::NotReady;
        case ERROR_DEV_NOT_EXIST: return FileError::NoSuchUnit;
        default: return FileError::ReadFailed;
    }
}

class WindowsFile final : public HostFile {
public:
    explicit WindowsFile(HANDLE handle) : handle_(handle) {}
    ~WindowsFile() override { CloseHandle(handle_); }
    WindowsFile(const WindowsFile&) = delete;
    WindowsFile& operator=(const WindowsFile&) = delete;

    FileRead read(std::span<std::uint8_t> into) override {
        std::size_t done = 0;
        while (done < into.size()) {
            const DWORD asked = static_cast<DWORD>(std::min<std::size_t>(into.size() - done, 1U << 30));
            DWORD got = 0;
            if (ReadFile(handle_, into.data() + done, asked, &got, nullptr) == 0) {
                return {done, readErrorOf(GetLastError())};
            }
            if (got == 0) {
                break;
            }
            done += got;
        }
        return {done, FileError::None};
    }

private:
    HANDLE handle_;
};

}  // namespace

FileOpen openForReading(const std::filesystem::path& path) {
    // Others may read and even replace the file meanwhile, as on the other systems.
    const HANDLE handle =
        CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        // A folder cannot be opened this way: it is refused as access, as elsewhere.
        return {nullptr, openErrorOf(GetLastError())};
    }
    // A pipe or a device (CON, NUL, COM1) is no picture, and reading it could hang the show.
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        return {nullptr, FileError::AccessRefused};
    }
    return {std::make_unique<WindowsFile>(handle), FileError::None};
}

std::vector<std::filesystem::path> defaultDataDirs() {
    // The current folder, then the program's own, where the zip puts the pictures.
    std::vector<std::filesystem::path> dirs{"."};
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (length == 0) {
            return dirs;
        }
        if (length < name.size()) {
            name.resize(length);
            break;
        }
        name.resize(name.size() * 2);  // a long path: ask again with room for it
    }
    const std::filesystem::path exe(name);
    if (exe.has_parent_path()) {
        dirs.push_back(exe.parent_path());
    }
    return dirs;
}

}  // namespace mendrix
