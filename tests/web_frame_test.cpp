// What the page's canvas gets: the screen through the palette, and the ended screen.
#include "hosts/web/web_frame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "console/palette.h"
#include "hosts/common/screen_reader.h"

namespace mendrix {
namespace {

TEST(WebFrame, PixelsAreRedGreenBlueAlphaBytesThroughThePalette) {
    Screen screen;
    screen.setPixel(0, 0, 4);
    screen.setPixel(639, 479, 6);
    Palette palette = kDefaultPalette;
    palette[4] = {63, 0, 25};
    std::vector<std::uint32_t> out(kFramePixels);
    canvasFrame(screen, palette, out);

    const auto bytes = [&out](std::size_t pixel) {
        std::array<std::uint8_t, 4> b{};
        std::memcpy(b.data(), &out[pixel], 4);
        return b;
    };
    EXPECT_EQ(bytes(0), (std::array<std::uint8_t, 4>{255, 0, 101, 255}));
    EXPECT_EQ(bytes(kFramePixels - 1), (std::array<std::uint8_t, 4>{170, 85, 0, 255})) << "brown";
    EXPECT_EQ(bytes(1), (std::array<std::uint8_t, 4>{0, 0, 0, 255})) << "colour 0, black";
}

TEST(WebFrame, OnlyTheChangedPixelsAreToldToBeDrawnAgain) {
    Screen screen;
    Palette palette = kDefaultPalette;
    std::vector<std::uint32_t> out(kFramePixels);
    EXPECT_EQ(canvasFrame(screen, palette, out), (FrameRect{0, 0, 640, 480})) << "the first frame: all";
    EXPECT_EQ(canvasFrame(screen, palette, out), FrameRect{}) << "nothing changed";
    screen.setPixel(10, 20, 4);
    screen.setPixel(30, 25, 4);
    EXPECT_EQ(canvasFrame(screen, palette, out), (FrameRect{10, 20, 21, 6}));
    palette[4] = {63, 0, 25};
    EXPECT_EQ(canvasFrame(screen, palette, out), (FrameRect{10, 20, 21, 6})) << "a palette entry: its pixels";
    palette[7] = {1, 2, 3};
    EXPECT_EQ(canvasFrame(screen, palette, out), FrameRect{}) << "an entry no pixel shows";
}

TEST(WebFrame, TheEndedScreenSaysSoAndHowToStartAgain) {
    struct Case {
        const char* fatalLine;
        const char* causeLine;
        std::vector<std::pair<int, std::string>> rows;
    };
    const std::string fatal = "File not found in module MENDRIX  at address 0000:1234";
    const std::string cause = "mendrix: the file Mendrix.bsv is not on the site (HTTP 404)";
    for (const Case& c :
         {Case{"", "", {{13, "The show has ended."}, {16, "Press a key or click to see it again."}}},
          Case{fatal.c_str(),
               "",
               {{12, "The show stopped after an error:"},
                {14, fatal},
                {15, ""},
                {17, "Press a key or click to start it again."}}},
          Case{fatal.c_str(), cause.c_str(), {{14, fatal}, {15, cause}}}}) {
        Screen screen;
        screen.setPixel(5, 5, 3);  // whatever was there goes
        drawEndedScreen(screen, c.fatalLine, c.causeLine);
        for (const auto& [row, words] : c.rows) {
            const TextReading reading = readRow(screen, row);
            EXPECT_NE(reading.text.find(words), std::string::npos) << reading.text;
            EXPECT_EQ(reading.colors, words.empty() ? std::set<int>{} : std::set<int>{15}) << reading.text;
        }
        EXPECT_EQ(screen.pixel(5, 5), 0);
    }
}

}  // namespace
}  // namespace mendrix
