// What every system shares of the program's outputs: the writes, and telling whether two
// names are one file.
#include "hosts/common/output_file.h"

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

namespace mendrix {

OutputFile::OutputFile(OutputFile&& other) noexcept
    : path_(std::move(other.path_)),
      stream_(std::exchange(other.stream_, nullptr)),
      temporary_(std::move(other.temporary_)),
      target_(std::move(other.target_)),
      error_(other.error_),
      problem_(std::move(other.problem_)) {}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
    if (this != &other) {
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
    if (std::fflush(stream_) != 0) {
        error_ = errno != 0 ? errno : EIO;
        return false;
    }
    if (std::fseek(stream_, offset, SEEK_SET) != 0) {
        return false;
    }
    write(bytes);
    return std::fseek(stream_, 0, SEEK_END) == 0 && !failed();
}

void OutputFile::fail(std::string problem) {
    if (!failed()) {
        problem_ = std::move(problem);
    }
}

bool sameOutputFile(const std::filesystem::path& a, const std::filesystem::path& b) {
    const bool standardA = a == kStandardOutputName;
    const bool standardB = b == kStandardOutputName;
    if (standardA || standardB) {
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
    return !fullA.empty() && fullA == fullB;
}

std::string outputName(const std::filesystem::path& path) {
    return path == kStandardOutputName ? std::string("standard output") : path.string();
}

std::string systemReason(int error) {
    return std::strerror(error);
}

}  // namespace mendrix
