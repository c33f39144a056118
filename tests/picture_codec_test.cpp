/*
 * Checks encodePictureFile and decodePictureFile against each other and against bytes written out
 * by hand, so that a mistake made alike in both directions still shows. A file here is a 7-byte
 * header, 96 bytes of palette words, the width and height words, then for each image row four
 * plane rows of B = (width + 7) / 8 bytes. Images come from seeded noise or small patterns; the
 * damage tests mostly build a whole file and then cut or patch it. The encoder has to refuse what
 * does not fit, while the decoder has to return an image with warnings even for damaged input.
 */
#include "picture/picture_codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace mendrix {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The seed fixes the whole image, so a failing case fails again on the next run. The modulos keep
// pixels at 0 to 15 and palette components at 0 to 63, the ranges the encoder accepts. A negative
// width or height must not be passed: the cast to size_t would ask for a huge vector.
IndexedImage noiseImage(int width, int height, unsigned seed) {
    std::mt19937 random(seed);
    IndexedImage image;
    image.width = width;
    image.height = height;
    image.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (auto& p : image.pixels) {
        p = static_cast<std::uint8_t>(random() % 16);
    }
    for (auto& c : image.palette) {
        c = DacColor{static_cast<std::uint8_t>(random() % 64), static_cast<std::uint8_t>(random() % 64),
                     static_cast<std::uint8_t>(random() % 64)};
    }
    return image;
}

// Words are stored low byte first: 6Ch, 00h reads as 108. at() throws on a file that is too short,
// so the test fails instead of reading past the end.
std::uint16_t wordAt(const Bytes& bytes, std::size_t i) {
    return static_cast<std::uint16_t>(bytes.at(i) | (bytes.at(i + 1) << 8));
}

bool anyWarningHas(const DecodedPicture& decoded, const std::string& words) {
    return std::ranges::any_of(decoded.warnings, [&words](const std::string& line) {
        return line.find(words) != std::string::npos;
    });
}

std::string allWarnings(const DecodedPicture& decoded) {
    std::string text;
    for (const auto& line : decoded.warnings) {
        text += line + "\n";
    }
    return text;
}

// --- Round trip -------------------------------------------------------------------------------

struct Size {
    int width;
    int height;
};

class RoundTrip : public ::testing::TestWithParam<Size> {};

TEST_P(RoundTrip, DecodesToTheSameImageWithExactLengths) {
    const auto [width, height] = GetParam();
    // Width times 1000 plus height gives each size in the list below its own seed: 13 x 11 uses
    // 13011.
    const IndexedImage image = noiseImage(width, height, static_cast<unsigned>(width * 1000 + height));
    const Bytes file = encodePictureFile(image).value();

    const std::size_t rowBytes = (static_cast<std::size_t>(width) + 7) / 8;
    // The 100 is 96 palette bytes (16 entries of 3 words) plus the two size words. For 13 x 11, B
    // is 2 and the rows take 4 * 11 * 2 = 88 bytes, so the data length is 188 and the file has 195
    // bytes.
    const std::size_t dataLength = 100 + 4 * static_cast<std::size_t>(height) * rowBytes;
    ASSERT_EQ(file.size(), 7 + dataLength);
    EXPECT_EQ(file[0], 0xFD);
    EXPECT_EQ(wordAt(file, 5), dataLength);
    EXPECT_EQ(wordAt(file, 7 + 96), width);
    EXPECT_EQ(wordAt(file, 7 + 98), height);

    const DecodedPicture decoded = decodePictureFile(file);
    EXPECT_TRUE(decoded.warnings.empty()) << allWarnings(decoded);
    EXPECT_EQ(decoded.image, image);
}

// Widths 7, 8 and 9 lie around a byte boundary, giving B = 1, 1 and 2. Widths 319 and 320 both
// give B = 40, the first with one unused bit. The largest data block, for 320 x 300, is 100 + 4 *
// 300 * 40 = 48,100 bytes and still fits the 16-bit length word.
INSTANTIATE_TEST_SUITE_P(Sizes, RoundTrip,
                         ::testing::Values(Size{1, 1}, Size{7, 3}, Size{8, 1}, Size{9, 5}, Size{13, 11},
                                           Size{17, 2}, Size{64, 64}, Size{319, 37}, Size{320, 300}));

// --- Plane layout -----------------------------------------------------------------------------

// A 10x1 picture, all colour 0 but pixel 9 in colour 5 (binary 0101: planes 0 and 2).
// B = 2; pixel 9 is bit 6 of byte 1 of each plane row.
Bytes tinyFixture() {
    // The length word counts what follows the header: 100 bytes of palette and size, plus four
    // plane rows of 2 bytes, is 108.
    Bytes file = {0xFD, 0x00, 0x00, 0x00, 0x00, 108, 0x00};
    // Each component becomes a word with a zero high byte. Entry 1 is 4, 59, 1 and entry 15 is 60,
    // 3, 15, so all stay within 0 to 63 and the three components of an entry can be told apart.
    for (int k = 0; k < 16; ++k) {
        const auto v = static_cast<std::uint8_t>(k * 4);
        for (std::uint8_t component : {v, static_cast<std::uint8_t>(63 - v), static_cast<std::uint8_t>(k)}) {
            file.push_back(component);
            file.push_back(0x00);
        }
    }
    const Bytes rest = {10,   0,    1, 0,  // width, height
                        0x00, 0x40,        // plane 0
                        0x00, 0x00,        // plane 1
                        0x00, 0x40,        // plane 2
                        0x00, 0x00};       // plane 3
    file.insert(file.end(), rest.begin(), rest.end());
    return file;
}

TEST(PicturePlanes, OnePixelOfColorFiveAtNineEncodesAsHandWritten) {
    IndexedImage image;
    image.width = 10;
    image.height = 1;
    image.pixels.assign(10, 0);
    image.pixels[9] = 5;
    // This palette formula has to stay the same as the one in tinyFixture, or both comparisons
    // below fail.
    for (std::size_t k = 0; k < 16; ++k) {
        const auto v = static_cast<std::uint8_t>(k * 4);
        image.palette[k] = DacColor{v, static_cast<std::uint8_t>(63 - v), static_cast<std::uint8_t>(k)};
    }
    EXPECT_EQ(encodePictureFile(image).value(), tinyFixture());
    EXPECT_EQ(decodePictureFile(tinyFixture()).image, image);
}

TEST(PicturePlanes, EachPlaneCarriesItsBitAndMsbIsLeftmost) {
    // Row of 16 pixels whose colour is its x: plane p byte j has bit (7 - i) set for
    // pixel 8j + i exactly when bit p of 8j + i is set.
    IndexedImage image;
    image.width = 16;
    image.height = 1;
    for (int x = 0; x < 16; ++x) {
        image.pixels.push_back(static_cast<std::uint8_t>(x));
    }
    const Bytes file = encodePictureFile(image).value();
    const Bytes rows(file.begin() + 7 + 100, file.end());
    // Plane 1, for example, holds bit 1 of x, which is set for x = 2, 3, 6 and 7. With x = 0 in
    // the top bit that gives 00110011, or 33h, and the pattern repeats for 8 to 15.
    const Bytes expected = {0x55, 0x55,   // plane 0: odd x
                            0x33, 0x33,   // plane 1
                            0x0F, 0x0F,   // plane 2
                            0x00, 0xFF};  // plane 3: x >= 8
    EXPECT_EQ(rows, expected);
}

TEST(PicturePlanes, DecoderIgnoresBitsPastTheWidthAndHighPaletteBytes) {
    Bytes file = tinyFixture();
    const std::size_t rows = 7 + 100;
    for (std::size_t plane = 0; plane < 4; ++plane) {
        // With a height of 1 the plane rows lie 2 bytes apart, so the second byte of plane p is at
        // rows + 2p + 1. Pixels 8 and 9 own its top two bits, which the mask 3Fh leaves alone.
        file[rows + 2 * plane + 1] |= 0x3F;  // bits of pixels 10 to 15, which do not exist
    }
    file[7 + 1] = 0xAB;      // high byte of entry 0's red
    // Entry 1 starts at word 3, so its blue is word 5. Capping 7Fh at 63 and keeping its low six
    // bits both give 63; the warning is what shows that the value was noticed.
    file[7 + 2 * 5] = 0x7F;  // entry 1's blue, above 63: counts as 63

    const DecodedPicture decoded = decodePictureFile(file);
    ASSERT_EQ(decoded.image.width, 10);
    EXPECT_EQ(decoded.image.at(9, 0), 5);
    EXPECT_EQ(decoded.image.at(8, 0), 0);
    EXPECT_EQ(decoded.image.palette[0], (DacColor{0, 63, 0}));
    EXPECT_EQ(decoded.image.palette[1].blue, 63);
    EXPECT_TRUE(anyWarningHas(decoded, "above 63")) << allWarnings(decoded);
}

// --- The loader's bound -----------------------------------------------------------------------

struct BoundCase {
    int width;
    int height;
    bool fits;
};

class PictureBound : public ::testing::TestWithParam<BoundCase> {};

TEST_P(PictureBound, EncoderAcceptsExactlyWhatFitsTheBuffer) {
    const auto [width, height, fits] = GetParam();
    IndexedImage image;
    image.width = width;
    image.height = height;
    // Sizes of zero or less get no pixels. A negative number cast to size_t would ask for an
    // enormous vector before the encoder was even called.
    if (width > 0 && height > 0) {
        image.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 3);
    }
    // The size check and the encoder have to agree on every case, so that a caller may ask
    // checkPictureSize first and rely on the answer.
    EXPECT_EQ(checkPictureSize(width, height).ok(), fits);
    const Outcome<Bytes> encoded = encodePictureFile(image);
    if (!fits) {
        ASSERT_FALSE(encoded);
        EXPECT_TRUE(encoded.error().starts_with("cannot store the picture: ")) << encoded.error();
        return;
    }
    ASSERT_TRUE(encoded) << encoded.error();
    const Bytes& file = *encoded;
    EXPECT_LE(file.size(), 7U + 51204U);
    const DecodedPicture decoded = decodePictureFile(file);
    EXPECT_TRUE(decoded.warnings.empty()) << allWarnings(decoded);
    EXPECT_EQ(decoded.image, image);
}

// The bound is on height * B, not on the pixel count. 32768 x 1 has a product of only 4096, so it
// is refused for another reason: the size words are read as signed, and 32768 would come back
// negative.
INSTANTIATE_TEST_SUITE_P(
    Sizes, PictureBound,
    ::testing::Values(BoundCase{64, 1597, true},   // B = 8: H * B = 12776, the most
                      BoundCase{57, 1597, true},   // B = 8 with a ragged last byte
                      BoundCase{12776, 8, true},   // B = 1597: 12776 again
                      BoundCase{12769, 8, true},   // 12769 to 12776 pixels all make B 1597
                      BoundCase{64, 1598, false},  // 12784
                      BoundCase{12777, 8, false},  // B = 1598
                      BoundCase{400, 255, true},   // 12750
                      BoundCase{400, 256, false},  // 12800
                      BoundCase{1, 12776, true},   // B = 1
                      BoundCase{1, 12777, false}, BoundCase{0, 5, false}, BoundCase{5, 0, false},
                      BoundCase{-3, 5, false}, BoundCase{32768, 1, false}));

// 64 pixels make B = 8, and 8 * 1597 = 12776. Four planes of that plus the 100 bytes before the
// rows give 51,204.
TEST(PictureBound, LargestPictureFillsTheBufferExactly) {
    EXPECT_EQ(kPictureMaxRowBytes, 12776U);
    EXPECT_EQ(pictureDataLength(64, 1597), 51204U);
}

TEST(PictureEncode, RefusesInconsistentImages) {
    IndexedImage image = noiseImage(5, 4, 1);
    IndexedImage shortPixels = image;
    shortPixels.pixels.pop_back();
    IndexedImage badPixel = image;
    // Index 7 in a picture 5 wide is x = 7 % 5 = 2, y = 7 / 5 = 1, the position the message has to
    // name.
    badPixel.pixels[7] = 16;
    IndexedImage badPalette = image;
    badPalette.palette[15].green = 64;
    // The expected texts are prefixes. The one for the palette stops at the bracket, because the
    // components that follow come partly from the noise.
    const struct {
        const IndexedImage* image;
        std::string_view error;
    } kRefused[] = {
        {&shortPixels, "cannot store the picture: 19 pixels for 5x4"},
        {&badPixel, "cannot store the picture: pixel (2, 1) is 16, not 0 to 15"},
        {&badPalette, "cannot store the picture: palette entry 15 ("},
    };
    for (const auto& bad : kRefused) {
        const Outcome<Bytes> encoded = encodePictureFile(*bad.image);
        ASSERT_FALSE(encoded) << bad.error;
        EXPECT_TRUE(encoded.error().starts_with(bad.error)) << encoded.error();
    }
    // The unchanged image has to be accepted, which shows that each refusal above came from its
    // one altered value.
    EXPECT_TRUE(encodePictureFile(image));
}

// --- Damaged files ----------------------------------------------------------------------------

Bytes completeFile() {
    return encodePictureFile(noiseImage(13, 6, 77)).value();
}  // B = 2, L = 148

// Takes the file by value, so the calls can be nested and each case patches its own copy. The word
// goes in low byte first, and at + 1 has to be inside the file.
Bytes withWord(Bytes file, std::size_t at, std::uint16_t value) {
    file[at] = static_cast<std::uint8_t>(value & 0xFF);
    file[at + 1] = static_cast<std::uint8_t>(value >> 8);
    return file;
}

Bytes cut(Bytes file, std::size_t length) {
    file.resize(length);
    return file;
}

struct DamageCase {
    const char* name;
    Bytes file;
    const char* warning;  // words one warning must contain
    int width;            // of the decoded image
    int height;
};

class DamagedFile : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedFile, DecodesWithinTheBytesAndSaysWhatIsWrong) {
    const DamageCase& c = GetParam();
    // An exact-sized heap copy, so that a read past the end is caught under AddressSanitizer.
    const auto copy = std::make_unique<std::uint8_t[]>(std::max<std::size_t>(c.file.size(), 1));
    std::copy(c.file.begin(), c.file.end(), copy.get());
    const std::span<const std::uint8_t> bytes(copy.get(), c.file.size());

    const DecodedPicture decoded = decodePictureFile(bytes);
    EXPECT_TRUE(anyWarningHas(decoded, c.warning)) << allWarnings(decoded);
    EXPECT_EQ(decoded.image.width, c.width);
    EXPECT_EQ(decoded.image.height, c.height);
    EXPECT_EQ(decoded.image.pixels.size(),
              static_cast<std::size_t>(c.width) * static_cast<std::size_t>(c.height));
    // The description has to carry the same warning as the decoder, so that the two do not drift
    // apart.
    EXPECT_NE(describePictureFile(bytes).find(c.warning), std::string::npos);
}

// The whole file is 7 + 148 = 155 bytes, so a cut at 50 lacks 105. Twenty bytes of rows hold two
// whole rows of 8 bytes and half of row 2. In LengthPastTheImage both the file and its length word
// grow by 4, to 152 data bytes, so that nothing trails the data block. FFF0h is -16 as a signed
// word.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedFile,
    ::testing::Values(
        DamageCase{"Empty", {}, "shorter than the 7-byte header", 0, 0},
        DamageCase{"ThreeBytes", {0xFD, 1, 2}, "shorter than the 7-byte header", 0, 0},
        DamageCase{"HeaderOnly", cut(completeFile(), 7), "ends inside the palette", 0, 0},
        DamageCase{"CutInThePalette", cut(completeFile(), 50), "ends 105 bytes before", 0, 0},
        DamageCase{"CutInTheRows", cut(completeFile(), 7 + 100 + 20), "from row 2 on", 13, 6},
        DamageCase{"WrongMarker", withWord(completeFile(), 0, 0x00AA), "not FDh", 13, 6},
        DamageCase{"LengthAboveTheBuffer", withWord(completeFile(), 5, 0xFFFF), "above the loader", 13, 6},
        DamageCase{"LengthShortOfTheImage", withWord(completeFile(), 5, 120), "image is undefined", 13, 6},
        DamageCase{"TrailingBytes",
                   [] {
                       Bytes f = completeFile();
                       f.resize(f.size() + 9, 0x55);
                       return f;
                   }(),
                   "9 bytes after the data block", 13, 6},
        DamageCase{"LengthPastTheImage",
                   [] {
                       Bytes f = completeFile();
                       f.resize(f.size() + 4);
                       return withWord(f, 5, 152);
                   }(),
                   "4 bytes more than the image needs", 13, 6},
        DamageCase{"NegativeWidth", withWord(completeFile(), 7 + 96, 0xFFF0), "width -16", 0, 0},
        DamageCase{"ZeroHeight", withWord(completeFile(), 7 + 98, 0), "height 0", 0, 0},
        // 32767 x 30000: B = 4096, so only 3 rows fit the buffer; the file holds none of them.
        DamageCase{"HugeSize", withWord(withWord(completeFile(), 7 + 96, 32767), 7 + 98, 30000),
                   "only the first 3 rows", 32767, 3}),
    [](const ::testing::TestParamInfo<DamageCase>& param) { return std::string(param.param.name); });

TEST(DamagedFile, EveryPrefixKeepsTheRowsItHoldsAndZeroesTheRest) {
    const IndexedImage original = noiseImage(13, 6, 77);
    const Bytes file = encodePictureFile(original).value();
    for (std::size_t length = 0; length <= file.size(); ++length) {
        SCOPED_TRACE(length);
        const Bytes prefix(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length));
        const DecodedPicture decoded = decodePictureFile(prefix);
        // The height's low byte is at file index 7 + 98, so 106 bytes are the fewest that give a
        // size. The palette is complete by then, which is why it can be compared for all longer
        // prefixes.
        if (length < 7 + 99) {  // the low byte of the height is missing (the high byte is 0)
            EXPECT_EQ(decoded.image.pixels.size(), 0U);
            continue;
        }
        ASSERT_EQ(decoded.image.height, 6);
        EXPECT_EQ(decoded.image.palette, original.palette);
        EXPECT_EQ(decoded.warnings.empty(), length == file.size());
        // Below 107 the subtraction would wrap round, as the types are unsigned. A prefix of 123
        // bytes gives 16 / 8 = 2: rows 0 and 1 have to match and rows 3 to 5 have to be zero. Row
        // 2 is not checked, since it may have some of its planes and lack others.
        const std::size_t wholeRows = length < 107 ? 0 : (length - 107) / 8;  // 4 plane rows of 2 bytes
        for (int y = 0; y < 6; ++y) {
            for (int x = 0; x < 13; ++x) {
                if (static_cast<std::size_t>(y) < wholeRows) {
                    ASSERT_EQ(decoded.image.at(x, y), original.at(x, y));
                } else if (static_cast<std::size_t>(y) > wholeRows) {
                    ASSERT_EQ(decoded.image.at(x, y), 0);
                }
            }
        }
    }
}

// Three thousand files of random bytes: about a second on the release build, half a minute
// under AddressSanitizer, where an overrun would show.
TEST(DamagedFile, RandomBytesNeverGiveMoreThanTheBufferCanHold) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP()
        << "the decoder runs on one thread: no race to find, and under ThreadSanitizer this takes a "
           "minute; the release and AddressSanitizer suites run it, and the fuzzer feeds the decoder more";
#endif
    std::mt19937 random(2024);
    for (int round = 0; round < 3000; ++round) {
        Bytes file(random() % 400);
        for (auto& b : file) {
            b = static_cast<std::uint8_t>(random());
        }
        // Every second round gets the right marker, so that both kinds of file are tried. The size
        // test comes first because the length can be 0, where file[0] does not exist.
        if (file.size() > 0 && round % 2 == 0) {
            file[0] = 0xFD;
        }
        const DecodedPicture decoded = decodePictureFile(file);
        ASSERT_EQ(decoded.image.pixels.size(), static_cast<std::size_t>(decoded.image.width) *
                                                   static_cast<std::size_t>(decoded.image.height));
        // Bounding height * B also bounds the memory a few random size bytes can make the decoder
        // claim.
        ASSERT_LE(static_cast<std::size_t>(decoded.image.height) * planeRowBytes(decoded.image.width),
                  kPictureMaxRowBytes);
        ASSERT_TRUE(std::ranges::all_of(decoded.image.pixels, [](std::uint8_t p) { return p < 16; }));
        ASSERT_FALSE(describePictureFile(file).empty());
    }
}

// --- Description ------------------------------------------------------------------------------

TEST(PictureDescription, NamesTheFiguresOfTheFile) {
    const std::string text = describePictureFile(tinyFixture());
    // The spacing is part of what is checked. The palette lines are entries 1 and 15 of
    // tinyFixture, and the 8 image bytes are 4 planes * 1 row * 2 bytes, equal to 108 - 100.
    for (const char* line :
         {"file length     115 bytes", "marker          FDh", "data length L   108 bytes",
          "size            10 x 1 pixels", "plane row B     2 bytes; height * B = 2 of at most 12776",
          "image bytes     8, data bytes 108", "   1   4 59  1", "  15  60  3 15", "warnings        none"}) {
        EXPECT_NE(text.find(line), std::string::npos) << "missing: " << line << "\n" << text;
    }
}

}  // namespace
}  // namespace mendrix
