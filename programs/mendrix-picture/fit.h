// Checking a picture against where the show puts it: inside the 640x480 screen from its
// place, and inside the picture buffer; the largest size of the same shape that would
// fit; and whether the text the show prints beside it can be read.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/types.h"
#include "picture/picture_codec.h"
#include "show/picture_places.h"

namespace mendrix::tool {

struct PictureSize {
    int width = 0;
    int height = 0;
    friend bool operator==(const PictureSize&, const PictureSize&) = default;
};

// The most pixels, and the widest, an image may be for from-png --fit to scale it down: it
// is scaled as its rows are read, and a few rows of its width (about 20 bytes a column)
// are all it takes of memory beyond the result, so that no image makes the tool take more
// than 100 MB.
inline constexpr long long kMaxFitPixels = 100'000'000;
inline constexpr int kMaxFitWidth = 4'000'000;

// Why from-png --fit does not take an image of this size, with a size of the same shape
// that it does take; nothing when it takes it.
std::optional<std::string> fitLimitProblem(const std::string& file, PictureSize size);

// The place named "title" or "farewell"; nothing for any other name.
std::optional<PicturePlace> placeNamed(std::string_view role);

// The place whose picture file this is by its name (letter case aside); nothing when the
// name is neither of the show's.
std::optional<PicturePlace> placeOfFile(const std::filesystem::path& file);

// The most the screen leaves from the place's corner to its right and bottom edges.
PictureSize roomAt(const PicturePlace& place);

// The limits at the place in plain numbers: the screen's room and, within the picture
// buffer, the widest and the tallest picture that fit.
std::string placeLimits(const PicturePlace& place);

struct FitProblem {
    enum class Kind { NoPixels, TooWide, TooTall, TooLargeForBuffer };
    Kind kind;
    std::string text;  // one plain sentence
};

// Why a picture of this size cannot be shown at `place`; nothing when it can.
std::vector<FitProblem> fitProblems(PictureSize size, const PicturePlace& place);

// The largest size of the same shape as `size`, and never larger, that fits `place`
// and the picture buffer.
PictureSize largestFit(PictureSize size, const PicturePlace& place);

// The contrast ratio of two colours as the Web Content Accessibility Guidelines (WCAG 2)
// define it: (L1 + 0.05) / (L2 + 0.05) of their relative luminances, lighter first; from 1
// (the same) to 21 (black and white).
double contrastRatio(const DacColor& a, const DacColor& b);

// The least ratio WCAG 2 asks of normal text at level AA.
inline constexpr double kReadableContrast = 4.5;

// Where the place's text is hardest to read: in which of its rows, on which colour of the
// picture (0 beside it), showing as which colour (the text's colour XOR the one under it,
// as the picture is put), and their contrast ratio.
struct TextContrast {
    int row = 0;
    int behind = 0;
    int shown = 0;
    double ratio = 0;
};
TextContrast hardestToRead(const IndexedImage& picture, const PicturePlace& place);

// A warning when the place's text would be hard to read on what stands behind it, row by
// row: colour 0, or the picture where it stands over the picture; nothing when it reads
// well. With a palette only, the text is judged on colour 0.
std::optional<std::string> contrastProblem(const IndexedImage& picture, const PicturePlace& place);
std::optional<std::string> contrastProblem(const Palette& palette, const PicturePlace& place);

// The colour of `text`'s hue nearest to it that reads on `background` (a contrast ratio of
// 4.5:1 at least): mixed towards white, or towards black, whichever reaches it in fewer of
// 63 equal steps; white or black itself at the last step.
DacColor readableColor(const DacColor& text, const DacColor& background);

}  // namespace mendrix::tool
