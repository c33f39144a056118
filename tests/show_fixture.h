// Shared helpers of the show and picture tests: picture files made on the spot in a
// temporary directory, and whole runs of the show on the simulated host with what the
// viewer saw (each new screen, each palette) and heard (the tone log) kept for reading.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/screen.h"
#include "console/types.h"
#include "hosts/sim/sim_host.h"
#include "tests/half_tick.h"

namespace mendrix {

inline constexpr std::int64_t kSecond = 1'000'000'000;

// Seconds as virtual nanoseconds.
constexpr std::int64_t seconds(double s) {
    return static_cast<std::int64_t>(s * 1e9 + 0.5);
}

// The length of n tone steps in nanoseconds.
double toneStepsNanos(int n);

// --- Picture files -----------------------------------------------------------------------

// A picture as colour numbers, with the palette it carries.
struct TestPicture {
    Palette palette{};
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // width x height colour numbers, row by row

    std::uint8_t at(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)];
    }
};

// A picture of the given size whose pixel (x, y) has colour (x + 3y + seed) mod 16 and
// whose palette entry k is (k*4 + seed, 63 - k*4, k) with the low 6 bits kept.
TestPicture patternPicture(int width, int height, int seed);

// The data block of a picture: the palette words, width, height and the plane rows.
std::vector<std::uint8_t> pictureData(const TestPicture& picture);

// A whole picture file: the header (marker, four bytes of `filler`, the data length,
// `length` or else the data's size), the data, then `trailing`.
std::vector<std::uint8_t> pictureFile(std::span<const std::uint8_t> data, int length = -1,
                                      std::uint8_t marker = 0xFD, std::uint8_t filler = 0,
                                      std::span<const std::uint8_t> trailing = {});

// A directory of its own under the system's temporary directory, removed afterwards.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path write(const std::string& name, std::span<const std::uint8_t> bytes) const;

private:
    std::filesystem::path path_;
};

// --- Whole runs --------------------------------------------------------------------------

// A screen as presented, with its palette and the virtual time of the present.
struct Frame {
    enum class Kind { Title, Board, Reveal, Farewell, Other };
    std::int64_t at = 0;
    Kind kind = Kind::Other;
    Screen screen;
    Palette palette{};
};

// What one present showed of the palette.
struct PaletteAt {
    std::int64_t at = 0;
    Palette palette{};
};

// The tone log cut into the show's parts: a board's two tones, a reveal's fade tones,
// the farewell's three tones. Tones that fit none of them make one part each.
struct ShowPart {
    enum class Kind { Board, Reveal, Farewell, Unknown };
    Kind kind = Kind::Unknown;
    std::vector<LoggedTone> tones;
    std::int64_t at() const { return tones.front().at; }
};

struct ShowRun {
    int status = -1;
    bool timedOut = false;
    std::int64_t end = 0;  // the virtual time at which the show ended
    std::vector<LoggedTone> tones;
    std::vector<std::string> told;
    std::deque<Frame> frames;         // every present whose screen differed from the last one
    std::vector<PaletteAt> palettes;  // every present

    std::vector<ShowPart> parts() const;
    // The parts as letters: B board, R reveal, F farewell, ? other; e.g. "BRBF".
    std::string outline() const;
    std::vector<const Frame*> framesOf(Frame::Kind kind) const;
    // The palette as shown at time t (the last present at or before it).
    Palette paletteAt(std::int64_t t) const;
};

// The screen's kind, told from its text.
Frame::Kind classifyScreen(const Screen& screen);

// Runs the show from start to end on a simulated host, recording it.
ShowRun recordShow(const SimOptions& options);

// Where the title and farewell pictures of the fixture go and what they hold.
inline constexpr int kTitleX = 160;
inline constexpr int kTitleY = 100;
inline constexpr int kFarewellX = 235;
inline constexpr int kFarewellY = 100;
TestPicture titlePicture();
TestPicture farewellPicture();  // entry 4 differs from entry 0

// Test fixture: both pictures written into a temporary directory, the options set to
// find them there and to end a run that is still going at 600 s.
class ShowTest : public ::testing::Test {
protected:
    ShowTest();

    // Adds a press (down and up) of the named key at `at`.
    void press(std::int64_t at, std::string_view key);
    // Adds the named key held from `from` to `to`.
    void hold(std::int64_t from, std::int64_t to, std::string_view key);
    ShowRun run() const { return recordShow(options); }

    TempDir dir;
    SimOptions options;
};

// A console opened on a simulated host, for drawing and loading on directly.
struct SimConsole {
    explicit SimConsole(SimOptions options);
    SimConsole(const SimConsole&) = delete;
    SimConsole& operator=(const SimConsole&) = delete;

    SimHost host;
    Console console;
};

// Whether `line` is the fatal report of `message`: "<message> in module MENDRIX  at
// address SSSS:OOOO" with upper-case hex digits.
bool isFatalReport(const std::string& line, std::string_view message);

// Whether `line` is the simulated host's hint that `name` is in none of the folders looked
// in, and names `folder` among them.
bool isNotFoundHint(const std::string& line, std::string_view name, const std::filesystem::path& folder);

// The screen's text at (row, column), `count` cells, and their colours.
std::string textAt(const Screen& screen, int row, int column, int count);
std::set<int> colorsAt(const Screen& screen, int row, int column, int count);

}  // namespace mendrix
