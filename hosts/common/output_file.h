// The files the programs write for the user (pictures, shots, the tone log, the sound),
// written so that a failure never destroys what stood at the name and no output waits for
// a reader that never comes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "console/outcome.h"

namespace mendrix {

// The name that stands for standard output.
inline constexpr std::string_view kStandardOutputName = "-";

// An output opened for writing. A regular file (or a name where none is yet) is written
// to a new file beside it that takes the name only once commit() finds everything
// written: a failed write leaves what was there. Anything else (a device, a named pipe,
// "-" for standard output) is written straight through and never removed; it is opened
// without waiting for a reader, and refused when none is there.
class OutputFile {
public:
    // The failure's reason alone ("No such file or directory", say): the caller names the
    // file in its own words.
    static Outcome<OutputFile> open(const std::filesystem::path& path);

    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&& other) noexcept;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();  // discards what was not committed

    // For writers that take a stdio stream (libpng's).
    std::FILE* stream() const { return stream_; }
    const std::filesystem::path& path() const { return path_; }

    // Written at the end; after the first failure nothing more is written, and commit()
    // tells it.
    void write(std::span<const std::uint8_t> bytes);
    // Writes over bytes already written; false when the output cannot be sought back
    // into (a pipe, say), which leaves it as it was.
    bool writeAt(long offset, std::span<const std::uint8_t> bytes);
    bool failed() const { return error_ != 0 || !problem_.empty(); }
    // A failure that is not the system's, told in place of the first failed write.
    void fail(std::string problem);

    // Flushed, closed and, for a regular file, put in place of what stood at the name.
    // On failure the reason (the first failure of a write, or the system's reason for
    // the flush, close or rename), and a regular file stays as it was.
    Outcome<void> commit();
    // Closed; a regular file stays as it was.
    void discard();

private:
    OutputFile(std::filesystem::path path, std::FILE* stream, std::filesystem::path temporary,
               std::filesystem::path target)
        : path_(std::move(path)),
          stream_(stream),
          temporary_(std::move(temporary)),
          target_(std::move(target)) {}

    // The system's part. 0 once what was written is on the disk, else the error number.
    static int syncToDisk(std::FILE* stream);
    // The new file in one step in place of the old: the reason when it could not be.
    static Outcome<void> putInPlace(const std::filesystem::path& temporary,
                                    const std::filesystem::path& target);

    std::filesystem::path path_;  // as the user named it
    std::FILE* stream_ = nullptr;
    std::filesystem::path temporary_;  // the new file beside the target, for a regular file
    std::filesystem::path target_;     // the name it takes: a link's target, not the link
    int error_ = 0;                    // errno of the first failed write
    std::string problem_;
};

// Whether two names, either of which may not exist yet, name the same file: the same
// file by identity when both exist, otherwise the same absolute name.
bool sameOutputFile(const std::filesystem::path& a, const std::filesystem::path& b);

// A reader that goes away (`mendrix-sim --wav - | head -c 1000`) or a file over the
// size limit makes a write fail with the system's reason, told as any failed write is,
// instead of ending the program at once with no word. Called once at the start of a
// program that writes outputs.
void treatWriteSignalsAsWriteErrors();

// The file's name as a person reads it in a message: "standard output" for "-".
std::string outputName(const std::filesystem::path& path);

// The system's words for an error number.
std::string systemReason(int error);

}  // namespace mendrix
