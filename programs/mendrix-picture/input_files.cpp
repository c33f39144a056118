/*
 * Looks at what a name stands for before opening it, and reads a bounded first part of a file
 * along with its full length. readFileStart runs checkInputFile first, so a folder or a pipe is
 * turned away before the stream is opened. Failures come back as one line that starts with the
 * name as typed.
 */
#include "programs/mendrix-picture/input_files.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <system_error>

#include "hosts/common/system_text.h"

namespace mendrix::tool {

namespace {

const char* kindOf(std::filesystem::file_type type) {
    using Type = std::filesystem::file_type;
    switch (type) {
        case Type::directory: return "a folder";
        case Type::character: return "a character device";
        case Type::block: return "a block device";
        case Type::fifo: return "a named pipe";
        case Type::socket: return "a socket";
        default: return "no regular file";
    }
}

}  // namespace

Outcome<void> checkInputFile(const std::string& name) {
    const std::filesystem::path path = pathFromUtf8(name);
    std::error_code error;
    // status() follows symbolic links, so a link to a regular file passes. A missing file sets
    // `error` and gets the system's reason here instead of reaching kindOf.
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (error) {
        return Failure{name + ": cannot open: " + error.message()};
    }
    if (status.type() != std::filesystem::file_type::regular) {
        return Failure{name + ": " + kindOf(status.type()) + ", not a file that can be read"};
    }
    return {};
}

Outcome<FileStart> readFileStart(const std::string& name, std::size_t maxBytes) {
    if (const Outcome<void> file = checkInputFile(name); !file) {
        return Failure{file.error()};
    }
    const std::filesystem::path path = pathFromUtf8(name);
    // Cleared so that a failed open does not report a stale reason from an earlier call.
    errno = 0;
    // A stream read() that fails sets badbit rather than throwing, unlike an iterator.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return Failure{name + ": cannot open: " + std::strerror(errno)};
    }
    FileStart start;
    std::error_code error;
    // On failure file_size gives the largest value, not 0; the test of `error` below replaces it.
    start.length = static_cast<std::size_t>(std::filesystem::file_size(path, error));
    start.bytes.resize(maxBytes);
    errno = 0;
    in.read(reinterpret_cast<char*>(start.bytes.data()), static_cast<std::streamsize>(maxBytes));
    // A file shorter than maxBytes sets eofbit and failbit but not badbit, so it is cut to size
    // here and is no failure.
    start.bytes.resize(static_cast<std::size_t>(in.gcount()));
    if (in.bad()) {
        return Failure{name + ": cannot read: " + std::strerror(errno != 0 ? errno : EIO)};
    }
    // A file that grew or shrank while it was read counts by what was read.
    if (error || start.length < start.bytes.size() ||
        (start.bytes.size() < maxBytes && start.length != start.bytes.size())) {
        // With maxBytes 100, a reported length of 80 but 60 bytes read becomes 60; a length of 500
        // with 100 bytes read stays 500.
        start.length = start.bytes.size();
    }
    return start;
}

}  // namespace mendrix::tool
