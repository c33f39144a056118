// A libFuzzer target for the picture loader. The input is a picture file of arbitrary
// bytes behind a short control block that chooses the placement, an optional second load
// into the same buffer and an optional failure of the host's file access. It runs on an
// in-memory host, so nothing touches the disk.
//
// Every input must either show its picture or end the program with one of the loader's
// error numbers, and what happened must follow from the file: the buffer holds what was
// read and keeps the old bytes past it, the palette and the screen hold what the buffer
// says, and only an image that fits the screen and the buffer is put. AddressSanitizer and
// UndefinedBehaviorSanitizer watch every access of the buffer and the screen; libFuzzer's -timeout catches a
// hang.
//
// The control block, 12 bytes at the start of the input:
//   0       flags: bit 0 a second load follows; bit 1 the first placement, bit 2 the
//           second, is taken from a table of edge values; bit 3 the failure hits the
//           second load rather than the first; bit 4 the first file, bit 5 the second,
//           goes on past the input's bytes with filler bytes to a length that fills the
//           whole buffer (so a short input can stand for a long file)
//   1       failure: high nibble where (1 opening, 2 the header read, 3 the data read,
//           anything else none), low nibble which host error
//   2..5    first placement x, y (signed 16-bit, little-endian)
//   6..9    second placement x, y
//   10..11  the length of the first file when a second load follows; the rest of the
//           input is the second file. Without a second load the rest is the one file.
//
// With PICTURE_FUZZ_TRACE set in the environment, each input's outcome is printed, to
// see what a seed does.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/host.h"
#include "console/run_error.h"
#include "console/screen.h"
#include "picture/picture.h"

namespace {

using namespace mendrix;

constexpr std::size_t kControlBytes = 12;
constexpr std::size_t kFilledFileBytes = kPictureHeaderSize + PictureBuffer::kBytes + 64;
// What an input comes to: its picture shown, or the error the program ended with.
using LoadEnd = std::optional<RunError>;

// Placements at and around the edges of the screen and of the byte columns.
constexpr std::array<std::int16_t, 24> kEdgeValues = {
    -32768, -640, -479, -9,  -8,  -7,  -1,  0,   1,   7,   8,   9,
    312,    319,  320,  471, 472, 478, 479, 480, 631, 632, 639, 640,
};

// The checks of this target are left out of the coverage feedback: their branches say
// nothing about the loader, and tracing their loops over pixels would halve the speed.
#define MENDRIX_UNTRACED __attribute__((no_sanitize("coverage")))

[[noreturn]] void broken(const char* what) {
    std::fprintf(stderr, "picture_fuzz: %s\n", what);
    std::abort();
}

void expect(bool holds, const char* what) {
    if (!holds) {
        broken(what);
    }
}

enum class FailWhere { None, Open, HeaderRead, DataRead };

struct InjectedFault {
    FailWhere where = FailWhere::None;
    FileError error = FileError::None;
};

InjectedFault failureOf(std::uint8_t control) {
    constexpr std::array kErrors = {
        FileError::NotFound,      FileError::PathNotFound, FileError::Locked,
        FileError::AccessRefused, FileError::NotReady,     FileError::UnknownMedium,
        FileError::NoSuchUnit,    FileError::DeviceError,  FileError::ReadFailed,
    };
    InjectedFault failure;
    switch (control >> 4) {
        case 1: failure.where = FailWhere::Open; break;
        case 2: failure.where = FailWhere::HeaderRead; break;
        case 3: failure.where = FailWhere::DataRead; break;
        default: return failure;
    }
    failure.error = kErrors[(control & 0x0FU) % kErrors.size()];
    return failure;
}

// A file over a span of the input. A failing read delivers half of what it could and
// then reports the error, as a system read that broke off would; a read of nothing asks
// the system nothing and so cannot fail.
class MemoryFile final : public HostFile {
public:
    MemoryFile(std::span<const std::uint8_t> bytes, InjectedFault failure)
        : bytes_(bytes), failure_(failure) {}

    FileRead read(std::span<std::uint8_t> into) override {
        const std::size_t left = bytes_.size() - at_;
        std::size_t count = std::min(into.size(), left);
        const bool fails = !into.empty() && ((reads_ == 0 && failure_.where == FailWhere::HeaderRead) ||
                                             (reads_ == 1 && failure_.where == FailWhere::DataRead));
        ++reads_;
        if (fails) {
            count /= 2;
        }
        std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(at_), count, into.begin());
        at_ += count;
        return {count, fails ? failure_.error : FileError::None};
    }

private:
    std::span<const std::uint8_t> bytes_;
    InjectedFault failure_;
    std::size_t at_ = 0;
    int reads_ = 0;
};

// A host with no display, sound or disk: its clock moves on by itself, the files are the
// ones handed to it, and what it is told is kept.
class MemoryHost final : public Host {
public:
    void forget() { told_.clear(); }
    void setFile(std::span<const std::uint8_t> bytes, InjectedFault failure) {
        file_ = bytes;
        failure_ = failure;
    }
    const std::vector<std::string>& told() const { return told_; }

    std::int64_t monotonicNanos() override { return now_ += 1'000'000; }
    std::int64_t nanosSinceMidnight() override { return monotonicNanos(); }
    void waitForInput(std::int64_t deadline, HostInput&) override { now_ = std::max(now_, deadline); }
    FileOpen openFile(std::string_view) override {
        if (failure_.where == FailWhere::Open) {
            return {nullptr, failure_.error};
        }
        return {std::make_unique<MemoryFile>(file_, failure_), FileError::None};
    }
    void tellUser(std::string_view line) override { told_.emplace_back(line); }

private:
    std::span<const std::uint8_t> file_;
    InjectedFault failure_;
    std::int64_t now_ = 0;
    std::vector<std::string> told_;
};

std::int16_t int16At(std::span<const std::uint8_t> input, std::size_t i) {
    return static_cast<std::int16_t>(input[i] | (input[i + 1] << 8));
}

// The file's bytes: the input's, then filler bytes when asked for.
MENDRIX_UNTRACED std::vector<std::uint8_t> fileOf(std::span<const std::uint8_t> bytes, bool filled) {
    std::vector<std::uint8_t> file(bytes.begin(), bytes.end());
    if (filled && file.size() < kFilledFileBytes) {
        const std::size_t from = file.size();
        file.resize(kFilledFileBytes);
        for (std::size_t i = from; i < file.size(); ++i) {
            file[i] = static_cast<std::uint8_t>(i * 151 + 17);
        }
    }
    return file;
}

struct Placement {
    int x = 0;
    int y = 0;
};

Placement placementAt(std::span<const std::uint8_t> control, std::size_t i, bool fromTable) {
    Placement p{int16At(control, i), int16At(control, i + 2)};
    if (fromTable) {
        p.x = kEdgeValues[control[i] % kEdgeValues.size()];
        p.y = kEdgeValues[control[i + 2] % kEdgeValues.size()];
    }
    return p;
}

// The error number of the one fatal report the host was told.
RunError reportedError(const MemoryHost& host) {
    expect(host.told().size() == 1, "a fatal error was not reported exactly once");
    const std::string_view line = host.told().front();
    for (const RunErrorMessage& known : kRunErrorMessages) {
        const std::string prefix = std::string(known.message) + " in module ";
        if (line.starts_with(prefix)) {
            return known.error;
        }
    }
    broken("the fatal report names none of the loader's errors");
}

// The error a load must end with, or 0 when it must succeed.
MENDRIX_UNTRACED LoadEnd expectedLoadOutcome(std::span<const std::uint8_t> file, InjectedFault failure) {
    if (failure.where == FailWhere::Open || failure.where == FailWhere::HeaderRead) {
        return pictureFileError(failure.error);
    }
    if (file.size() < kPictureHeaderSize) {
        return RunError::BadFileMode;
    }
    const std::size_t length = file[kPictureLengthOffset] | (file[kPictureLengthOffset + 1] << 8);
    const std::size_t taken = std::min(length, PictureBuffer::kBytes);
    if (failure.where == FailWhere::DataRead && taken > 0) {
        return pictureFileError(failure.error);
    }
    return file.size() - kPictureHeaderSize < taken ? LoadEnd(RunError::BadFileMode) : std::nullopt;
}

// After a load that succeeded: the data block's first bytes, then what was there before.
MENDRIX_UNTRACED void checkLoaded(const PictureBuffer& buffer, const std::vector<std::uint8_t>& before,
                                  std::span<const std::uint8_t> file) {
    const std::size_t length = file[kPictureLengthOffset] | (file[kPictureLengthOffset + 1] << 8);
    const std::size_t taken = std::min(length, PictureBuffer::kBytes);
    expect(std::equal(buffer.bytes().begin(), buffer.bytes().begin() + static_cast<std::ptrdiff_t>(taken),
                      file.begin() + kPictureHeaderSize),
           "the buffer does not hold the data block");
    expect(std::equal(buffer.bytes().begin() + static_cast<std::ptrdiff_t>(taken), buffer.bytes().end(),
                      before.begin() + static_cast<std::ptrdiff_t>(taken)),
           "the buffer lost its old bytes past the data block");
}

MENDRIX_UNTRACED void checkPalette(const Console& console, const PictureBuffer& buffer) {
    for (std::size_t entry = 0; entry < 16; ++entry) {
        const DacColor& c = console.palette()[entry];
        const DacColor want{static_cast<std::uint8_t>(buffer.byte(6 * entry) & 63U),
                            static_cast<std::uint8_t>(buffer.byte(6 * entry + 2) & 63U),
                            static_cast<std::uint8_t>(buffer.byte(6 * entry + 4) & 63U)};
        expect(c == want, "the palette does not hold the buffer's palette block");
    }
}

struct Geometry {
    LoadEnd refused;  // the error a put must end with, if any
    int width = 0;
    int height = 0;
    std::size_t rowBytes = 0;
};

MENDRIX_UNTRACED Geometry geometryOf(const PictureBuffer& buffer, Placement at) {
    Geometry g;
    const std::uint16_t widthWord = buffer.word(kPictureWidthOffset / 2);
    if (widthWord == 0x8000) {
        g.refused = RunError::Overflow;
        return g;
    }
    g.width = static_cast<std::int16_t>(widthWord);
    g.height = static_cast<std::int16_t>(buffer.word(kPictureHeightOffset / 2));
    const bool fits = g.width >= 1 && g.height >= 1 && at.x >= 0 && at.y >= 0 &&
                      at.x + g.width <= kScreenWidth && at.y + g.height <= kScreenHeight;
    if (!fits) {
        g.refused = RunError::IllegalFunctionCall;
        return g;
    }
    g.rowBytes = planeRowBytes(g.width);
    if (pictureDataLength(g.width, g.height) > PictureBuffer::kBytes) {
        g.refused = RunError::IllegalFunctionCall;
    }
    return g;
}

// The image's rectangle and a one-pixel frame around it, clipped to the screen.
struct Area {
    int left = 0;
    int top = 0;
    int right = 0;  // past the last column
    int bottom = 0;
};

MENDRIX_UNTRACED Area areaAround(Placement at, const Geometry& g) {
    return {std::max(at.x - 1, 0), std::max(at.y - 1, 0), std::min(at.x + g.width + 1, kScreenWidth),
            std::min(at.y + g.height + 1, kScreenHeight)};
}

MENDRIX_UNTRACED std::vector<std::uint8_t> copyArea(const Console& console, const Area& area) {
    const Screen& screen = console.screen();
    std::vector<std::uint8_t> pixels;
    pixels.reserve(static_cast<std::size_t>(area.right - area.left) *
                   static_cast<std::size_t>(area.bottom - area.top));
    for (int y = area.top; y < area.bottom; ++y) {
        for (int x = area.left; x < area.right; ++x) {
            pixels.push_back(screen.pixel(x, y));
        }
    }
    return pixels;
}

// After a put that succeeded: inside the image each pixel changed by its four plane bits,
// the frame around it did not change.
MENDRIX_UNTRACED void checkPut(const Console& console, const PictureBuffer& buffer, Placement at,
                               const Geometry& g, const Area& area, const std::vector<std::uint8_t>& before) {
    const Screen& screen = console.screen();
    std::size_t i = 0;
    for (int y = area.top; y < area.bottom; ++y) {
        for (int x = area.left; x < area.right; ++x, ++i) {
            int change = 0;
            const int c = x - at.x;
            const int r = y - at.y;
            if (c >= 0 && c < g.width && r >= 0 && r < g.height) {
                change = planarPixel([&buffer](std::size_t d) { return buffer.byte(d); }, g.rowBytes,
                                     static_cast<std::size_t>(r), static_cast<std::size_t>(c));
            }
            expect(screen.pixel(x, y) == (before[i] ^ change),
                   "the screen does not show the image where it was put");
        }
    }
}

// One load and put into the buffer; returns the error the program ended with, if any.
LoadEnd loadAndPut(Console& console, MemoryHost& host, PictureBuffer& buffer,
                   std::span<const std::uint8_t> file, InjectedFault failure, Placement at) {
    host.setFile(file, failure);
    const LoadEnd load = expectedLoadOutcome(file, failure);
    const std::vector<std::uint8_t> before(buffer.bytes().begin(), buffer.bytes().end());
    try {
        loadPictureFile(console, buffer, "picture.bsv");
    } catch (const ProgramEnded&) {
        const RunError error = reportedError(host);
        expect(error == load, "the load ended with another error than the file calls for");
        return error;
    }
    expect(!load, "a load that should have failed succeeded");
    checkLoaded(buffer, before, file);

    applyPicturePalette(console, buffer);
    checkPalette(console, buffer);

    const Geometry g = geometryOf(buffer, at);
    const Area area = !g.refused ? areaAround(at, g) : Area{};
    const std::vector<std::uint8_t> pixels = copyArea(console, area);
    try {
        putImage(console, buffer, at.x, at.y);
    } catch (const ProgramEnded&) {
        const RunError error = reportedError(host);
        expect(error == g.refused, "the put ended with another error than the image calls for");
        return error;
    }
    expect(!g.refused, "an image that should have been refused was put");
    checkPut(console, buffer, at, g, area, pixels);
    return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < kControlBytes) {
        return -1;  // not kept in the corpus
    }
    const std::span<const std::uint8_t> input(data, size);
    const std::span<const std::uint8_t> control = input.first(kControlBytes);
    const std::span<const std::uint8_t> files = input.subspan(kControlBytes);
    const bool secondLoad = (control[0] & 1U) != 0;
    const bool failSecond = (control[0] & 8U) != 0;
    const InjectedFault failure = failureOf(control[1]);
    const Placement first = placementAt(control, 2, (control[0] & 2U) != 0);
    const Placement second = placementAt(control, 6, (control[0] & 4U) != 0);

    std::span<const std::uint8_t> firstBytes = files;
    std::span<const std::uint8_t> secondBytes;
    if (secondLoad) {
        const std::size_t split = std::min<std::size_t>(control[10] | (control[11] << 8), files.size());
        firstBytes = files.first(split);
        secondBytes = files.subspan(split);
    }
    const std::vector<std::uint8_t> firstFile = fileOf(firstBytes, (control[0] & 0x10U) != 0);
    const std::vector<std::uint8_t> secondFile = fileOf(secondBytes, secondLoad && (control[0] & 0x20U) != 0);

    // One console for all inputs, made afresh by openScreen (screen, palette, text): a new
    // one for each input would spend most of the time mapping its screen's memory.
    static MemoryHost host;
    static Console console(host);
    host.forget();
    const auto buffer = std::make_unique<PictureBuffer>();
    try {
        console.openScreen();
    } catch (const ProgramEnded&) {
        broken("the screen could not be opened");
    }

    static const bool trace = std::getenv("PICTURE_FUZZ_TRACE") != nullptr;
    const LoadEnd outcome =
        loadAndPut(console, host, *buffer, firstFile, failSecond ? InjectedFault{} : failure, first);
    if (trace) {
        std::fprintf(stderr, "picture_fuzz: first load at (%d, %d): %s %d\n", first.x, first.y,
                     outcome ? "error" : "shown", outcome ? static_cast<int>(*outcome) : 0);
    }
    if (!outcome && secondLoad) {
        const LoadEnd again =
            loadAndPut(console, host, *buffer, secondFile, failSecond ? failure : InjectedFault{}, second);
        if (trace) {
            std::fprintf(stderr, "picture_fuzz: second load at (%d, %d): %s %d\n", second.x, second.y,
                         again ? "error" : "shown", again ? static_cast<int>(*again) : 0);
        }
    }
    expect(host.told().size() <= 1, "more than one fatal report");
    return 0;
}
