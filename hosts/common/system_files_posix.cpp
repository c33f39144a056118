// Opening files and finding the program's folders on a POSIX system.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "hosts/common/data_files.h"

#ifndef MENDRIX_DATA_DIR
#define MENDRIX_DATA_DIR "/usr/local/share/mendrix"
#endif

namespace mendrix {
namespace {

FileError openErrorOf(int error) {
    switch (error) {
        case ENOENT: return FileError::NotFound;
        case ENOTDIR: return FileError::PathNotFound;
        case EACCES:
        case EPERM:
        case EISDIR:
        case ELOOP:
        case EROFS: return FileError::AccessRefused;
        case ETXTBSY:
        case EBUSY:
        case EWOULDBLOCK: return FileError::Locked;
        case ENOMEDIUM: return FileError::NotReady;
        case EMEDIUMTYPE: return FileError::UnknownMedium;
        case ENXIO:
        case ENODEV: return FileError::NoSuchUnit;
        case EIO: return FileError::DeviceError;
        default: return FileError::NotFound;
    }
}

FileError readErrorOf(int error) {
    switch (error) {
        case EIO: return FileError::DeviceError;
        case ENOMEDIUM: return FileError::NotReady;
        case ENXIO:
        case ENODEV: return FileError::NoSuchUnit;
        default: return FileError::ReadFailed;
    }
}

class PosixFile final : public HostFile {
public:
    explicit PosixFile(int fd) : fd_(fd) {}
    ~PosixFile() override { ::close(fd_); }
    PosixFile(const PosixFile&) = delete;
    PosixFile& operator=(const PosixFile&) = delete;

    FileRead read(std::span<std::uint8_t> into) override {
        std::size_t done = 0;
        while (done < into.size()) {
            const ssize_t n = ::read(fd_, into.data() + done, into.size() - done);
            if (n < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return {done, readErrorOf(errno)};
            }
            if (n == 0) {
                break;
            }
            done += static_cast<std::size_t>(n);
        }
        return {done, FileError::None};
    }

private:
    int fd_;
};

}  // namespace

FileOpen openForReading(const std::filesystem::path& path) {
    // Non-blocking, so that a pipe in the picture's place cannot hold up the open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return {nullptr, openErrorOf(errno)};
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return {nullptr, FileError::AccessRefused};
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) {
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    return {std::make_unique<PosixFile>(fd), FileError::None};
}

std::vector<std::filesystem::path> defaultDataDirs() {
    std::vector<std::filesystem::path> dirs{"."};
    dirs.emplace_back(MENDRIX_DATA_DIR);
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec && exe.has_parent_path()) {
        // Beside the program (its build tree), and the data directory of the prefix it is
        // installed under, wherever that was moved.
        dirs.push_back(exe.parent_path());
        dirs.push_back(exe.parent_path().parent_path() / "share" / "mendrix");
    }
    return dirs;
}

}  // namespace mendrix
