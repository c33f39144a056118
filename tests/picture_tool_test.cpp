// The picture tool: its checks of a picture against where the show puts it, at the edges
// of the screen and of the picture buffer; the size it offers instead; the contrast of the
// show's text; scaling down; and the tool run as a program.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "picture/picture_codec.h"
#include "programs/mendrix-picture/background.h"
#include "programs/mendrix-picture/fit.h"
#include "programs/mendrix-picture/png_files.h"
#include "programs/mendrix-picture/quantize.h"
#include "programs/mendrix-picture/scale.h"
#include "tests/program_run.h"
#include "tests/show_fixture.h"

#ifndef MENDRIX_PICTURE_PROGRAM
#error "MENDRIX_PICTURE_PROGRAM names the mendrix-picture executable"
#endif

namespace mendrix {
namespace {

using tool::FitProblem;
using tool::PictureSize;
using Kind = FitProblem::Kind;

std::set<Kind> kindsOf(const std::vector<FitProblem>& problems) {
    std::set<Kind> kinds;
    for (const FitProblem& p : problems) {
        kinds.insert(p.kind);
    }
    return kinds;
}

struct FitCase {
    const PicturePlace* place;
    PictureSize size;
    std::set<Kind> kinds;
    const char* says;  // a phrase the problems must hold; empty when it fits
};

TEST(PictureFit, AtTheEdgesOfTheScreenAndTheBuffer) {
    const FitCase cases[] = {
        // The title at (160, 100): 480 by 380 of screen; 480 wide leaves 212 rows of buffer.
        {&kTitlePlace, {480, 212}, {}, ""},
        {&kTitlePlace, {481, 212}, {Kind::TooWide, Kind::TooLargeForBuffer}, "at most 480 wide there"},
        {&kTitlePlace, {481, 209}, {Kind::TooWide}, "runs 1 past the right edge"},
        {&kTitlePlace, {480, 213}, {Kind::TooLargeForBuffer}, "51204-byte picture buffer"},
        {&kTitlePlace, {264, 380}, {}, ""},
        {&kTitlePlace, {264, 381}, {Kind::TooTall}, "at most 380 rows there"},
        {&kTitlePlace, {265, 380}, {Kind::TooLargeForBuffer}, "here 380 x 34 = 12920"},
        {&kTitlePlace, {640, 150}, {Kind::TooWide}, "runs 160 past the right edge"},
        {&kTitlePlace, {100, 400}, {Kind::TooTall}, "run 20 past the bottom edge"},
        {&kTitlePlace, {480, 380}, {Kind::TooLargeForBuffer}, "40096 more than"},
        // Height x bytes per row exactly at the buffer's 12,776, then one row more.
        {&kTitlePlace, {8, 12776}, {Kind::TooTall}, "at most 380 rows"},
        {&kTitlePlace, {8, 12777}, {Kind::TooTall, Kind::TooLargeForBuffer}, "51208 bytes, 4 more than"},
        {&kTitlePlace, {0, 10}, {Kind::NoPixels}, "no pixels"},
        // The farewell at (235, 100): 405 by 380 of screen; 405 wide leaves 250 rows.
        {&kFarewellPlace, {405, 250}, {}, ""},
        {&kFarewellPlace, {406, 250}, {Kind::TooWide}, "at most 405 wide there"},
        {&kFarewellPlace, {405, 251}, {Kind::TooLargeForBuffer}, "51204-byte picture buffer"},
        {&kFarewellPlace, {264, 380}, {}, ""},
        {&kFarewellPlace, {264, 381}, {Kind::TooTall}, "at most 380 rows there"},
        {&kFarewellPlace, {480, 380}, {Kind::TooWide, Kind::TooLargeForBuffer}, "at most 405 wide"},
    };
    for (const FitCase& c : cases) {
        const auto problems = tool::fitProblems(c.size, *c.place);
        const std::string what = std::string(c.place->role) + " " + std::to_string(c.size.width) + "x" +
                                 std::to_string(c.size.height);
        EXPECT_EQ(kindsOf(problems), c.kinds) << what;
        std::string text;
        for (const FitProblem& p : problems) {
            text += p.text + "\n";
        }
        EXPECT_NE(text.find(c.says), std::string::npos) << what << ": " << text;
    }
}

TEST(PictureFit, TheLimitsNamedInPlainNumbersAreTheRealEdges) {
    for (const PicturePlace& place : kPicturePlaces) {
        const std::string limits = tool::placeLimits(place);
        PictureSize room, widest, tallest;
        int x = 0, y = 0;
        ASSERT_EQ(
            std::sscanf(limits.c_str(),
                        "at (%d, %d): at most %dx%d on the screen; with the picture buffer, %dx%d at the "
                        "widest and %dx%d at the tallest",
                        &x, &y, &room.width, &room.height, &widest.width, &widest.height, &tallest.width,
                        &tallest.height),
            8)
            << limits;
        EXPECT_EQ(x, place.x);
        EXPECT_EQ(y, place.y);
        EXPECT_EQ(room.width + place.x, kScreenWidth);
        EXPECT_EQ(room.height + place.y, kScreenHeight);
        EXPECT_EQ(widest.width, room.width);
        EXPECT_EQ(tallest.height, room.height);
        EXPECT_TRUE(tool::fitProblems(widest, place).empty()) << limits;
        EXPECT_TRUE(tool::fitProblems(tallest, place).empty()) << limits;
        EXPECT_FALSE(tool::fitProblems({widest.width, widest.height + 1}, place).empty()) << limits;
        EXPECT_FALSE(tool::fitProblems({tallest.width + 1, tallest.height}, place).empty()) << limits;
    }
}

TEST(PictureFit, TheOfferedSizeKeepsTheShapeAndIsTheLargestThatFits) {
    const PictureSize sizes[] = {{640, 480}, {4000, 3000}, {1000, 10}, {10, 1000}, {480, 380},
                                 {480, 212}, {300, 200},   {1, 1},     {3000, 1},  {1, 3000}};
    for (const PicturePlace& place : kPicturePlaces) {
        for (const PictureSize size : sizes) {
            const PictureSize fit = tool::largestFit(size, place);
            const std::string what = std::string(place.role) + " " + std::to_string(size.width) + "x" +
                                     std::to_string(size.height) + " -> " + std::to_string(fit.width) + "x" +
                                     std::to_string(fit.height);
            ASSERT_TRUE(tool::fitProblems(fit, place).empty()) << what;
            EXPECT_LE(fit.width, size.width) << what;
            EXPECT_LE(fit.height, size.height) << what;
            if (tool::fitProblems(size, place).empty()) {
                EXPECT_EQ(fit, size) << what;
                continue;
            }
            // The shape within rounding: the other side is off by at most half a pixel, unless
            // it could not be less than one pixel.
            const double aspect = static_cast<double>(size.width) / size.height;
            EXPECT_TRUE(fit.width == 1 || fit.height == 1 ||
                        std::abs(fit.width - fit.height * aspect) <= 0.5 + 1e-9 ||
                        std::abs(fit.height - fit.width / aspect) <= 0.5 + 1e-9)
                << what;
            // The next size up, in proportion, no longer fits.
            const PictureSize wider{fit.width + 1,
                                    std::max(1, static_cast<int>(std::lround((fit.width + 1) / aspect)))};
            const PictureSize taller{std::max(1, static_cast<int>(std::lround((fit.height + 1) * aspect))),
                                     fit.height + 1};
            EXPECT_FALSE(tool::fitProblems(wider, place).empty() && wider.width <= size.width) << what;
            EXPECT_FALSE(tool::fitProblems(taller, place).empty() && taller.height <= size.height) << what;
        }
    }
}

TEST(PictureFit, ContrastIsTheWcagRatio) {
    const DacColor black{0, 0, 0};
    const DacColor white{63, 63, 63};
    const DacColor blue{0, 0, 63};
    EXPECT_NEAR(tool::contrastRatio(black, white), 21.0, 1e-9);
    EXPECT_NEAR(tool::contrastRatio(white, black), 21.0, 1e-9);
    EXPECT_NEAR(tool::contrastRatio(blue, blue), 1.0, 1e-9);
    // Pure blue has relative luminance 0.0722.
    EXPECT_NEAR(tool::contrastRatio(black, blue), (0.0722 + 0.05) / 0.05, 1e-9);
}

TEST(PictureFit, TextThatWouldBeHardToReadIsNamed) {
    for (const PicturePlace& place : kPicturePlaces) {
        Palette palette{};
        palette[0] = {0, 0, 25};  // the show's dark blue
        palette[static_cast<std::size_t>(place.textColor)] = {63, 63, 21};
        EXPECT_EQ(tool::contrastProblem(palette, place), std::nullopt) << place.role;

        palette[static_cast<std::size_t>(place.textColor)] = {0, 0, 42};
        const auto problem = tool::contrastProblem(palette, place);
        ASSERT_TRUE(problem) << place.role;
        EXPECT_NE(problem->find("colour " + std::to_string(place.textColor)), std::string::npos) << *problem;
        EXPECT_NE(problem->find("WCAG 2"), std::string::npos) << *problem;
        EXPECT_NE(problem->find("below the 4.5:1"), std::string::npos) << *problem;

        // The warning names the pin that mends it: the text colour lightened until it
        // reads, which then passes.
        EXPECT_NE(problem->find("; from-png --pin " + std::to_string(place.textColor) + "="),
                  std::string::npos)
            << *problem;
        const DacColor mended =
            tool::readableColor(palette[static_cast<std::size_t>(place.textColor)], palette[0]);
        Palette fixed = palette;
        fixed[static_cast<std::size_t>(place.textColor)] = mended;
        EXPECT_EQ(tool::contrastProblem(fixed, place), std::nullopt) << place.role;

        // Any other entry may be as dark as it likes.
        palette[static_cast<std::size_t>(place.textColor)] = {63, 63, 63};
        palette[place.textColor == 13 ? 4 : 13] = palette[0];
        EXPECT_EQ(tool::contrastProblem(palette, place), std::nullopt) << place.role;
    }
}

// Text over the picture shows as its colour XOR the picture's there: each row is judged on
// the colours actually behind it.
TEST(PictureFit, TextOverThePictureIsJudgedOnWhatIsBehindIt) {
    IndexedImage farewell;
    farewell.width = 405;
    farewell.height = 380;
    farewell.pixels.assign(405U * 380U, 0);
    farewell.palette[0] = {0, 0, 0};
    farewell.palette[4] = {63, 63, 63};
    farewell.palette[3] = {20, 20, 20};
    farewell.palette[7] = {22, 22, 22};  // what the credits show as over colour 3
    EXPECT_EQ(tool::contrastProblem(farewell, kFarewellPlace), std::nullopt);

    // A band of colour 3 under the credits' row 22 (screen rows 336 to 351).
    for (int y = 336 - 100; y < 352 - 100; ++y) {
        for (int x = 0; x < 405; ++x) {
            farewell.pixels[static_cast<std::size_t>(y * 405 + x)] = 3;
        }
    }
    const tool::TextContrast worst = tool::hardestToRead(farewell, kFarewellPlace);
    EXPECT_EQ((std::vector<int>{worst.row, worst.behind, worst.shown}), (std::vector<int>{22, 3, 7}));
    const auto problem = tool::contrastProblem(farewell, kFarewellPlace);
    ASSERT_TRUE(problem);
    EXPECT_NE(problem->find("in row 22, where it stands on colour 3 of the picture and shows as colour 7"),
              std::string::npos)
        << *problem;
    EXPECT_NE(problem->find("; from-png --pin 7="), std::string::npos) << *problem;
    farewell.palette[7] = tool::readableColor(farewell.palette[7], farewell.palette[3]);
    EXPECT_EQ(tool::contrastProblem(farewell, kFarewellPlace), std::nullopt);

    // The title line stands above the picture: only colour 0 is behind it.
    farewell.palette[13] = {63, 63, 63};
    EXPECT_EQ(tool::hardestToRead(farewell, kTitlePlace).behind, 0);
}

tool::RgbaImage solid(int width, int height, std::array<std::uint8_t, 4> rgba) {
    tool::RgbaImage image{width, height, {}};
    for (int i = 0; i < width * height; ++i) {
        image.rgba.insert(image.rgba.end(), rgba.begin(), rgba.end());
    }
    return image;
}

TEST(PictureFit, TheReadableColourKeepsTheHueAndGoesNoFurtherThanItMust) {
    struct Case {
        DacColor text, background, readable;
    } const cases[] = {
        // Already readable: itself.
        {{63, 63, 21}, {0, 0, 25}, {63, 63, 21}},
        // Dark red on black: towards white, 20 steps of 63 (4.7:1; 19 steps give 4.46:1).
        {{42, 0, 0}, {0, 0, 0}, {49, 20, 20}},
        // Yellow on white: towards black, 33 steps.
        {{63, 63, 21}, {63, 63, 63}, {30, 30, 10}},
        // Mid grey on itself: no white reads on it, so towards black, 51 steps.
        {{32, 32, 32}, {32, 32, 32}, {6, 6, 6}},
    };
    for (const Case& c : cases) {
        const DacColor got = tool::readableColor(c.text, c.background);
        EXPECT_EQ((std::vector<int>{got.red, got.green, got.blue}),
                  (std::vector<int>{c.readable.red, c.readable.green, c.readable.blue}));
        EXPECT_GE(tool::contrastRatio(got, c.background), tool::kReadableContrast);
    }
}

TEST(PictureScale, AveragesTheAreaEachPixelCovers) {
    // A uniform image stays uniform at any smaller size.
    const tool::RgbaImage grey = solid(97, 61, {90, 120, 150, 255});
    const tool::RgbaImage smaller = tool::scaleDown(grey, {40, 33}).value();
    ASSERT_EQ(smaller.rgba.size(), 40U * 33U * 4U);
    for (std::size_t i = 0; i < smaller.rgba.size(); i += 4) {
        ASSERT_EQ(std::vector<std::uint8_t>(smaller.rgba.begin() + i, smaller.rgba.begin() + i + 4),
                  (std::vector<std::uint8_t>{90, 120, 150, 255}))
            << "pixel " << i / 4;
    }
    // Two columns of 0 and 100 become one of 50; a third of a pixel counts by a third.
    tool::RgbaImage stripes{3, 1, {0, 0, 0, 255, 90, 90, 90, 255, 30, 30, 30, 255}};
    EXPECT_EQ(tool::scaleDown(stripes, {1, 1})->rgba, (std::vector<std::uint8_t>{40, 40, 40, 255}));
    const tool::RgbaImage halves = tool::scaleDown(stripes, {2, 1}).value();
    EXPECT_EQ(halves.rgba[0], 30);  // (0 + 90 / 2) / 1.5
    EXPECT_EQ(halves.rgba[4], 50);  // (90 / 2 + 30) / 1.5
    // A transparent neighbour does not darken a colour: it only lowers the alpha.
    tool::RgbaImage edge{2, 1, {200, 0, 0, 255, 0, 0, 0, 0}};
    EXPECT_EQ(tool::scaleDown(edge, {1, 1})->rgba, (std::vector<std::uint8_t>{200, 0, 0, 128}));
}

// An interlaced PNG brings each row in parts, every few pixels a pass: the same pixels in
// that order scale to the same image, but for the last bit of a sum's rounding.
TEST(PictureScale, PixelsInAnyOrderGiveTheSameImage) {
    tool::RgbaImage source{37, 29, {}};
    for (int i = 0; i < 37 * 29; ++i) {
        source.rgba.insert(source.rgba.end(),
                           {static_cast<std::uint8_t>(i * 7), static_cast<std::uint8_t>(i * 13),
                            static_cast<std::uint8_t>(i * 29), static_cast<std::uint8_t>(i * 31)});
    }
    const tool::PictureSize size{11, 9};
    tool::DownScaler scaler({source.width, source.height}, size);
    // Adam7's passes: every 8th pixel from (0, 0), ... every pixel of every second row.
    const struct {
        int x0, y0, dx, dy;
    } passes[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                  {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    for (const auto& pass : passes) {
        for (int y = pass.y0; y < source.height; y += pass.dy) {
            std::vector<std::uint8_t> row;
            for (int x = pass.x0; x < source.width; x += pass.dx) {
                const auto at = source.rgba.begin() + 4 * (y * source.width + x);
                row.insert(row.end(), at, at + 4);
            }
            scaler.add(y, pass.x0, pass.dx, row.data(), static_cast<int>(row.size() / 4));
        }
    }
    const tool::RgbaImage inParts = scaler.result();
    const tool::RgbaImage whole = tool::scaleDown(source, size).value();
    ASSERT_EQ(inParts.rgba.size(), whole.rgba.size());
    for (std::size_t i = 0; i < whole.rgba.size(); ++i) {
        EXPECT_LE(std::abs(inParts.rgba[i] - whole.rgba[i]), 1) << "byte " << i;
    }
}

// A 9x7 image of `outside` with a 5x3 frame of `frame` at (2, 2) around one pixel of
// `outside` at (4, 3): the frame keeps that pixel from the edge.
tool::RgbaImage framed(std::array<std::uint8_t, 4> outside, std::array<std::uint8_t, 4> frame) {
    tool::RgbaImage image = solid(9, 7, outside);
    for (int y = 2; y <= 4; ++y) {
        for (int x = 2; x <= 6; ++x) {
            if (x != 4 || y != 3) {
                std::copy(frame.begin(), frame.end(), image.rgba.begin() + 4 * (y * 9 + x));
            }
        }
    }
    return image;
}

TEST(PictureBackground, IsWhatTheEdgeShowsMostAndReachesInOnlyThroughItself) {
    struct Case {
        const char* name;
        std::array<std::uint8_t, 4> outside;
        bool transparent;
    } const cases[] = {
        {"a colour", {0, 0, 100, 255}, false},
        {"a colour a little off, from scaling", {3, 2, 100, 255}, false},
        {"transparency", {10, 10, 10, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tool::RgbaImage image = framed(c.outside, {250, 250, 250, 255});
        image.rgba[4 * 1] = 5;  // one edge pixel slightly off the rest, still the background
        const std::optional<tool::Background> found = tool::findBackground(image);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->transparent, c.transparent);
        ASSERT_EQ(found->pixels.size(), 63U);
        for (int y = 0; y < 7; ++y) {
            for (int x = 0; x < 9; ++x) {
                const bool frame = x >= 2 && x <= 6 && y >= 2 && y <= 4;
                EXPECT_EQ(found->pixels[static_cast<std::size_t>(y * 9 + x)], !frame) << x << "," << y;
            }
        }
    }
    // An edge of only half-transparent pixels has no background.
    EXPECT_FALSE(tool::findBackground(solid(4, 4, {0, 0, 0, 128})));
}

TEST(PictureBackground, TakesEntry0InTheColourPinnedThere) {
    const tool::RgbaImage image = framed({0, 0, 100, 255}, {250, 250, 250, 255});
    tool::QuantizeOptions options;
    options.pins[0] = DacColor{0, 0, 0};
    options.background = tool::findBackground(image)->pixels;
    const Outcome<tool::QuantizeResult> result = tool::quantize(image, options);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->image.palette[0], (DacColor{0, 0, 0}));
    for (std::size_t i = 0; i < options.background.size(); ++i) {
        EXPECT_EQ(result->image.pixels[i] == 0, static_cast<bool>(options.background[i])) << "pixel " << i;
    }
    // The pixel the frame holds in keeps the background's own colour, in an entry of its own.
    EXPECT_EQ(result->image.palette[result->image.at(4, 3)], (DacColor{0, 0, 25}));
}

TEST(PictureScale, RefusesToEnlarge) {
    const tool::RgbaImage image = solid(10, 10, {0, 0, 0, 255});
    for (const tool::PictureSize size : {tool::PictureSize{11, 10}, tool::PictureSize{0, 10}}) {
        const Outcome<tool::RgbaImage> scaled = tool::scaleDown(image, size);
        ASSERT_FALSE(scaled) << size.width << "x" << size.height;
        EXPECT_EQ(scaled.error(), "an image can only be scaled down to a size of at least 1x1");
    }
}

// --- The tool as a program ---------------------------------------------------------------

// A picture of the size with a palette that reads well: black behind, and the text colours
// (4 and 13) read over any of its colours, since entries with bit 2 set are white and the
// others black: text over colour c shows as 4 XOR c, or 13 XOR c, white on black or black
// on white.
TestPicture readablePicture(int width, int height) {
    TestPicture picture = patternPicture(width, height, 1);
    for (std::size_t k = 0; k < picture.palette.size(); ++k) {
        picture.palette[k] = (k & 4U) != 0 ? DacColor{63, 63, 63} : DacColor{0, 0, 0};
    }
    return picture;
}

class PictureToolTest : public ::testing::Test {
protected:
    ProgramRun tool(const std::vector<std::string>& args) const {
        std::vector<std::string> argv{MENDRIX_PICTURE_PROGRAM};
        argv.insert(argv.end(), args.begin(), args.end());
        return runProgram(argv, dir.path());
    }
    void writePng(const std::string& name, int width, int height) const {
        IndexedImage image;
        image.width = width;
        image.height = height;
        image.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
        for (std::size_t i = 0; i < image.pixels.size(); i += 7) {
            image.pixels[i] = 15;
        }
        image.palette[15] = {63, 63, 63};
        Outcome<OutputFile> out = OutputFile::open(dir.path() / name);
        ASSERT_TRUE(out) << out.error();
        const Outcome<void> written = tool::writePalettePng(std::move(*out), image);
        ASSERT_TRUE(written) << written.error();
    }

    TempDir dir;
};

struct InfoCase {
    const char* name;
    std::vector<std::uint8_t> file;
    std::vector<std::string> options;
    int status;
    const char* says;     // in the output
    const char* notSays;  // nowhere in the output; empty: no such check
};

std::vector<std::uint8_t> picture(int width, int height) {
    return pictureFile(pictureData(readablePicture(width, height)));
}

// A 480x212 title whose data block is `length` bytes long: the image, then zeros.
std::vector<std::uint8_t> paddedTo(std::size_t length) {
    std::vector<std::uint8_t> data = pictureData(readablePicture(480, 212));
    data.resize(length, 0);
    return pictureFile(data);
}

TEST_F(PictureToolTest, InfoExitsWith1OnAnyProblem) {
    TestPicture dim = readablePicture(480, 212);
    dim.palette[13] = {0, 0, 4};
    const InfoCase cases[] = {
        {"Mendrix.bsv", picture(480, 212), {}, 0, "warnings        none", ""},
        {"MENDRIX.BSV", picture(481, 212), {}, 1, "at most 480 wide there", ""},
        {"Mendrix.bsv", picture(264, 381), {}, 1, "at most 380 rows there", ""},
        {"Mendrix.bsv", picture(480, 213), {}, 1, "more than the 51204-byte picture buffer", ""},
        {"quackbye.bsv", picture(405, 250), {}, 0, "checked as      the farewell at (235, 100)", ""},
        {"quackbye.bsv", picture(406, 250), {}, 1, "at this shape, 405x249 would fit", ""},
        // Another name: it must fit one of the two places; --as names one.
        {"mine.bsv", picture(406, 250), {}, 0, "checked as      the title at (160, 100)", "farewell at"},
        {"mine.bsv", picture(406, 250), {"--as", "farewell"}, 1, "at most 405 wide there", ""},
        {"mine.bsv", picture(640, 150), {}, 1, "as the farewell at (235, 100): 640 pixels wide", ""},
        // The data block one byte longer than the buffer, against one exactly as long.
        {"Mendrix.bsv", paddedTo(51205), {}, 1, "L = 51205 is above the loader's 51204-byte buffer", ""},
        {"Mendrix.bsv", paddedTo(51204), {}, 1, "224 bytes more than the image needs", "above the loader's"},
        {"Mendrix.bsv",
         pictureFile(pictureData(dim)),
         {},
         1,
         "the title line, in colour 13, would be hard to read",
         ""},
    };
    for (const InfoCase& c : cases) {
        dir.write(c.name, c.file);
        std::vector<std::string> args{"info", c.name};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ProgramRun r = tool(args);
        EXPECT_EQ(r.status, c.status) << c.name << " " << c.says << "\n" << r.out << r.err;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << c.says << " in\n" << r.out;
        if (*c.notSays != '\0') {
            EXPECT_EQ(r.out.find(c.notSays), std::string::npos) << c.notSays << " in\n" << r.out;
        }
        std::filesystem::remove(dir.path() / c.name);
    }
}

TEST_F(PictureToolTest, APngIsNoPictureFileAndAnythingElseIsNoPng) {
    writePng("image.png", 8, 8);
    ProgramRun r = tool({"info", "image.png"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(
        r.err,
        "mendrix-picture: image.png: a PNG file, not a picture file (from-png makes a picture file of it)\n");

    dir.write("notes.png", std::vector<std::uint8_t>{'h', 'e', 'l', 'l', 'o', '\n'});
    r = tool({"from-png", "notes.png", "out.bsv"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "mendrix-picture: notes.png: not a PNG file (it does not begin with the PNG signature)\n");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "out.bsv"));

    r = tool({"from-png", "missing.png", "out.bsv"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "mendrix-picture: missing.png: cannot open: No such file or directory\n");

    // A place the PNG cannot be written to is told like any other file.
    r = tool({"from-png", "image.png", "image.bsv"});
    ASSERT_EQ(r.status, 0) << r.err;
    r = tool({"to-png", "image.bsv", "no-such-folder/look.png"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "mendrix-picture: no-such-folder/look.png: cannot write: No such file or directory\n");
}

TEST_F(PictureToolTest, FromPngRefusesWhatDoesNotFitAndFitScalesItDown) {
    writePng("big.png", 640, 480);
    ProgramRun r = tool({"from-png", "big.png", "quackbye.bsv"});
    EXPECT_EQ(r.status, 1) << r.err;
    const PictureSize fit = tool::largestFit({640, 480}, kFarewellPlace);
    const std::string offered = std::to_string(fit.width) + "x" + std::to_string(fit.height);
    EXPECT_NE(
        r.err.find("big.png is 640x480, too large for the farewell: add --fit farewell (to " + offered + ")"),
        std::string::npos)
        << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "quackbye.bsv"));

    r = tool({"from-png", "big.png", "quackbye.bsv", "--fit", "farewell", "--pin", "0=000000", "--pin",
              "4=FFFFFF"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("big.png scaled down from 640x480 to " + offered), std::string::npos) << r.err;
    r = tool({"info", "quackbye.bsv"});
    // Its one problem: the credits over its grey dots, where they show as another colour.
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(
        r.out.find("warnings        1\n  as the farewell at (235, 100): the credits, in colour 4, would be "
                   "hard to read in row "),
        std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("size            " + std::to_string(fit.width) + " x " + std::to_string(fit.height)),
              std::string::npos)
        << r.out;

    // An image that fits already is left at its size.
    writePng("small.png", 100, 80);
    r = tool({"from-png", "small.png", "small.bsv", "--fit=title"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("scaled"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("small.bsv: 100x80"), std::string::npos) << r.out;
}

// Fitted, a picture's own background is entry 0, the screen around it, and shows no box:
// the README's farewell recipe, navy around the duck, pinned to black.
TEST_F(PictureToolTest, AFittedPictureSitsInItsOwnBackground) {
    IndexedImage drawing;
    drawing.width = 500;
    drawing.height = 300;
    drawing.pixels.assign(500U * 300U, 3);  // navy all round
    for (int y = 100; y < 200; ++y) {
        for (int x = 200; x < 300; ++x) {
            drawing.pixels[static_cast<std::size_t>(y * 500 + x)] =
                static_cast<std::uint8_t>(x % 2 == 0 ? 15 : 12);
        }
    }
    drawing.palette[3] = {1, 1, 8};
    drawing.palette[12] = {63, 20, 20};
    drawing.palette[15] = {63, 63, 63};
    Outcome<OutputFile> out = OutputFile::open(dir.path() / "farewell.png");
    ASSERT_TRUE(out) << out.error();
    ASSERT_TRUE(tool::writePalettePng(std::move(*out), drawing));
    struct Case {
        std::vector<std::string> pins;
        DacColor around;
    } const cases[] = {{{"--pin", "0=000000"}, {0, 0, 0}}, {{}, {1, 1, 8}}};
    for (const Case& c : cases) {
        std::vector<std::string> args{"from-png", "farewell.png", "quackbye.bsv", "--fit", "farewell"};
        args.insert(args.end(), c.pins.begin(), c.pins.end());
        const ProgramRun r = tool(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find("its background (colour 040420) goes to entry 0"), std::string::npos) << r.err;
        std::ifstream in(dir.path() / "quackbye.bsv", std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        const IndexedImage shown = decodePictureFile(bytes).image;
        ASSERT_GT(shown.width, 0);
        EXPECT_EQ(shown.palette[0], c.around);
        for (int x = 0; x < shown.width; ++x) {
            ASSERT_EQ(shown.at(x, 0), 0) << x;
            ASSERT_EQ(shown.at(x, shown.height - 1), 0) << x;
        }
        for (int y = 0; y < shown.height; ++y) {
            ASSERT_EQ(shown.at(0, y), 0) << y;
            ASSERT_EQ(shown.at(shown.width - 1, y), 0) << y;
        }
    }
}

// A farewell is loaded over what the title left in the picture buffer, and info describes
// what the show then shows: a farewell of only its header and palette shows the title's
// image, at the title's size, in the farewell's colours.
TEST_F(PictureToolTest, InfoDescribesAFarewellOverTheTitleInTheBuffer) {
    std::vector<std::uint8_t> paletteOnly = pictureData(readablePicture(8, 8));
    paletteOnly.resize(kPicturePaletteBytes);
    dir.write("quackbye.bsv", pictureFile(paletteOnly));
    dir.write("Mendrix.bsv", picture(264, 100));  // the title the show finds here
    dir.write("wide.bsv", picture(480, 212));
    dir.write("whole.bsv", picture(405, 250));
    struct Case {
        std::vector<std::string> args;
        int status;
        std::vector<std::string> says;
        const char* notSays;
    } const cases[] = {
        {{"info", "quackbye.bsv"},
         1,
         {"size            264 x 100 pixels", "the size, 264 x 100, is what the picture before it left",
          "loaded after    " + (dir.path() / "Mendrix.bsv").string() + " (the Mendrix.bsv the show finds)"},
         "no pixels to show"},
        // The title given: its 480 columns do not fit the farewell's place, where the show
        // stops with "Illegal function call".
        {{"info", "quackbye.bsv", "--title", "wide.bsv"},
         1,
         {"size            480 x 212 pixels", "at most 405 wide there", "loaded after    wide.bsv"},
         "no pixels to show"},
        {{"info", "whole.bsv", "--as", "farewell", "--title", "wide.bsv"},
         0,
         {"size            405 x 250 pixels", "warnings        none", "loaded after    wide.bsv"},
         "left in the buffer"},
        // A title is loaded into a buffer that is still all zero.
        {{"info", "quackbye.bsv", "--as", "title"},
         1,
         {"a 0x0 picture has no pixels to show"},
         "loaded after"},
        {{"info", "quackbye.bsv", "--title", "missing.bsv"}, 1, {}, ""},
    };
    for (const Case& c : cases) {
        const ProgramRun r = tool(c.args);
        std::string shown;
        for (const std::string& arg : c.args) {
            shown += " " + arg;
        }
        EXPECT_EQ(r.status, c.status) << shown << "\n" << r.out << r.err;
        for (const std::string& says : c.says) {
            EXPECT_NE(r.out.find(says), std::string::npos) << shown << ": " << says << " in\n" << r.out;
        }
        if (*c.notSays != '\0') {
            EXPECT_EQ(r.out.find(c.notSays), std::string::npos) << shown << ": " << c.notSays << " in\n"
                                                                << r.out;
        }
    }
    EXPECT_EQ(tool({"info", "quackbye.bsv", "--title", "missing.bsv"}).err,
              "mendrix-picture: missing.bsv: cannot open: No such file or directory\n");
}

}  // namespace
}  // namespace mendrix
