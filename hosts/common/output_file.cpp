// What every system shares of the program's outputs: the writes, and telling whether two
// names are one file.
#include "hosts/common/output_file.h"

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include "hosts/common/system_text.h"

namespace mendrix {

// The stream is taken and null left behind, so the moved-from object's destructor returns early
// and does not delete the temporary file that now belongs here.
OutputFile::OutputFile(OutputFile&& other) noexcept
    : path_(std::move(other.path_)),
      stream_(std::exchange(other.stream_, nullptr)),
      temporary_(std::move(other.temporary_)),
      target_(std::move(other.target_)),
      error_(other.error_),
      problem_(std::move(other.problem_)) {}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
    if (this != &other) {
        // The output held so far is dropped first, or its stream would stay open and its temporary
        // file stay behind.
        discard();
        path_ = std::move(other.path_);
        stream_ = std::exchange(other.stream_, nullptr);
        temporary_ = std::move(other.temporary_);
        target_ = std::move(other.target_);
        error_ = other.error_;
        problem_ = std::move(other.problem_);
    }
    return *this;
}

OutputFile::~OutputFile() {
    discard();
}

void OutputFile::write(std::span<const std::uint8_t> bytes) {
    if (failed() || bytes.empty() || stream_ == nullptr) {
        return;
    }
    // Cleared so that an old error number is not blamed for this write; a short write that sets
    // none is told as EIO.
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), stream_) != bytes.size()) {
        error_ = errno != 0 ? errno : EIO;
    }
}

bool OutputFile::writeAt(long offset, std::span<const std::uint8_t> bytes) {
    if (failed() || stream_ == nullptr) {
        return false;
    }
    errno = 0;
    // Flushing separately tells a failed write, which is recorded, from a failed seek, which only
    // returns false and leaves the output usable.
    if (std::fflush(stream_) != 0) {
        error_ = errno != 0 ? errno : EIO;
        return false;
    }
    if (std::fseek(stream_, offset, SEEK_SET) != 0) {
        return false;
    }
    write(bytes);
    // Back to the end for the next write(): after 100 bytes, writing 4 at offset 4 replaces bytes
    // 4 to 7, and the next write starts at 100.
    return std::fseek(stream_, 0, SEEK_END) == 0 && !failed();
}

void OutputFile::fail(std::string problem) {
    // The first failure wins: a problem told after a failed write is dropped.
    if (!failed()) {
        problem_ = std::move(problem);
    }
}

Outcome<void> OutputFile::commit() {
    if (stream_ == nullptr) {
        return Failure{"already closed"};
    }
    errno = 0;
    int error = std::fflush(stream_) != 0 ? errno : 0;
    if (error == 0 && !temporary_.empty()) {
        // The contents are synced before the rename, so that a crash does not leave the name on a
        // file whose data never reached the disk.
        error = syncToDisk(stream_);
    }
    const int closed = std::fclose(stream_);
    // From here discard() does nothing, so the failure paths below remove the temporary file
    // themselves.
    stream_ = nullptr;
    if (error == 0 && closed != 0) {
        error = errno;
    }
    std::error_code ignored;
    if (!problem_.empty() || error_ != 0 || error != 0) {
        if (!temporary_.empty()) {
            std::filesystem::remove(temporary_, ignored);
        }
        return Failure{!problem_.empty() ? problem_ : systemReason(error_ != 0 ? error_ : error)};
    }
    if (!temporary_.empty()) {
        if (const Outcome<void> placed = putInPlace(temporary_, target_); !placed) {
            std::filesystem::remove(temporary_, ignored);
            return placed;
        }
    }
    return {};
}

// Does nothing after a commit, a move or an earlier discard, as the stream is then null.
void OutputFile::discard() {
    if (stream_ == nullptr) {
        return;
    }
    std::fclose(stream_);
    stream_ = nullptr;
    if (!temporary_.empty()) {
        std::error_code ignored;
        std::filesystem::remove(temporary_, ignored);
    }
}

bool sameOutputFile(const std::filesystem::path& a, const std::filesystem::path& b) {
    const bool standardA = a == kStandardOutputName;
    const bool standardB = b == kStandardOutputName;
    if (standardA || standardB) {
        // Compared by name alone: "-" and "./-" differ, the second being an ordinary file.
        return standardA && standardB;
    }
    std::error_code error;
    if (std::filesystem::equivalent(a, b, error) && !error) {
        return true;
    }
    // A name not made yet is the same file as another by its absolute, resolved name.
    const std::filesystem::path fullA =
        std::filesystem::weakly_canonical(std::filesystem::absolute(a, error), error);
    const std::filesystem::path fullB =
        std::filesystem::weakly_canonical(std::filesystem::absolute(b, error), error);
    // An empty path means the name could not be resolved, and two such failures must not count as
    // a match.
    return !fullA.empty() && fullA == fullB;
}

std::string outputName(const std::filesystem::path& path) {
    return path == kStandardOutputName ? std::string("standard output") : utf8Of(path);
}

std::string systemReason(int error) {
    return std::strerror(error);
}

}  // namespace mendrix
