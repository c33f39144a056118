/*
 * Measures a picture against a place on the screen and judges the text printed there. Sizes are
 * held to two limits, the room right of and below the place's corner and the bytes the picture
 * buffer can take; fitProblems explains a breach and largestFit searches for a size that keeps
 * both. For the text, hardestToRead finds the lowest contrast over the cells the text covers,
 * contrastProblem words it, and readableColor supplies the colour its advice names. The functions
 * share no changing state and can be called in any order.
 */
#include "programs/mendrix-picture/fit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "console/palette.h"
#include "picture/picture_codec.h"
#include "show/title_farewell.h"

namespace mendrix::tool {

namespace {

bool sameIgnoringCase(std::string_view a, std::string_view b) {
    // Folds only the ASCII letters, whatever the locale: 'T' (84) becomes 't' (116).
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    // The sizes are compared first because std::equal is given no end for b and would read past a
    // shorter one.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

std::size_t imageRowBytes(PictureSize size) {
    // Rows are stored in whole bytes: 100 pixels take 13 bytes, so 200 such rows take 2600. The
    // height is widened before the multiplication and must not be negative; both callers rule out
    // sizes below 1 first.
    return static_cast<std::size_t>(size.height) * planeRowBytes(size.width);
}

// The same conditions as in fitProblems, without the texts. The two must change together, or
// largestFit would suggest sizes that fitProblems then rejects.
bool fits(PictureSize size, const PicturePlace& place) {
    const PictureSize room = roomAt(place);
    return size.width >= 1 && size.height >= 1 && size.width <= room.width && size.height <= room.height &&
           imageRowBytes(size) <= kPictureMaxRowBytes;
}

// 8-bit sRGB component to linear light, as WCAG 2 takes it.
double linear(std::uint8_t component) {
    const double c = component / 255.0;
    // Dark components lie on a straight line, the rest on a power curve: 10 gives 0.039 and is
    // divided by 12.92, while 11 gives 0.043 and takes the curve.
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double relativeLuminance(const DacColor& color) {
    // The palette's components run to 63 and are expanded to 8 bits before linear takes them. The
    // weights add up to 1, which keeps the result between 0 and 1.
    return 0.2126 * linear(expandComponent(color.red)) + 0.7152 * linear(expandComponent(color.green)) +
           0.0722 * linear(expandComponent(color.blue));
}

template <typename... Args>
std::string format(const char* pattern, Args... args) {
    // A longer text is cut to 399 characters and the closing zero. The arguments go to a C
    // function, so a std::string has to be passed as c_str().
    char text[400];
    std::snprintf(text, sizeof text, pattern, args...);
    return text;
}

}  // namespace

std::optional<PicturePlace> placeNamed(std::string_view role) {
    for (const PicturePlace& place : kPicturePlaces) {
        // Letter case counts here, unlike in placeOfFile.
        if (place.role == role) {
            return place;
        }
    }
    return std::nullopt;
}

std::optional<PicturePlace> placeOfFile(const std::filesystem::path& file) {
    // Only the last part of the path is compared, so the directory makes no difference.
    const std::string name = file.filename().string();
    for (const PicturePlace& place : kPicturePlaces) {
        if (sameIgnoringCase(name, place.fileName)) {
            return place;
        }
    }
    return std::nullopt;
}

std::optional<std::string> fitLimitProblem(const std::string& file, PictureSize size) {
    // Multiplied as long long, since two large int sides would overflow an int.
    const long long pixels = static_cast<long long>(size.width) * size.height;
    if (pixels <= kMaxFitPixels && size.width <= kMaxFitWidth) {
        return std::nullopt;
    }
    // The same shape, as large as the limits allow.
    const double scale = std::min(std::sqrt(static_cast<double>(kMaxFitPixels) / static_cast<double>(pixels)),
                                  static_cast<double>(kMaxFitWidth) / size.width);
    // The square root above spreads the pixel limit over both sides: 20000x10000 is twice the
    // limit, so each side is scaled by 0.707, to 14142x7071. Cutting the fraction off keeps the
    // result within the limits, and a thin image keeps at least one pixel: 8000000x1 becomes
    // 4000000x1.
    const auto smaller = [scale](int side) { return std::max(1, static_cast<int>(side * scale)); };
    return format(
        "%s is %dx%d, more than --fit takes (%lld pixels, at most %d wide, so that it reads within "
        "100 MB): make it %dx%d or smaller first, in an image editor",
        file.c_str(), size.width, size.height, kMaxFitPixels, kMaxFitWidth, smaller(size.width),
        smaller(size.height));
}

PictureSize roomAt(const PicturePlace& place) {
    // A corner at (160, 100) leaves 480x380. For a corner on or beyond the edge a side is zero or
    // negative, which callers have to expect.
    return {kScreenWidth - place.x, kScreenHeight - place.y};
}

std::string placeLimits(const PicturePlace& place) {
    const PictureSize room = roomAt(place);
    // A place at the screen's edge would leave no room; it is told as room for one pixel.
    const std::size_t rowBytes = std::max<std::size_t>(1, planeRowBytes(room.width));
    const auto rows = static_cast<std::size_t>(std::max(1, room.height));
    const int widestHeight = std::min(room.height, static_cast<int>(kPictureMaxRowBytes / rowBytes));
    // The division gives the whole bytes each row may have, and a byte holds 8 pixels: 25 bytes
    // allow a width of 200. A part of a byte left over is of no use, as a row cannot end inside
    // one.
    const int tallestWidth = std::min(room.width, static_cast<int>(8 * (kPictureMaxRowBytes / rows)));
    return format(
        "at (%d, %d): at most %dx%d on the screen; with the picture buffer, %dx%d at the widest "
        "and %dx%d at the tallest",
        place.x, place.y, room.width, room.height, room.width, widestHeight, tallestWidth, room.height);
}

std::vector<FitProblem> fitProblems(PictureSize size, const PicturePlace& place) {
    std::vector<FitProblem> problems;
    if (size.width < 1 || size.height < 1) {
        problems.push_back({FitProblem::Kind::NoPixels,
                            format("a %dx%d picture has no pixels to show", size.width, size.height)});
        // Returned alone, since the checks below mean nothing without pixels. Those checks do not
        // exclude each other, so one picture can have all three problems.
        return problems;
    }
    const PictureSize room = roomAt(place);
    if (size.width > room.width) {
        problems.push_back(
            {FitProblem::Kind::TooWide,
             format("%d pixels wide from x = %d runs %d past the right edge of the %d-pixel screen: "
                    "at most %d wide there",
                    size.width, place.x, size.width - room.width, kScreenWidth, room.width)});
    }
    if (size.height > room.height) {
        problems.push_back(
            {FitProblem::Kind::TooTall,
             format("%d rows from y = %d run %d past the bottom edge of the %d-row screen: at most %d "
                    "rows there",
                    size.height, place.y, size.height - room.height, kScreenHeight, room.height)});
    }
    if (imageRowBytes(size) > kPictureMaxRowBytes) {
        // The excess told below is an unsigned difference. It relies on any size over
        // kPictureMaxRowBytes also having a data length over kPictureDataCapacity; the two limits
        // must stay in step.
        const std::size_t data = pictureDataLength(size.width, size.height);
        problems.push_back(
            {FitProblem::Kind::TooLargeForBuffer,
             format("its palette, size and image take %zu bytes, %zu more than the %zu-byte picture "
                    "buffer holds (height x bytes per row, (width + 7) / 8, may be at most %zu; here "
                    "%d x %zu = %zu)",
                    data, data - kPictureDataCapacity, kPictureDataCapacity, kPictureMaxRowBytes, size.height,
                    planeRowBytes(size.width), imageRowBytes(size))});
    }
    return problems;
}

PictureSize largestFit(PictureSize size, const PicturePlace& place) {
    if (size.width < 1 || size.height < 1) {
        return {};
    }
    const PictureSize room = roomAt(place);
    // The widest fit with the height in proportion, and the tallest with the width in
    // proportion; rounding may favour either, so the larger of the two wins.
    PictureSize best{};
    // Only a strictly larger area replaces the best so far, so on a tie the candidate led by the
    // width stays.
    const auto consider = [&best, &place](PictureSize candidate) {
        if (fits(candidate, place) && static_cast<long>(candidate.width) * candidate.height >
                                          static_cast<long>(best.width) * best.height) {
            best = candidate;
        }
    };
    const double aspect = static_cast<double>(size.width) / size.height;
    // Starting from the smaller of the picture and the room means nothing is ever enlarged, and
    // counting down makes the first fit the widest. For 1000x500 in a room of 480x380, with the
    // buffer large enough, this stops at once at 480x240; the loop over heights passes 380, where
    // the width would be 760, and reaches 480x240 too.
    for (int w = std::min(size.width, room.width); w >= 1; --w) {
        const PictureSize candidate{w, std::max(1, static_cast<int>(std::lround(w / aspect)))};
        if (fits(candidate, place)) {
            consider(candidate);
            break;
        }
    }
    for (int h = std::min(size.height, room.height); h >= 1; --h) {
        const PictureSize candidate{std::max(1, static_cast<int>(std::lround(h * aspect))), h};
        if (fits(candidate, place)) {
            consider(candidate);
            break;
        }
    }
    // Still 0x0 when neither loop found a fit; callers test for that.
    return best;
}

double contrastRatio(const DacColor& a, const DacColor& b) {
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    // The order of the two colours does not matter. The 0.05 also keeps the divisor above zero for
    // black.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TextContrast hardestToRead(const IndexedImage& picture, const PicturePlace& place) {
    const std::vector<CreditLine> lines =
        place.role == kTitlePlace.role
            ? std::vector<CreditLine>{titleLine()}
            : std::vector<CreditLine>(farewellCredits().begin(), farewellCredits().end());
    const auto text = static_cast<std::uint8_t>(place.textColor);
    // Starts with the text on colour 0, where XOR leaves its colour unchanged, so that case is
    // judged even if the picture lies behind every glyph. Needs at least one line and a text
    // colour below 16.
    TextContrast worst{lines.front().row, 0, text, contrastRatio(picture.palette[text], picture.palette[0])};
    for (const CreditLine& line : lines) {
        for (std::size_t i = 0; i < line.text.size(); ++i) {
            // A space has no strokes to read, so what lies behind it does not count.
            if (line.text[i] == ' ') {
                continue;
            }
            // The colours under the glyph's cell: the picture's where it covers the cell.
            std::array<bool, 16> under{};
            // Cells are 8x16 pixels with columns and rows counted from 1, and the result is
            // relative to the picture's corner: row 10 at a place with y = 100 starts at 16 * 9 -
            // 100 = 44. Negative values lie left of or above the picture.
            const int left = 8 * (kLinesColumn - 1 + static_cast<int>(i)) - place.x;
            const int top = 16 * (line.row - 1) - place.y;
            for (int y = top; y < top + 16; ++y) {
                for (int x = left; x < left + 8; ++x) {
                    const bool inside = x >= 0 && y >= 0 && x < picture.width && y < picture.height;
                    under[inside ? picture.at(x, y) : 0] = true;
                }
            }
            for (std::size_t behind = 0; behind < under.size(); ++behind) {
                // Text in colour 15 over colour 6 shows as 9, so entries 9 and 6 of the palette
                // are compared, not 15 and 6.
                const std::size_t shown = text ^ behind;
                const double ratio = contrastRatio(picture.palette[shown], picture.palette[behind]);
                if (under[behind] && ratio < worst.ratio) {
                    worst = {line.row, static_cast<int>(behind), static_cast<int>(shown), ratio};
                }
            }
        }
    }
    return worst;
}

std::optional<std::string> contrastProblem(const IndexedImage& picture, const PicturePlace& place) {
    const TextContrast worst = hardestToRead(picture, place);
    if (worst.ratio >= kReadableContrast) {
        return std::nullopt;
    }
    const char* what = place.role == kTitlePlace.role ? "the title line" : "the credits";
    const DacColor& behind = picture.palette[static_cast<std::size_t>(worst.behind)];
    // The entry to mend is the one the text shows as, which over the picture differs from the
    // text's own colour. The background stays as it is.
    const DacColor mended = readableColor(picture.palette[static_cast<std::size_t>(worst.shown)], behind);
    const std::string where =
        worst.behind == 0
            ? std::string("on colour 0")
            : format("in row %d, where it stands on colour %d of the picture and shows as colour %d",
                     worst.row, worst.behind, worst.shown);
    return format(
        "%s, in colour %d, would be hard to read %s: their contrast ratio is %.1f:1, below the %.1f:1 that "
        "WCAG 2 asks of text; from-png --pin %d=%02X%02X%02X gives %.1f:1",
        what, place.textColor, where.c_str(), worst.ratio, kReadableContrast, worst.shown,
        expandComponent(mended.red), expandComponent(mended.green), expandComponent(mended.blue),
        contrastRatio(mended, behind));
}

std::optional<std::string> contrastProblem(const Palette& palette, const PicturePlace& place) {
    // Relies on a default IndexedImage covering no pixels, so that each cell falls on colour 0.
    IndexedImage nothing;
    nothing.palette = palette;
    return contrastProblem(nothing, place);
}

DacColor readableColor(const DacColor& text, const DacColor& background) {
    const auto towards = [&text](std::uint8_t target, int step) {
        const auto mix = [&](std::uint8_t from) {
            // The difference is taken as int and may be negative: from 21, step 3 gives 23 towards
            // 63 and 20 towards 0.
            return static_cast<std::uint8_t>(std::lround(from + (target - from) * step / 63.0));
        };
        return DacColor{mix(text.red), mix(text.green), mix(text.blue)};
    };
    // Step 0 is the colour itself, returned unchanged if it already reads well. White is tried
    // before black at each step, so it wins when both reach the ratio together.
    for (int step = 0; step <= 63; ++step) {
        for (const std::uint8_t target : {std::uint8_t{63}, std::uint8_t{0}}) {
            const DacColor candidate = towards(target, step);
            if (contrastRatio(candidate, background) >= kReadableContrast) {
                return candidate;
            }
        }
    }
    return DacColor{63, 63, 63};  // not reached: white or black gives any colour 4.58:1 at least
}

}  // namespace mendrix::tool
