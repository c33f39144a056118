#include "hosts/common/scaling.h"

#include <algorithm>

#include "console/types.h"

namespace mendrix {
namespace {

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

std::uint32_t mix(std::uint32_t a, std::uint32_t b, std::uint32_t weight) {
    if (weight == 0 || a == b) {
        return a;
    }
    const std::uint32_t keep = 256 - weight;
    const std::uint32_t redBlue = (((a & 0xFF00FFU) * keep + (b & 0xFF00FFU) * weight) >> 8) & 0xFF00FFU;
    const std::uint32_t green = (((a & 0x00FF00U) * keep + (b & 0x00FF00U) * weight) >> 8) & 0x00FF00U;
    return 0xFF000000U | redBlue | green;
}

}  // namespace

std::pair<int, int> fourByThreeWithin(int w, int h) {
    if (w * kScreenHeight <= h * kScreenWidth) {
        return {w, std::max(1, w * kScreenHeight / kScreenWidth)};
    }
    return {std::max(1, h * kScreenWidth / kScreenHeight), h};
}

PixelRect pictureRect(int drawableWidth, int drawableHeight, Scaling scaling) {
    const int w = std::max(drawableWidth, 1);
    const int h = std::max(drawableHeight, 1);
    const int scale = std::min(w / kScreenWidth, h / kScreenHeight);
    auto [pictureWidth, pictureHeight] = fourByThreeWithin(w, h);
    if (scaling == Scaling::Integer && scale >= 1) {
        pictureWidth = kScreenWidth * scale;
        pictureHeight = kScreenHeight * scale;
    }
    return {(w - pictureWidth) / 2, (h - pictureHeight) / 2, pictureWidth, pictureHeight};
}

int wholeScaleOf(int pictureWidth, int pictureHeight) {
    return std::max(1, std::min(pictureWidth / kScreenWidth, pictureHeight / kScreenHeight));
}

std::vector<ScaleTap> sharpTaps(int sourceLength, int outputLength, int wholeScale) {
    std::vector<ScaleTap> taps(static_cast<std::size_t>(std::max(outputLength, 0)));
    const std::int64_t source = sourceLength;
    const std::int64_t k = std::max(wholeScale, 1);
    const std::int64_t den = 2 * static_cast<std::int64_t>(outputLength);
    for (std::size_t d = 0; d < taps.size(); ++d) {
        // The output pixel's centre in the enlarged picture, less half a texel: texel
        // `texel` and the next one are mixed by the fraction rem / den.
        const std::int64_t num = (2 * static_cast<std::int64_t>(d) + 1) * source * k - outputLength;
        std::int64_t texel = floorDiv(num, den);
        std::int64_t rem = num - texel * den;
        if (texel < 0) {
            texel = 0;
            rem = 0;
        }
        const std::int64_t a = std::min(texel / k, source - 1);
        const std::int64_t b = std::min((texel + 1) / k, source - 1);
        auto weight = static_cast<std::uint16_t>(a == b ? 0 : (rem * 256 + den / 2) / den);
        ScaleTap& tap = taps[d];
        tap.first = static_cast<std::uint16_t>(weight == 256 ? b : a);
        tap.second = weight == 0 || weight == 256 ? tap.first : static_cast<std::uint16_t>(b);
        tap.weight = weight == 256 ? 0 : weight;
    }
    return taps;
}

void SharpScaler::resize(int pictureWidth, int pictureHeight) {
    const int k = wholeScaleOf(pictureWidth, pictureHeight);
    columns_ = sharpTaps(kScreenWidth, pictureWidth, k);
    rows_ = sharpTaps(kScreenHeight, pictureHeight, k);
}

PixelRect SharpScaler::outputArea(const PixelRect& changed) const {
    const auto span = [](const std::vector<ScaleTap>& taps, int from, int to) {
        // Taps only grow along the axis: the output pixels that read a source pixel in
        // [from, to) form one run.
        const auto begin = std::partition_point(taps.begin(), taps.end(),
                                                [from](const ScaleTap& t) { return t.second < from; });
        const auto end =
            std::partition_point(begin, taps.end(), [to](const ScaleTap& t) { return t.first < to; });
        return std::pair(static_cast<int>(begin - taps.begin()), static_cast<int>(end - begin));
    };
    const auto [x, w] = span(columns_, changed.x, changed.right());
    const auto [y, h] = span(rows_, changed.y, changed.bottom());
    return {x, y, w, h};
}

void SharpScaler::scale(std::span<const std::uint32_t> frame, const PixelRect& area, std::uint32_t* out,
                        int outPitch) const {
    const auto row = [&frame](int y) { return frame.data() + static_cast<std::ptrdiff_t>(y) * kScreenWidth; };
    for (int y = area.y; y < area.bottom(); ++y) {
        const ScaleTap& ty = rows_[static_cast<std::size_t>(y)];
        const std::uint32_t* upper = row(ty.first);
        const std::uint32_t* lower = row(ty.second);
        std::uint32_t* to = out + static_cast<std::ptrdiff_t>(y) * outPitch;
        for (int x = area.x; x < area.right(); ++x) {
            const ScaleTap& tx = columns_[static_cast<std::size_t>(x)];
            const std::uint32_t top = mix(upper[tx.first], upper[tx.second], tx.weight);
            to[x] =
                ty.weight == 0 ? top : mix(top, mix(lower[tx.first], lower[tx.second], tx.weight), ty.weight);
        }
    }
}

}  // namespace mendrix
