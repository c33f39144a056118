#include "programs/mendrix-picture/scale.h"

#include <algorithm>
#include <cmath>

namespace mendrix::tool {

namespace {

struct Weight {
    int source;  // the cell covered (or, in coveredBy, the target cell covering)
    double share;
};

// For each of `to` target cells, the source cells of `from` it covers and how much of
// each; the shares of one target cell add up to 1.
std::vector<std::vector<Weight>> coverage(int from, int to) {
    std::vector<std::vector<Weight>> cells(static_cast<std::size_t>(to));
    const double step = static_cast<double>(from) / to;
    for (int t = 0; t < to; ++t) {
        const double begin = t * step;
        const double end = (t + 1) * step;
        for (int s = static_cast<int>(begin); s < from && s < end; ++s) {
            const double overlap = std::min(end, s + 1.0) - std::max(begin, static_cast<double>(s));
            if (overlap > 0) {
                cells[static_cast<std::size_t>(t)].push_back({s, overlap / step});
            }
        }
    }
    return cells;
}

}  // namespace

Outcome<RgbaImage> scaleDown(const RgbaImage& source, PictureSize size) {
    if (size.width < 1 || size.height < 1 || size.width > source.width || size.height > source.height) {
        return Failure{"an image can only be scaled down to a size of at least 1x1"};
    }
    const auto columns = coverage(source.width, size.width);
    const auto rows = coverage(source.height, size.height);
    const auto at = [](int width, int x, int y) {
        return 4 *
               (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x));
    };

    // Each source row is taken across to the new width, in premultiplied colour, and added
    // at once to the target rows it covers: only one row across is held at a time.
    std::vector<std::vector<Weight>> coveredBy(static_cast<std::size_t>(source.height));
    for (int t = 0; t < size.height; ++t) {
        for (const Weight& w : rows[static_cast<std::size_t>(t)]) {
            coveredBy[static_cast<std::size_t>(w.source)].push_back({t, w.share});
        }
    }
    std::vector<double> sums(at(size.width, 0, size.height));
    std::vector<double> across(at(size.width, 0, 1));
    for (int y = 0; y < source.height; ++y) {
        std::fill(across.begin(), across.end(), 0.0);
        for (int x = 0; x < size.width; ++x) {
            double* out = &across[at(size.width, x, 0)];
            for (const Weight& w : columns[static_cast<std::size_t>(x)]) {
                const std::uint8_t* in = &source.rgba[at(source.width, w.source, y)];
                const double alpha = in[3] / 255.0;
                for (int c = 0; c < 3; ++c) {
                    out[c] += w.share * alpha * in[c];
                }
                out[3] += w.share * in[3];
            }
        }
        for (const Weight& target : coveredBy[static_cast<std::size_t>(y)]) {
            double* sum = &sums[at(size.width, 0, target.source)];
            for (std::size_t i = 0; i < across.size(); ++i) {
                sum[i] += target.share * across[i];
            }
        }
    }
    // Back to straight colour.
    RgbaImage result;
    result.width = size.width;
    result.height = size.height;
    result.rgba.resize(at(size.width, 0, size.height));
    for (std::size_t i = 0; i < result.rgba.size(); i += 4) {
        const double* sum = &sums[i];
        std::uint8_t* out = &result.rgba[i];
        const double alpha = sum[3] / 255.0;
        for (int c = 0; c < 3; ++c) {
            const double straight = alpha > 0 ? sum[c] / alpha : 0.0;
            out[c] = static_cast<std::uint8_t>(std::clamp(std::lround(straight), 0L, 255L));
        }
        out[3] = static_cast<std::uint8_t>(std::clamp(std::lround(sum[3]), 0L, 255L));
    }
    return result;
}

}  // namespace mendrix::tool
