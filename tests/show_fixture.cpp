/*
 * Makes the show's input and turns a finished run into data that tests can question. A picture
 * goes from colour numbers to a data block, then into a file with a header, which the fixture's
 * constructor writes to a temporary directory named in the run options. Tests add key events to
 * those options before running, because the simulated host is built from them. During the run a
 * callback stores palettes and changed screens, and the tone log is taken once the show has
 * returned. Parts, outline and palette lookups are then worked out from that record without
 * changing it.
 */
#include "tests/show_fixture.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <stdexcept>

#include "console/tone_queue.h"
#include "hosts/common/screen_reader.h"
#include "hosts/sim/key_script.h"
#include "show/show.h"
#include "show/title_farewell.h"
#include "tests/console_sim_support.h"

namespace mendrix {

double toneStepsNanos(int n) {
    // The factors are made double before the division, so fractions of a nanosecond survive and
    // large step counts cannot overflow an int.
    return static_cast<double>(n) * static_cast<double>(kTimerPeriodsPerStep) * 1e9 /
           static_cast<double>(kTimerHz);
}

// --- Picture files -----------------------------------------------------------------------

TestPicture patternPicture(int width, int height, int seed) {
    TestPicture picture;
    picture.width = width;
    picture.height = height;
    for (int k = 0; k < 16; ++k) {
        // The mask wraps values into the 6-bit range 0 to 63: with seed 7, entry 15 has red 67 &
        // 63 = 3.
        picture.palette[static_cast<std::size_t>(k)] = {static_cast<std::uint8_t>((k * 4 + seed) & 63),
                                                        static_cast<std::uint8_t>((63 - k * 4) & 63),
                                                        static_cast<std::uint8_t>(k)};
    }
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Each row is shifted by 3 against the one above, so swapped or skipped rows show up.
            // With seed 1, pixel (2, 1) is 2 + 3 + 1 = 6. The seed must not be negative, or the
            // remainder could leave 0 to 15.
            picture.pixels.push_back(static_cast<std::uint8_t>((x + 3 * y + seed) % 16));
        }
    }
    return picture;
}

std::vector<std::uint8_t> pictureData(const TestPicture& picture) {
    std::vector<std::uint8_t> data;
    const auto word = [&data](int value) {
        const auto v = static_cast<std::uint16_t>(value);
        data.push_back(static_cast<std::uint8_t>(v & 0xFF));
        data.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    for (const DacColor& c : picture.palette) {
        word(c.red);
        word(c.green);
        word(c.blue);
    }
    word(picture.width);
    word(picture.height);
    // Rounds up to whole bytes: a width of 24 takes 3 bytes, 25 takes 4, and the unused low bits
    // stay 0.
    const int rowBytes = (picture.width + 7) / 8;
    for (int y = 0; y < picture.height; ++y) {
        // Each row is stored as four bit rows, lowest bit of the colour first. Colour 5 (binary
        // 0101) sets its bit in planes 0 and 2; at x = 10 that bit is 0x80 >> 2 = 0x20 in byte 1.
        for (int plane = 0; plane < 4; ++plane) {
            std::vector<std::uint8_t> row(static_cast<std::size_t>(rowBytes), 0);
            for (int x = 0; x < picture.width; ++x) {
                if (((picture.at(x, y) >> plane) & 1) != 0) {
                    row[static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
                }
            }
            data.insert(data.end(), row.begin(), row.end());
        }
    }
    return data;
}

std::vector<std::uint8_t> pictureFile(std::span<const std::uint8_t> data, int length, std::uint8_t marker,
                                      std::uint8_t filler, std::span<const std::uint8_t> trailing) {
    // Only a negative length means the data's own size; 0 or a size that disagrees with the data
    // goes into the header as given. The field holds 16 bits, low byte first, so 292 is stored as
    // 0x24, 0x01.
    const auto l = static_cast<std::uint16_t>(length < 0 ? static_cast<int>(data.size()) : length);
    const std::array<std::uint8_t, 7> header = {marker,
                                                filler,
                                                filler,
                                                filler,
                                                filler,
                                                static_cast<std::uint8_t>(l & 0xFF),
                                                static_cast<std::uint8_t>(l >> 8)};
    std::vector<std::uint8_t> file(header.begin(), header.end());
    file.reserve(header.size() + data.size() + trailing.size());
    file.insert(file.end(), data.begin(), data.end());
    file.insert(file.end(), trailing.begin(), trailing.end());
    return file;
}

TempDir::TempDir() {
    // mkdtemp overwrites the X characters in place, so the pattern must be a writable string;
    // afterwards it holds the real path.
    std::string pattern = (std::filesystem::temp_directory_path() / "mendrix-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a temporary directory");
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempDir::write(const std::string& name, std::span<const std::uint8_t> bytes) const {
    const std::filesystem::path file = path_ / name;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A file that could not be opened also leaves the stream failed, so this check covers that
    // case too.
    if (!out) {
        throw std::runtime_error("cannot write " + file.string());
    }
    return file;
}

// The host is declared before the console and so is built first, ready to be handed to it.
SimConsole::SimConsole(SimOptions options) : host(std::move(options)), console(host) {
    console.openScreen();
}

// The message is compared literally as a prefix, so characters special to a regex need no
// escaping. The expression must match the whole remainder, so text after the address makes the
// result false.
bool isFatalReport(const std::string& line, std::string_view message) {
    const std::string prefix = std::string(message) + " in module MENDRIX  at address ";
    return line.starts_with(prefix) &&
           std::regex_match(line.substr(prefix.size()), std::regex("[0-9A-F]{4}:[0-9A-F]{4}"));
}

bool isNotFoundHint(const std::string& line, std::string_view name, const std::filesystem::path& folder) {
    return line.starts_with("mendrix-sim: the file " + std::string(name) +
                            " is in none of these folders (letter case aside): ") &&
           line.find(std::filesystem::absolute(folder).lexically_normal().string()) != std::string::npos;
}

// --- Whole runs --------------------------------------------------------------------------

std::string textAt(const Screen& screen, int row, int column, int count) {
    return readText(screen, row, column, count).text;
}

std::set<int> colorsAt(const Screen& screen, int row, int column, int count) {
    return readText(screen, row, column, count).colors;
}

// The first match wins, and the order matters: the reveal changes only the caption on row 2 and
// leaves the board's other rows standing, so testing for the board first would report a reveal as
// a board. Each count equals the length of the text compared.
Frame::Kind classifyScreen(const Screen& screen) {
    if (textAt(screen, 2, 11, 34) == "Mendrix opens the envelope to find") {
        return Frame::Kind::Reveal;
    }
    if (textAt(screen, 24, 37, 11) == "Your Symbol") {
        return Frame::Kind::Board;
    }
    if (textAt(screen, 5, 28, 18) == "THE RAVED MENDRIX!") {
        return Frame::Kind::Title;
    }
    const Text& firstCredit = farewellCredits()[0].text;
    if (textAt(screen, farewellCredits()[0].row, 20, static_cast<int>(firstCredit.size())) == firstCredit) {
        return Frame::Kind::Farewell;
    }
    return Frame::Kind::Other;
}

std::vector<ShowPart> ShowRun::parts() const {
    std::vector<ShowPart> out;
    // An index past the end simply gives false, so the lookahead below needs no bounds checks of
    // its own.
    const auto is = [this](std::size_t i, int frequency, int steps) {
        return i < tones.size() && tones[i].frequency == frequency && tones[i].steps == steps;
    };
    std::size_t i = 0;
    while (i < tones.size()) {
        ShowPart part;
        std::size_t n = 1;
        // Board and farewell both open at 700 and are told apart by length, 231 steps against 132.
        // A sequence that is cut short does not match and falls through to single Unknown parts.
        if (is(i, 700, 231) && is(i + 1, 600, 165)) {
            part.kind = ShowPart::Kind::Board;
            n = 2;
        } else if (is(i, 700, 132) && is(i + 1, 600, 198) && is(i + 2, 500, 264)) {
            part.kind = ShowPart::Kind::Farewell;
            n = 3;
        } else if (is(i, 600, 33)) {
            part.kind = ShowPart::Kind::Reveal;
            // Takes tones as long as each is 2 higher than the last, up to 64 of them, ending at
            // 600 + 2 * 63 = 726. A fade that breaks off still counts as a Reveal with fewer
            // tones, so tests must check the size as well as the kind.
            while (n < 64 && is(i + n, 600 + 2 * static_cast<int>(n), 33)) {
                ++n;
            }
        }
        // n is at least 1, so the loop always advances and no part is empty, which ShowPart::at()
        // relies on.
        part.tones.assign(tones.begin() + static_cast<std::ptrdiff_t>(i),
                          tones.begin() + static_cast<std::ptrdiff_t>(i + n));
        out.push_back(std::move(part));
        i += n;
    }
    return out;
}

std::string ShowRun::outline() const {
    std::string letters;
    for (const ShowPart& part : parts()) {
        switch (part.kind) {
            case ShowPart::Kind::Board: letters += 'B'; break;
            case ShowPart::Kind::Reveal: letters += 'R'; break;
            case ShowPart::Kind::Farewell: letters += 'F'; break;
            case ShowPart::Kind::Unknown: letters += '?'; break;
        }
    }
    return letters;
}

// The pointers lead into this run's own frames, so the ShowRun must outlive them and its frames
// must stay unchanged.
std::vector<const Frame*> ShowRun::framesOf(Frame::Kind kind) const {
    std::vector<const Frame*> out;
    for (const Frame& frame : frames) {
        if (frame.kind == kind) {
            out.push_back(&frame);
        }
    }
    return out;
}

// Relies on palettes being in time order, as the callback appended them. A present exactly at t
// counts, and a time before the first present gives the default palette.
Palette ShowRun::paletteAt(std::int64_t t) const {
    Palette shown = kDefaultPalette;
    for (const PaletteAt& p : palettes) {
        if (p.at > t) {
            break;
        }
        shown = p.palette;
    }
    return shown;
}

ShowRun recordShow(const SimOptions& options) {
    ShowRun run;
    SimHost host(options);
    host.onPresent([&run](std::int64_t at, const Screen& screen, const Palette& palette) {
        run.palettes.push_back({at, palette});
        // Only pixels are compared, so a fade that moves just the palette adds one frame but many
        // palette entries. A frame therefore keeps the palette of the first present of its screen;
        // later ones are found through paletteAt.
        const bool same =
            !run.frames.empty() && std::equal(screen.data(), screen.data() + kScreenWidth * kScreenHeight,
                                              run.frames.back().screen.data());
        if (!same) {
            Frame& frame = run.frames.emplace_back();
            frame.at = at;
            frame.kind = classifyScreen(screen);
            frame.screen = screen;
            frame.palette = palette;
        }
    });
    // The callback must be in place before this call, and the results below are read after it
    // because the run produces them.
    run.status = runShow(host);
    run.timedOut = host.timedOut();
    run.end = host.now();
    run.tones = host.tones();
    run.told = host.toldUser();
    return run;
}

TestPicture titlePicture() {
    return patternPicture(24, 16, 1);
}

TestPicture farewellPicture() {
    TestPicture picture = patternPicture(32, 20, 7);
    // The pattern with seed 7 would give {7, 63, 0} here and {23, 47, 4} in entry 4; both are
    // replaced by fixed colours, while the pixels keep the pattern.
    picture.palette[0] = {0, 0, 0};
    picture.palette[4] = {60, 50, 0};
    return picture;
}

ShowTest::ShowTest() {
    dir.write("Mendrix.bsv", pictureFile(pictureData(titlePicture())));
    dir.write("quackbye.bsv", pictureFile(pictureData(farewellPicture())));
    options.dataDirs = {dir.path()};
    // Only a default: a test may change it, like the other options, until it calls run().
    options.until = 600 * kSecond;
}

void ShowTest::press(std::int64_t at, std::string_view key) {
    const auto event = namedKeyPress(key);
    // An unknown key name fails the test and returns before the empty event is read. It leaves
    // only this helper, so the calling test carries on without the key.
    ASSERT_TRUE(event) << key;
    const auto events = pressAt(at, *event);
    options.keys.insert(options.keys.end(), events.begin(), events.end());
}

void ShowTest::hold(std::int64_t from, std::int64_t to, std::string_view key) {
    const auto event = namedKeyPress(key);
    ASSERT_TRUE(event) << key;
    const auto events = testing::holdBetween(from, to, *event);
    // Events are appended in call order and are not sorted by time here.
    options.keys.insert(options.keys.end(), events.begin(), events.end());
}

}  // namespace mendrix
