/*
 * Finds a device on which writes fail for lack of space, first the system's own and then a node
 * made in the caller's folder. A candidate is handed out only after a one-byte trial write has
 * failed with ENOSPC. Each failed step adds to a reason, so the result holds either a path or an
 * explanation.
 */
#include "tests/full_device.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace mendrix {

namespace {

// The Linux full device's numbers.
constexpr unsigned kFullMajor = 1;
constexpr unsigned kFullMinor = 7;

// Why a write to `path` does not fail as a full device's does; empty when it does.
std::string notFull(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        return path.string() + " cannot be opened: " + std::strerror(errno);
    }
    const char byte = 0;
    // errno is read before close, which may change it.
    const bool full = ::write(fd, &byte, 1) < 0 && errno == ENOSPC;
    ::close(fd);
    return full ? std::string() : path.string() + " takes a write";
}

}  // namespace

FullDevice fullDevice(const std::filesystem::path& dir) {
    struct stat status {};
    const std::filesystem::path system = "/dev/full";
    std::string why = system.string() + " is not the full device";
    // The type and numbers are checked before the trial write, so that no byte goes into an
    // ordinary file standing at that path.
    if (::stat(system.c_str(), &status) == 0 && S_ISCHR(status.st_mode) &&
        status.st_rdev == makedev(kFullMajor, kFullMinor)) {
        why = notFull(system);
        if (why.empty()) {
            return {system, {}};
        }
    }
    const std::filesystem::path own = dir / "full";
    if (::mknod(own.c_str(), S_IFCHR | 0666, makedev(kFullMajor, kFullMinor)) != 0) {
        return {{}, why + ", and none can be made here: " + std::strerror(errno)};
    }
    if (std::string notOwn = notFull(own); !notOwn.empty()) {
        return {{}, why + ", and " + notOwn};
    }
    return {own, {}};
}

}  // namespace mendrix
