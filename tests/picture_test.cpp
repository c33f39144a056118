// The picture loader: files made on the spot, loaded through the simulated host's file
// access, their palette and image read back off the console; and each way a load fails,
// with the report it gives.
#include "picture/picture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "hosts/sim/key_script.h"
#include "tests/show_fixture.h"

namespace mendrix {
namespace {

// The screen's pixels within a rectangle.
std::vector<std::uint8_t> pixelsOf(const Screen& screen, int left, int top, int width, int height) {
    std::vector<std::uint8_t> out;
    for (int y = top; y < top + height; ++y) {
        for (int x = left; x < left + width; ++x) {
            out.push_back(screen.pixel(x, y));
        }
    }
    return out;
}

class PictureTest : public ::testing::Test {
protected:
    // A fatal report goes on the screen at the cursor, after a line break: on row 26,
    // away from the pictures.
    static constexpr int kReportTop = 25 * 16;
    // Text rows are 16 pixels high and counted from 1, so row 26 covers pixel rows 400 to 415 and
    // this bound is one past them. Tests that expect a report compare areas that leave this strip
    // out.
    static constexpr int kReportBottom = 26 * 16;

    // The cursor waits on row 25, so the line break before a report takes it to row 26. The
    // console is reached through sim, which is already built when this body runs.
    PictureTest() : sim(optionsFor(dir, true)) { console().locate(25, 1); }

    // Static because it runs while sim is still being initialised, so it must not depend on the
    // fixture's other members; the folder is passed in instead.
    static SimOptions optionsFor(const TempDir& in, bool redirected) {
        SimOptions options;
        options.dataDirs = {in.path()};
        options.redirected = redirected;
        options.until = 60 * kSecond;
        return options;
    }

    Console& console() { return sim.console; }
    const Screen& screen() { return sim.console.screen(); }
    void write(const std::string& name, const std::vector<std::uint8_t>& bytes) { dir.write(name, bytes); }
    void write(const std::string& name, const TestPicture& picture) {
        dir.write(name, pictureFile(pictureData(picture)));
    }

    // Colours the rectangle with colour (x + y) mod 16 plus `seed`, so that what an image
    // leaves alone can be told from what it changed.
    void fill(int left, int top, int width, int height, int seed) {
        for (int y = top; y < top + height; ++y) {
            for (int x = left; x < left + width; ++x) {
                // The seed is added before the modulo, so the colour stays within 0 to 15. With
                // seed 5 the pixel at (30, 20) gets 55 % 16 = 7, and its right neighbour 8.
                console().writePixel(x, y, (x + y + seed) % 16);
            }
        }
    }

    // The whole screen but the report's row.
    std::vector<std::uint8_t> outsideTheReport() {
        auto pixels = pixelsOf(screen(), 0, 0, kScreenWidth, kReportTop);
        const auto below = pixelsOf(screen(), 0, kReportBottom, kScreenWidth, kScreenHeight - kReportBottom);
        pixels.insert(pixels.end(), below.begin(), below.end());
        return pixels;
    }

    // Runs `step`, which must end the program with the fatal report of `message`.
    void expectFatal(std::string_view message, const std::function<void()>& step) {
        try {
            step();
            ADD_FAILURE() << "no error; expected " << message;
        } catch (const ProgramEnded& end) {
            EXPECT_EQ(end.status, kFatalErrorStatus);
        }
        ASSERT_FALSE(sim.host.toldUser().empty());
        EXPECT_TRUE(isFatalReport(sim.host.toldUser().back(), message)) << sim.host.toldUser().back();
    }

    // The order of these members matters: sim is built from the path of dir, so dir has to be
    // declared first, and it is then also destroyed after sim. Each test gets a new fixture, hence
    // its own folder, console and buffer.
    TempDir dir;
    SimConsole sim;
    PictureBuffer buffer;
};

// The picture's image put by exclusive-or onto `under` (pixels of the same rectangle).
std::vector<std::uint8_t> xored(const TestPicture& picture, const std::vector<std::uint8_t>& under) {
    std::vector<std::uint8_t> out = under;
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = static_cast<std::uint8_t>(out[i] ^ picture.pixels[i]);
    }
    return out;
}

bool allBlack(const Palette& palette) {
    return std::all_of(palette.begin(), palette.end(), [](const DacColor& c) { return c == DacColor{}; });
}

TEST_F(PictureTest, LoadsThePaletteAndPutsTheImageByExclusiveOr) {
    const TestPicture picture = patternPicture(21, 9, 3);
    write("Mendrix.bsv", picture);
    fill(30, 20, 60, 40, 5);
    // The area is read before the call, since the expected result depends on what was there. The
    // image covers (40, 30) to (60, 38), well inside the filled part, so it is put onto varied
    // colours and not onto plain background.
    const auto before = pixelsOf(screen(), 40, 30, 21, 9);
    showPicture(console(), buffer, "Mendrix.bsv", 40, 30);
    EXPECT_EQ(console().palette(), picture.palette);
    EXPECT_EQ(pixelsOf(screen(), 40, 30, 21, 9), xored(picture, before));
    // Screen 4 under image 6 shows 2.
    const TestPicture six{picture.palette, 1, 1, {6}};
    write("six.bsv", six);
    console().writePixel(100, 100, 4);
    showPicture(console(), buffer, "six.bsv", 100, 100);
    // In binary 0100 XOR 0110 is 0010. Plain copying would leave 6 here, and OR would too, so this
    // pixel tells the three apart.
    EXPECT_EQ(screen().pixel(100, 100), 2);
}

TEST_F(PictureTest, OnlyTheLowSixBitsOfEachPaletteWordCount) {
    auto data = pictureData(patternPicture(8, 2, 0));
    for (std::size_t word = 0; word < 48; ++word) {
        // The low bytes carry bits 6 and 7 as well, and the high bytes are never 0, because a word
        // number below 48 cannot clear the top bit of A5h. A loader that used either part would
        // get a different colour.
        data[2 * word] = static_cast<std::uint8_t>(0xC0 | ((word * 5) & 63));  // bits 6 and 7 set
        data[2 * word + 1] = static_cast<std::uint8_t>(0xA5 ^ word);           // a high byte
    }
    write("Mendrix.bsv", pictureFile(data));
    showPicture(console(), buffer, "Mendrix.bsv", 0, 0);
    for (std::size_t k = 0; k < 16; ++k) {
        // Component i of entry k is word 3k + i. For the green of entry 5 that is word 16: 16 * 5
        // = 80, whose low six bits are 16, while the byte stored in the file is D0h.
        const auto c = [k](std::size_t i) { return static_cast<std::uint8_t>(((3 * k + i) * 5) & 63); };
        EXPECT_EQ(console().palette()[k], (DacColor{c(0), c(1), c(2)})) << k;
    }
}

TEST_F(PictureTest, PuttingTheImageTwiceRestoresTheScreen) {
    const TestPicture picture = patternPicture(37, 11, 2);
    write("Mendrix.bsv", picture);
    fill(0, 0, 120, 60, 9);
    const auto before = pixelsOf(screen(), 0, 0, 120, 60);
    loadPictureFile(console(), buffer, "Mendrix.bsv");
    putImage(console(), buffer, 45, 17);
    // Without this check the test would also pass if putImage drew nothing at all. The compared
    // area is larger than the image, so stray changes around it would show too.
    EXPECT_NE(pixelsOf(screen(), 0, 0, 120, 60), before);
    putImage(console(), buffer, 45, 17);
    EXPECT_EQ(pixelsOf(screen(), 0, 0, 120, 60), before);
}

// The marker and the four bytes after it say nothing.
struct HeaderBytes {
    std::uint8_t marker;
    std::uint8_t filler;
};

// GoogleTest finds this by argument-dependent lookup and uses it to name the parameter in its
// output. The conversion to int makes the bytes print as numbers and not as characters.
void PrintTo(const HeaderBytes& h, std::ostream* os) {
    *os << "marker " << int{h.marker} << ", filler " << int{h.filler};
}

// PictureTest already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface. TestWithParam would bring in a second Test base.
class HeaderTest : public PictureTest, public ::testing::WithParamInterface<HeaderBytes> {};

TEST_P(HeaderTest, TheMarkerAndTheFillerAreIgnored) {
    const TestPicture picture = patternPicture(19, 7, 4);
    write("Mendrix.bsv", pictureFile(pictureData(picture), -1, GetParam().marker, GetParam().filler));
    showPicture(console(), buffer, "Mendrix.bsv", 8, 8);
    EXPECT_EQ(console().palette(), picture.palette);
    // Nothing was filled here, so the image goes onto colour 0, where exclusive-or leaves the
    // picture's own pixels.
    EXPECT_EQ(pixelsOf(screen(), 8, 8, 19, 7), picture.pixels);
}

INSTANTIATE_TEST_SUITE_P(Bytes, HeaderTest,
                         ::testing::Values(HeaderBytes{0xFD, 0x00}, HeaderBytes{0x00, 0x00},
                                           HeaderBytes{0xFD, 0xFF}, HeaderBytes{0x42, 0x7E}));

TEST_F(PictureTest, BytesAfterTheDataAreNeverRead) {
    const TestPicture picture = patternPicture(16, 4, 1);
    const auto data = pictureData(picture);
    const std::vector<std::uint8_t> trailing(500, 0xFF);
    write("Mendrix.bsv", pictureFile(data, -1, 0xFD, 0, trailing));
    showPicture(console(), buffer, "Mendrix.bsv", 0, 0);
    EXPECT_EQ(pixelsOf(screen(), 0, 0, 16, 4), picture.pixels);
    // The data block is 100 + 4 * 4 * 2 = 132 bytes. The buffer is fresh, so any of the FFh bytes
    // that follow in the file would show up here as a value other than 0.
    EXPECT_TRUE(std::all_of(buffer.bytes().begin() + static_cast<std::ptrdiff_t>(data.size()),
                            buffer.bytes().end(), [](std::uint8_t b) { return b == 0; }));
}

TEST_F(PictureTest, AnEmptyDataBlockOnAFreshBufferBlacksThePaletteAndIsRefused) {
    write("Mendrix.bsv", pictureFile({}, 0));
    fill(0, 0, 64, 64, 3);
    const auto before = pixelsOf(screen(), 0, 0, 64, 64);
    // The load succeeds with no data, so the buffer stays all zero. Its palette is applied first
    // and turns every colour black; then the width and height of 0 make the image fail. That order
    // is why the palette changes while the pixels do not.
    expectFatal("Illegal function call", [&] { showPicture(console(), buffer, "Mendrix.bsv", 0, 0); });
    EXPECT_TRUE(allBlack(console().palette()));
    EXPECT_EQ(pixelsOf(screen(), 0, 0, 64, 64), before);
}

TEST_F(PictureTest, AShortFileLeavesTheRestOfTheBufferAsTheLastLoadLeftIt) {
    const TestPicture first = patternPicture(24, 6, 5);
    write("first.bsv", first);
    showPicture(console(), buffer, "first.bsv", 0, 0);
    const auto firstData = pictureData(first);

    // Only a new palette.
    const TestPicture second = patternPicture(1, 1, 11);
    auto data = pictureData(second);
    // With the data cut to the palette bytes, the size words and rows in the buffer are still
    // those of the first picture. The second call therefore shows the first image, 24 x 6, in the
    // new colours, although the second picture was 1 x 1.
    data.resize(kPicturePaletteBytes);
    write("second.bsv", pictureFile(data));
    showPicture(console(), buffer, "second.bsv", 200, 100);
    EXPECT_EQ(console().palette(), second.palette);
    EXPECT_EQ(pixelsOf(screen(), 200, 100, 24, 6), first.pixels);
    EXPECT_TRUE(std::equal(firstData.begin() + kPictureWidthOffset, firstData.end(),
                           buffer.bytes().begin() + kPictureWidthOffset));
}

// Where an image may go: wholly on the screen, else error 5 with nothing drawn (the
// palette has come already).
struct Placement {
    int x, y;
    bool fits;
};

void PrintTo(const Placement& p, std::ostream* os) {
    *os << "(" << p.x << ", " << p.y << ")" << (p.fits ? " fits" : " refused");
}

class PlacementTest : public PictureTest, public ::testing::WithParamInterface<Placement> {};

TEST_P(PlacementTest, AnImageGoesWhollyOnTheScreenOrNotAtAll) {
    const Placement& p = GetParam();
    const TestPicture picture = patternPicture(16, 10, 6);
    write("Mendrix.bsv", picture);
    fill(0, 0, kScreenWidth, kScreenHeight, 1);
    // Taken without the report's row, because a refused placement writes its message there and a
    // plain comparison of the screen would fail.
    const auto before = outsideTheReport();
    if (p.fits) {
        const auto under = pixelsOf(screen(), p.x, p.y, 16, 10);
        showPicture(console(), buffer, "Mendrix.bsv", p.x, p.y);
        EXPECT_EQ(pixelsOf(screen(), p.x, p.y, 16, 10), xored(picture, under));
    } else {
        expectFatal("Illegal function call",
                    [&] { showPicture(console(), buffer, "Mendrix.bsv", p.x, p.y); });
        EXPECT_EQ(outsideTheReport(), before);
    }
    // Checked for both outcomes: the palette is in place before the position of the image is
    // judged, so a refusal does not undo it.
    EXPECT_EQ(console().palette(), picture.palette);
}

// The image is 16 x 10. At x = 624 it ends flush with the 640-pixel width and at y = 470 with the
// 480-pixel height; one pixel further in either direction is refused.
INSTANTIATE_TEST_SUITE_P(Places, PlacementTest,
                         ::testing::Values(Placement{0, 0, true}, Placement{624, 0, true},
                                           Placement{625, 0, false}, Placement{0, 470, true},
                                           Placement{0, 471, false}, Placement{624, 470, true},
                                           Placement{-1, 0, false}, Placement{0, -1, false}));

// The width and height words: at least 1 each; 8000h as the width overflows.
struct SizeWords {
    std::uint16_t width, height;
    const char* message;
};

void PrintTo(const SizeWords& w, std::ostream* os) {
    *os << "width " << w.width << ", height " << w.height << ": " << w.message;
}

class SizeWordTest : public PictureTest, public ::testing::WithParamInterface<SizeWords> {};

TEST_P(SizeWordTest, IsRefusedBeforeAnythingIsDrawn) {
    const SizeWords& c = GetParam();
    auto data = pictureData(patternPicture(8, 4, 0));
    // The size words follow the 96 palette bytes, width first, each low byte first. The rows
    // behind them stay those of the 8 x 4 picture.
    data[96] = static_cast<std::uint8_t>(c.width & 0xFF);
    data[97] = static_cast<std::uint8_t>(c.width >> 8);
    data[98] = static_cast<std::uint8_t>(c.height & 0xFF);
    data[99] = static_cast<std::uint8_t>(c.height >> 8);
    write("Mendrix.bsv", pictureFile(data));
    fill(0, 0, 64, 64, 2);
    const auto before = pixelsOf(screen(), 0, 0, 64, 64);
    expectFatal(c.message, [&] { showPicture(console(), buffer, "Mendrix.bsv", 0, 0); });
    EXPECT_EQ(pixelsOf(screen(), 0, 0, 64, 64), before);
}

// FFFDh is -3 as a signed word. A 641 x 1 image would take 4 * 81 = 324 bytes of rows and end well
// inside the buffer, so it is the screen's width that rules it out.
INSTANTIATE_TEST_SUITE_P(Words, SizeWordTest,
                         ::testing::Values(SizeWords{0x8000, 4, "Overflow"},
                                           SizeWords{0, 4, "Illegal function call"},
                                           SizeWords{8, 0, "Illegal function call"},
                                           SizeWords{0xFFFD, 4, "Illegal function call"},
                                           SizeWords{8, 0x8000, "Illegal function call"},
                                           SizeWords{641, 1, "Illegal function call"}));

// Within the rectangle from (left, top) to (right, bottom) the screen shows `before` XOR
// `color`, outside it `before` as it was; `before` covers width x height pixels from (0, 0).
void expectXoredWithin(const Screen& screen, const std::vector<std::uint8_t>& before, int width, int height,
                       int left, int top, int right, int bottom, int color) {
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Both edges are inclusive, so callers pass left + width - 1 and top + height - 1.
            const bool inside = x >= left && x <= right && y >= top && y <= bottom;
            const int under = before[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                     static_cast<std::size_t>(x)];
            EXPECT_EQ(screen.pixel(x, y), inside ? under ^ color : under) << x << "," << y;
        }
    }
}

TEST_F(PictureTest, AnImageIsPlacedToThePixelAtAnyX) {
    TestPicture picture = patternPicture(16, 4, 0);
    // Colour 15 sets the bit in all four planes, so a pixel put in the wrong place changes the
    // screen whatever colour lies there.
    std::fill(picture.pixels.begin(), picture.pixels.end(), std::uint8_t{15});
    write("Mendrix.bsv", picture);
    fill(0, 0, 64, 32, 0);
    const auto before = pixelsOf(screen(), 0, 0, 64, 32);
    // 13 is no multiple of 8, so the image's bytes do not line up with groups of eight screen
    // pixels. It has to cover x = 13 to 28 and y = 20 to 23.
    showPicture(console(), buffer, "Mendrix.bsv", 13, 20);
    expectXoredWithin(screen(), before, 64, 32, 13, 20, 28, 23, 15);
}

TEST_F(PictureTest, BitsPastTheWidthInARowsLastByteAreIgnored) {
    // Width 5: every plane row is one byte, here all bits set.
    auto data = pictureData(patternPicture(5, 2, 0));
    std::fill(data.begin() + kPictureRowsOffset, data.end(), std::uint8_t{0xFF});
    ASSERT_EQ(data.size(), kPictureRowsOffset + 2U * 4U);
    write("Mendrix.bsv", pictureFile(data));
    fill(0, 0, 32, 8, 6);
    const auto before = pixelsOf(screen(), 0, 0, 32, 8);
    showPicture(console(), buffer, "Mendrix.bsv", 8, 3);
    // Five pixels from x = 8 end at 12. If the three spare bits of the byte were drawn, pixels 13
    // to 15 would be inverted as well and fail the check for what lies outside.
    expectXoredWithin(screen(), before, 32, 8, 8, 3, 12, 4, 15);
}

// An image block must end within the buffer: 640 wide (80 bytes a plane row), 159 rows
// end at byte 50,980, 160 rows would end at 51,300.
class ImageBlockTest : public PictureTest, public ::testing::WithParamInterface<int> {};

TEST_P(ImageBlockTest, MustEndWithinTheBuffer) {
    const int height = GetParam();
    TestPicture picture = patternPicture(640, height, 0);
    auto data = pictureData(picture);
    // Cuts the 160-row picture to the buffer's size. The file then holds all the data its header
    // states, so the load itself succeeds and the refusal comes from the size of the image: 100 +
    // 160 * 320 = 51,300 bytes.
    data.resize(std::min(data.size(), PictureBuffer::kBytes));
    write("Mendrix.bsv", pictureFile(data));
    fill(0, 0, kScreenWidth, 200, 4);
    const auto before = pixelsOf(screen(), 0, 0, kScreenWidth, 200);
    if (height <= 159) {
        const auto under = pixelsOf(screen(), 0, 0, kScreenWidth, height);
        showPicture(console(), buffer, "Mendrix.bsv", 0, 0);
        EXPECT_EQ(pixelsOf(screen(), 0, 0, kScreenWidth, height), xored(picture, under));
    } else {
        expectFatal("Illegal function call", [&] { showPicture(console(), buffer, "Mendrix.bsv", 0, 0); });
        EXPECT_EQ(pixelsOf(screen(), 0, 0, kScreenWidth, 200), before);
    }
}

INSTANTIATE_TEST_SUITE_P(Heights, ImageBlockTest, ::testing::Values(159, 160));

TEST_F(PictureTest, ALongerDataBlockGivesTheBufferItsFirst51204Bytes) {
    const TestPicture picture = patternPicture(30, 12, 8);
    auto data = pictureData(picture);
    const std::size_t length = 60000;
    for (std::size_t i = data.size(); i < length; ++i) {
        // Neighbouring bytes differ by 7 modulo 256, so data that landed one place off in the
        // buffer would not compare equal. The 60,000 bytes are more than the buffer takes but
        // still fit a 16-bit length.
        data.push_back(static_cast<std::uint8_t>(i * 7 + 1));
    }
    write("Mendrix.bsv", pictureFile(data));
    showPicture(console(), buffer, "Mendrix.bsv", 50, 60);
    // The range compared is the buffer's, the shorter of the two, so std::equal does not run past
    // the end of data.
    EXPECT_TRUE(std::equal(buffer.bytes().begin(), buffer.bytes().end(), data.begin()));
    EXPECT_EQ(console().palette(), picture.palette);
    EXPECT_EQ(pixelsOf(screen(), 50, 60, 30, 12), picture.pixels);
}

// Each failure to open or read a picture file, with its report.
struct FileCase {
    const char* name;
    std::function<void(const TempDir&)> prepare;
    const char* fileName;
    const char* message;
    // Stays empty for the cases reported as not found, where the test checks a hint about the
    // folder searched and does not use this text.
    const char* problem = "";  // told with the file's folder, for a file that is there
};

void PrintTo(const FileCase& c, std::ostream* os) {
    *os << c.name;
}

class FileErrorTest : public PictureTest, public ::testing::WithParamInterface<FileCase> {};

TEST_P(FileErrorTest, IsReported) {
    const FileCase& c = GetParam();
    c.prepare(dir);
    expectFatal(c.message, [&] { loadPictureFile(console(), buffer, c.fileName); });
    // A file in none of the folders gets a line saying where it was looked for, first; a
    // file that is there, one saying where it was found and what is wrong with it.
    const std::string_view message = c.message;
    // The two messages that mean no file was reached choose which kind of first line is expected.
    // The second line is the fatal report itself, which expectFatal has already checked as the
    // last one told.
    const bool nowhere = message == "File not found" || message == "Path not found";
    ASSERT_EQ(sim.host.toldUser().size(), 2U);
    const std::string& first = sim.host.toldUser()[0];
    if (nowhere) {
        EXPECT_TRUE(isNotFoundHint(first, c.fileName, dir.path())) << first;
    } else {
        EXPECT_EQ(
            first.rfind(
                "mendrix-sim: the file " + std::string(c.fileName) + " found in " + dir.path().string(), 0),
            0U)
            << first;
        EXPECT_NE(first.find(" cannot be shown: " + std::string(c.problem) + "; 'mendrix-picture info " +
                             (dir.path() / c.fileName).string() + "'"),
                  std::string::npos)
            << first;
    }
}

// The byte counts in the texts include the header: 150 data bytes make a file of 157, and 199 make
// 206. OneByteShort is the tightest case, since 207 bytes would satisfy the length of 200. A
// change to the loader's wording has to be repeated here, because the texts are compared
// literally.
const FileCase kFileCases[] = {
    {"Missing", [](const TempDir&) {}, "Mendrix.bsv", "File not found"},
    {"InADirectoryThatIsNotThere", [](const TempDir&) {}, "nosuchdir/x.bsv", "Path not found"},
    {"ADirectoryInItsPlace",
     [](const TempDir& d) { std::filesystem::create_directory(d.path() / "Mendrix.bsv"); }, "Mendrix.bsv",
     "Path/File access error", "it may not be read (its permissions, or it is no regular file)"},
    {"ThreeBytes",
     [](const TempDir& d) {
         d.write("Mendrix.bsv", std::vector<std::uint8_t>{0xFD, 0, 0});
     },
     "Mendrix.bsv", "Bad file mode", "it holds 3 bytes, too few for the 7-byte header of a picture file"},
    {"SixBytes",
     [](const TempDir& d) {
         // Six bytes are one short of the header, the closest a file can come to having one.
         d.write("Mendrix.bsv", std::vector<std::uint8_t>{0xFD, 0, 0, 0, 0, 0});
     },
     "Mendrix.bsv", "Bad file mode", "it holds 6 bytes, too few for the 7-byte header of a picture file"},
    {"AHeaderWithoutItsData", [](const TempDir& d) { d.write("Mendrix.bsv", pictureFile({}, 10)); },
     "Mendrix.bsv", "Bad file mode",
     "it ends after 7 bytes, where its header gives 10 data bytes after the 7-byte header (it is cut short)"},
    {"ShorterThanItsLength",
     [](const TempDir& d) { d.write("Mendrix.bsv", pictureFile(std::vector<std::uint8_t>(150, 1), 200)); },
     "Mendrix.bsv", "Bad file mode",
     "it ends after 157 bytes, where its header gives 200 data bytes after the 7-byte header (it is cut "
     "short)"},
    {"OneByteShort",
     [](const TempDir& d) { d.write("Mendrix.bsv", pictureFile(std::vector<std::uint8_t>(199, 1), 200)); },
     "Mendrix.bsv", "Bad file mode",
     "it ends after 206 bytes, where its header gives 200 data bytes after the 7-byte header (it is cut "
     "short)"},
    {"ALinkToNothing",
     [](const TempDir& d) {
         // The link's name is in the folder but its target does not exist, so the case is expected
         // to end like a missing file, with the hint about where it was looked for.
         std::filesystem::create_symlink(d.path() / "gone.bsv", d.path() / "Mendrix.bsv");
     },
     "Mendrix.bsv", "File not found"},
};

INSTANTIATE_TEST_SUITE_P(Files, FileErrorTest, ::testing::ValuesIn(kFileCases),
                         [](const ::testing::TestParamInfo<FileCase>& c) {
                             return std::string(c.param.name);
                         });

TEST_F(PictureTest, AFileThatMayNotBeReadIsAnAccessError) {
    // Permission bits do not stop root from reading, so the load would succeed and the test would
    // fail for no fault of the loader.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "running as root, who may read any file";
    }
    const auto file = dir.write("Mendrix.bsv", pictureFile(pictureData(patternPicture(8, 8, 0))));
    // The file is otherwise a complete 8 x 8 picture, so the missing permissions are the one thing
    // that can stop the load.
    std::filesystem::permissions(file, std::filesystem::perms::none);
    expectFatal("Path/File access error", [&] { loadPictureFile(console(), buffer, "Mendrix.bsv"); });
}

// A name is matched exactly first, else without regard to case, the first match in byte
// order every time.
TEST_F(PictureTest, ANameDifferingOnlyInCaseIsFound) {
    const TestPicture picture = patternPicture(8, 8, 3);
    write("MENDRIX.BSV", picture);
    showPicture(console(), buffer, "Mendrix.bsv", 0, 0);
    EXPECT_EQ(console().palette(), picture.palette);
}

TEST_F(PictureTest, OfTwoCaseVariantsTheFirstInByteOrderIsTakenEveryTime) {
    const TestPicture upper = patternPicture(8, 8, 1);
    const TestPicture lower = patternPicture(8, 8, 2);
    // The variant that has to lose is written first, so a lookup that simply took files in order
    // of creation would pick the wrong one. In byte order M (4Dh) comes before m (6Dh).
    write("mendrix.bsv", lower);
    write("MENDRIX.BSV", upper);
    for (int i = 0; i < 3; ++i) {
        // Loading and applying the palette is enough to tell the pictures apart; no image is put
        // on the screen.
        loadPictureFile(console(), buffer, "Mendrix.bsv");
        applyPicturePalette(console(), buffer);
        EXPECT_EQ(console().palette(), upper.palette) << i;
    }
    const TestPicture exact = patternPicture(8, 8, 3);
    // The exact name sorts after MENDRIX.BSV, since e is a higher byte than E. It can therefore
    // win only because an exact match is tried before the byte order counts.
    write("Mendrix.bsv", exact);
    loadPictureFile(console(), buffer, "Mendrix.bsv");
    applyPicturePalette(console(), buffer);
    EXPECT_EQ(console().palette(), exact.palette);
}

// The report on the screen: at the cursor, after a line break; then, unless redirected,
// an empty line and the prompt, and a wait for a key.
class ReportTest : public ::testing::TestWithParam<bool> {};

TEST_P(ReportTest, GoesOnTheScreenAtTheCursor) {
    const bool redirected = GetParam();
    TempDir dir;
    SimOptions options;
    options.dataDirs = {dir.path()};
    options.redirected = redirected;
    options.until = 60 * kSecond;
    // The key is scheduled in both modes. Only the run that is not redirected waits for it, which
    // the clock shows at the end.
    options.keys = pressAt(seconds(1), *namedKeyPress("space"));
    SimConsole sim(options);
    // Leaves the cursor in the middle of row 10 after some text, so that the line break before the
    // report can be seen: the text stays, and the report starts at column 1 of row 11.
    sim.console.locate(10, 5);
    sim.console.printText("abc", false);
    PictureBuffer buffer;
    try {
        loadPictureFile(sim.console, buffer, "Mendrix.bsv");
        ADD_FAILURE() << "no error";
    } catch (const ProgramEnded& end) {
        EXPECT_EQ(end.status, kFatalErrorStatus);
    }
    ASSERT_EQ(sim.host.toldUser().size(), 2U);
    EXPECT_TRUE(isNotFoundHint(sim.host.toldUser()[0], "Mendrix.bsv", dir.path())) << sim.host.toldUser()[0];
    const std::string& line = sim.host.toldUser()[1];
    EXPECT_TRUE(isFatalReport(line, "File not found")) << line;
    const Screen& screen = sim.console.screen();
    EXPECT_EQ(textAt(screen, 10, 5, 4), "abc ");
    // The report is padded with spaces to the full 80 columns, so leftovers on the row would show.
    // It has to be no longer than 80 characters, or the unsigned subtraction wraps round.
    EXPECT_EQ(textAt(screen, 11, 1, 80), line + std::string(80 - line.size(), ' '));
    EXPECT_EQ(colorsAt(screen, 11, 1, 80), std::set<int>{15});
    EXPECT_EQ(textAt(screen, 12, 1, 80), std::string(80, ' '));
    EXPECT_EQ(textAt(screen, 13, 1, 31),
              redirected ? std::string(31, ' ') : "Hit any key to return to system");
    // Simulated time: the redirected run ends without waiting, at 0, and the other ends when the
    // space key arrives after one second. Both are far below the 60-second limit, so timedOut has
    // to be false.
    EXPECT_EQ(sim.host.now(), redirected ? 0 : seconds(1));
    EXPECT_FALSE(sim.host.timedOut());
}

INSTANTIATE_TEST_SUITE_P(Console, ReportTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& key) {
                             return std::string(key.param ? "Redirected" : "AtTheKeyboard");
                         });

}  // namespace
}  // namespace mendrix
