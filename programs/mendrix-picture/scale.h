// Scaling an image down to a given size.
#pragma once

#include "programs/mendrix-picture/fit.h"
#include "programs/mendrix-picture/png_files.h"

namespace mendrix::tool {

// A copy of the image at `size`, at most its own in each direction. Each new pixel is the
// average of the source area it covers, its colour weighted by alpha so that transparent
// pixels do not darken the edges they border. Fails for a size of no pixels or one larger
// than the image.
Outcome<RgbaImage> scaleDown(const RgbaImage& source, PictureSize size);

}  // namespace mendrix::tool
