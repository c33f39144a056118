// Scaling an image down to a given size, as its pixels arrive.
#pragma once

#include <cstdint>
#include <vector>

#include "programs/mendrix-picture/fit.h"
#include "programs/mendrix-picture/png_files.h"

namespace mendrix::tool {

// Scales an image of `from` pixels down to `to` while its rows are read, in any order
// (an interlaced PNG brings each row in parts): it holds the new image's sums only, never
// the source. Each new pixel is the average of the source area it covers, its colour
// weighted by alpha so that transparent pixels do not darken the edges they border.
class DownScaler {
public:
    // `to` is at least 1x1 and at most `from` in each direction.
    DownScaler(PictureSize from, PictureSize to);

    // The RGBA pixels (x0, y), (x0 + dx, y), ... (count of them), each added once.
    void add(int y, int x0, int dx, const std::uint8_t* rgba, int count);

    RgbaImage result() const;

private:
    PictureSize from_;
    PictureSize to_;
    double stepX_;
    double stepY_;
    std::vector<double> sums_;  // premultiplied colour and alpha, 4 a new pixel
};

// A copy of the image at `size`, at most its own in each direction (DownScaler). Fails for
// a size of no pixels or one larger than the image.
Outcome<RgbaImage> scaleDown(const RgbaImage& source, PictureSize size);

}  // namespace mendrix::tool
