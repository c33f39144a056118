/*
 * Shrinks an image by area averaging: each source pixel is spread over the new cells it overlaps,
 * in proportion to the overlap. A scaler is built for one pair of sizes, fed pixels in whatever
 * order they come, and asked for its result after the last of them. Until then its sums hold
 * colour multiplied by alpha, which the final pass divides out. scaleDown runs that sequence over
 * an image already in memory.
 */
#include "programs/mendrix-picture/scale.h"

#include <algorithm>
#include <cmath>

namespace mendrix::tool {

namespace {

// The new cells that source cell `s` overlaps, cells `step` source cells long, and how
// much of each it makes: `visit(t, share)`, the shares of one new cell adding up to 1.
template <typename Visit>
void covering(int s, double step, int to, const Visit& visit) {
    // With 5 cells made into 2 the step is 2.5, so source cell 2 gives 0.5 / 2.5 = 0.2 to new cell
    // 0 and the same to new cell 1. The bound `to` keeps rounding from reaching a cell past the
    // end.
    for (int t = static_cast<int>(s / step); t < to && t * step < s + 1.0; ++t) {
        const double begin = t * step;
        const double end = (t + 1) * step;
        const double overlap = std::min(end, s + 1.0) - std::max(begin, static_cast<double>(s));
        if (overlap > 0) {
            visit(t, overlap / step);
        }
    }
}

std::size_t at(int width, int x, int y) {
    return 4 * (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x));
}

}  // namespace

// The offset of the row after the last, 4 * width * height, is the size of the sums, all starting
// at zero.
DownScaler::DownScaler(PictureSize from, PictureSize to)
    : from_(from),
      to_(to),
      stepX_(static_cast<double>(from.width) / to.width),
      stepY_(static_cast<double>(from.height) / to.height),
      sums_(at(to.width, 0, to.height)) {}

void DownScaler::add(int y, int x0, int dx, const std::uint8_t* rgba, int count) {
    covering(y, stepY_, to_.height, [&](int row, double rowShare) {
        double* sums = &sums_[at(to_.width, 0, row)];
        for (int i = 0; i < count; ++i) {
            const std::uint8_t* in = rgba + 4 * static_cast<std::size_t>(i);
            const double alpha = in[3] / 255.0;
            covering(x0 + i * dx, stepX_, to_.width, [&](int column, double columnShare) {
                const double share = rowShare * columnShare;
                double* out = &sums[4 * static_cast<std::size_t>(column)];
                for (int c = 0; c < 3; ++c) {
                    out[c] += share * alpha * in[c];
                }
                out[3] += share * in[3];
            });
        }
    });
}

RgbaImage DownScaler::result() const {
    // Back to straight colour.
    RgbaImage image;
    image.width = to_.width;
    image.height = to_.height;
    image.rgba.assign(sums_.size(), 0);
    for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
        const double* sum = &sums_[i];
        std::uint8_t* out = &image.rgba[i];
        const double alpha = sum[3] / 255.0;
        for (int c = 0; c < 3; ++c) {
            // An opaque 200 averaged with one transparent pixel sums to 100 at alpha 0.5, which
            // gives 200 back. A wholly transparent cell has no colour to recover and becomes 0.
            const double straight = alpha > 0 ? sum[c] / alpha : 0.0;
            out[c] = static_cast<std::uint8_t>(std::clamp(std::lround(straight), 0L, 255L));
        }
        out[3] = static_cast<std::uint8_t>(std::clamp(std::lround(sum[3]), 0L, 255L));
    }
    return image;
}

Outcome<RgbaImage> scaleDown(const RgbaImage& source, PictureSize size) {
    if (size.width < 1 || size.height < 1 || size.width > source.width || size.height > source.height) {
        return Failure{"an image can only be scaled down to a size of at least 1x1"};
    }
    DownScaler scaler({source.width, source.height}, size);
    for (int y = 0; y < source.height; ++y) {
        scaler.add(y, 0, 1, &source.rgba[at(source.width, 0, y)], source.width);
    }
    return scaler.result();
}

}  // namespace mendrix::tool
