// The program's outputs on a POSIX system: a regular file through a new file beside it
// and rename(), anything else opened without waiting for a reader.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

#include "hosts/common/output_file.h"

namespace mendrix {

namespace {

// The mode a new file gets from open(): 0666 less the process's umask.
mode_t newFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

struct Opened {
    std::FILE* stream = nullptr;
    std::filesystem::path temporary;  // empty: written straight through
    std::filesystem::path target;
    int error = 0;
    bool noReader = false;
};

std::FILE* streamOf(int fd, Opened& opened) {
    std::FILE* stream = ::fdopen(fd, "wb");
    if (stream == nullptr) {
        opened.error = errno;
        ::close(fd);
    }
    return stream;
}

// A device, a named pipe or a socket: written straight through. A pipe that no program
// reads is refused at once rather than waited on; once open, writes wait for a slow
// reader as any pipe's writer does.
Opened openStraight(const std::filesystem::path& path) {
    Opened opened;
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        opened.error = errno;
        opened.noReader = opened.error == ENXIO;
        return opened;
    }
    if (const int flags = ::fcntl(fd, F_GETFL); flags >= 0) {
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    opened.stream = streamOf(fd, opened);
    return opened;
}

// A regular file, or a name where there is none yet: a new file in the same folder, with
// the old file's permissions, that rename() later puts in its place. A link is followed,
// so that it keeps pointing where it did.
Opened openBeside(const std::filesystem::path& path, const struct stat* existing) {
    Opened opened;
    std::error_code error;
    opened.target = existing != nullptr ? std::filesystem::canonical(path, error) : path;
    if (error) {
        opened.target = path;
    }
    std::filesystem::path folder = opened.target.parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    // A hidden name of its own beside the target: mkostemp fills in the Xs.
    std::string hidden = ".";
    hidden += opened.target.filename().string();
    hidden += ".XXXXXX";
    const std::string name = (folder / hidden).string();
    std::vector<char> pattern(name.begin(), name.end());
    pattern.push_back('\0');
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        opened.error = errno;
        // A folder that takes no new file may still hold a file that can be written: that
        // one is written in place, as there is no other way to write it.
        if ((opened.error == EACCES || opened.error == EPERM) && existing != nullptr &&
            ::access(opened.target.c_str(), W_OK) == 0) {
            opened.error = 0;
            const int direct = ::open(opened.target.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC);
            if (direct < 0) {
                opened.error = errno;
                return opened;
            }
            opened.stream = streamOf(direct, opened);
        }
        return opened;
    }
    opened.temporary = pattern.data();
    ::fchmod(fd, existing != nullptr ? (existing->st_mode & 07777) : newFileMode());
    opened.stream = streamOf(fd, opened);
    if (opened.stream == nullptr) {
        ::unlink(opened.temporary.c_str());
        opened.temporary.clear();
    }
    return opened;
}

}  // namespace

int OutputFile::syncToDisk(std::FILE* stream) {
    // A stream that cannot be synced (a pipe) has nothing to bring to a disk.
    return ::fsync(::fileno(stream)) != 0 && errno != EINVAL ? errno : 0;
}

Outcome<void> OutputFile::putInPlace(const std::filesystem::path& temporary,
                                     const std::filesystem::path& target) {
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        return Failure{systemReason(errno)};
    }
    return {};
}

void treatWriteSignalsAsWriteErrors() {
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

Outcome<OutputFile> OutputFile::open(const std::filesystem::path& path) {
    if (path.empty()) {
        return Failure{"the name is empty"};
    }
    Opened opened;
    struct stat status {};
    if (path == kStandardOutputName) {
        const int fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
        if (fd < 0) {
            return Failure{systemReason(errno)};
        }
        opened.stream = streamOf(fd, opened);
    } else if (::stat(path.c_str(), &status) == 0) {
        if (S_ISDIR(status.st_mode)) {
            return Failure{systemReason(EISDIR)};
        }
        opened = S_ISREG(status.st_mode) ? openBeside(path, &status) : openStraight(path);
    } else if (errno == ENOENT) {
        opened = openBeside(path, nullptr);
    } else {
        return Failure{systemReason(errno)};
    }
    if (opened.noReader) {
        return Failure{"no program is reading from it"};
    }
    if (opened.stream == nullptr) {
        return Failure{systemReason(opened.error != 0 ? opened.error : EIO)};
    }
    return OutputFile(path, opened.stream, std::move(opened.temporary), std::move(opened.target));
}

}  // namespace mendrix
