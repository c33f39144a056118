/*
 * Reduces an RGBA image to a picture of 16 palette entries with libimagequant, keeping pinned
 * colours at the entries asked for. quantize lays transparent pixels on a backdrop, lets the
 * library choose colours with the pins held fixed, and has it remap the pixels. The library orders
 * its palette as it likes, so its entries are then moved: pinned colours to their index, the
 * others to free ones, and the pixels follow through the same table. Colours go to the library
 * with 8 bits a component and come back snapped to 6.
 */
#include "programs/mendrix-picture/quantize.h"

#include <libimagequant.h>

#include <algorithm>
#include <memory>

#include "console/palette.h"

namespace mendrix::tool {

namespace {

// These three deleters let unique_ptr release the library's objects on every early return of
// quantize.
struct AttrFree {
    void operator()(liq_attr* p) const { liq_attr_destroy(p); }
};
struct ImageFree {
    void operator()(liq_image* p) const { liq_image_destroy(p); }
};
struct ResultFree {
    void operator()(liq_result* p) const { liq_result_destroy(p); }
};

// The colours the display shows for each entry before a program sets its own, given to
// entries that the picture leaves free.
constexpr const Palette& kStandardColors = kDefaultPalette;

liq_color toLiq(const DacColor& c) {
    return liq_color{expandComponent(c.red), expandComponent(c.green), expandComponent(c.blue), 255};
}

DacColor snap(const liq_color& c) {
    return DacColor{snapComponent(c.r), snapComponent(c.g), snapComponent(c.b)};
}

// The squared distance; it is used just for comparing, so no root is needed.
int distance(const DacColor& a, const DacColor& b) {
    const int r = a.red - b.red;
    const int g = a.green - b.green;
    const int b2 = a.blue - b.blue;
    return r * r + g * g + b2 * b2;
}

// Source pixels made opaque: each is blended with the backdrop by its alpha.
std::vector<std::uint8_t> composite(const RgbaImage& source, const DacColor& backdrop) {
    const liq_color under = toLiq(backdrop);
    const std::uint8_t behind[3] = {under.r, under.g, under.b};
    std::vector<std::uint8_t> out(source.rgba.size());
    for (std::size_t i = 0; i + 3 < source.rgba.size(); i += 4) {
        const unsigned alpha = source.rgba[i + 3];
        for (std::size_t c = 0; c < 3; ++c) {
            // Adding 127 before dividing by 255 rounds to the nearest value: 200 at alpha 128 over
            // 0 is (25600 + 127) / 255 = 100. Alpha 255 keeps the source and alpha 0 gives the
            // backdrop exactly.
            out[i + c] = static_cast<std::uint8_t>(
                (source.rgba[i + c] * alpha + behind[c] * (255U - alpha) + 127U) / 255U);
        }
        out[i + 3] = 255;
    }
    return out;
}

}  // namespace

Outcome<QuantizeResult> quantize(const RgbaImage& source, const QuantizeOptions& options) {
    if (const Outcome<void> size = checkPictureSize(source.width, source.height); !size) {
        return Failure{"the image cannot be a picture: " + size.error()};
    }
    // Pins of a colour already pinned at a lower index share that index's quantiser entry.
    std::array<int, 16> sameAs{};
    // sameAs[k] stays -1 for the first pin of a colour and for entries without a pin. With one
    // colour pinned at 2, 5 and 9, entries 5 and 9 both point to 2, giving one distinct pin and
    // two duplicates.
    int distinctPins = 0;
    for (int k = 0; k < 16; ++k) {
        sameAs[k] = -1;
        if (!options.pins[k]) {
            continue;
        }
        for (int j = 0; j < k && sameAs[k] < 0; ++j) {
            if (options.pins[j] && sameAs[j] < 0 && *options.pins[j] == *options.pins[k]) {
                sameAs[k] = j;
            }
        }
        distinctPins += sameAs[k] < 0 ? 1 : 0;
    }
    const int duplicatePins =
        static_cast<int>(std::ranges::count_if(options.pins, [](auto& p) { return p.has_value(); })) -
        distinctPins;

    const DacColor backdrop = options.pins[0].value_or(DacColor{});
    std::vector<std::uint8_t> opaque = composite(source, backdrop);
    // The mask is used when it has one element for each pixel; with another length it is ignored.
    const bool withBackground = options.background.size() * 4 == opaque.size();
    if (withBackground) {
        const liq_color under = toLiq(backdrop);
        for (std::size_t i = 0; i < options.background.size(); ++i) {
            if (options.background[i]) {
                // Painted over before quantising, so that the background's own shades do not
                // compete for palette entries.
                std::copy_n(std::array<std::uint8_t, 3>{under.r, under.g, under.b}.begin(), 3,
                            &opaque[4 * i]);
            }
        }
    }

    std::unique_ptr<liq_attr, AttrFree> attr(liq_attr_create());
    if (!attr) {
        return Failure{"the quantiser could not start"};
    }
    // A duplicate pin takes up a palette index but no quantiser entry, so the library may choose
    // fewer colours: 14 when two pins are duplicates.
    liq_set_max_colors(attr.get(), 16 - duplicatePins);
    liq_set_speed(attr.get(), 1);
    liq_set_min_posterization(attr.get(), 2);  // 6 bits a component, as the DAC holds them
    // The library keeps a pointer to these pixels instead of copying them, so `opaque` must
    // outlive `image` and stay unmoved.
    std::unique_ptr<liq_image, ImageFree> image(
        liq_image_create_rgba(attr.get(), opaque.data(), source.width, source.height, 0));
    if (!image) {
        return Failure{"the quantiser refused the image"};
    }
    for (int k = 0; k < 16; ++k) {
        if (options.pins[k] && sameAs[k] < 0) {
            liq_image_add_fixed_color(image.get(), toLiq(*options.pins[k]));
        }
    }
    liq_result* raw = nullptr;
    if (liq_image_quantize(image.get(), attr.get(), &raw) != LIQ_OK) {
        return Failure{"the quantiser failed"};
    }
    std::unique_ptr<liq_result, ResultFree> result(raw);
    // Must be set before remapping, which is when dithering is applied.
    liq_set_dithering_level(result.get(), options.dither ? 1.0F : 0.0F);
    const std::size_t count =
        static_cast<std::size_t>(source.width) * static_cast<std::size_t>(source.height);
    std::vector<std::uint8_t> remapped(count);
    if (liq_write_remapped_image(result.get(), image.get(), remapped.data(), count) != LIQ_OK) {
        return Failure{"the quantiser could not remap the image"};
    }
    // Fetched after the remap, since remapping can still adjust the palette. The memory belongs to
    // `result`.
    const liq_palette* found = liq_get_palette(result.get());

    QuantizeResult out;
    std::vector<DacColor> colors;
    for (unsigned i = 0; i < found->count; ++i) {
        // The library's order is kept, so the indexes in `remapped` also fit `colors` and
        // `target`.
        colors.push_back(snap(found->entries[i]));
    }

    // Where each quantiser entry goes: pinned colours to their index, the rest to free ones.
    std::vector<int> target(colors.size(), -1);
    std::array<bool, 16> taken{};
    for (std::size_t k = 0; k < 16; ++k) {
        if (!options.pins[k]) {
            continue;
        }
        // Marked before duplicates are skipped, so that no free colour is put on a duplicate's
        // index.
        taken[k] = true;
        if (sameAs[k] >= 0) {
            continue;
        }
        std::size_t best = colors.size();
        // Finds the nearest entry that no earlier pin has claimed; `best` equal to the size means
        // none was found yet. Nearness is used because a fixed colour may come back slightly
        // changed.
        for (std::size_t i = 0; i < colors.size(); ++i) {
            if (target[i] < 0 && (best == colors.size() || distance(colors[i], *options.pins[k]) <
                                                               distance(colors[best], *options.pins[k]))) {
                best = i;
            }
        }
        if (best == colors.size()) {
            return Failure{"the quantiser lost a pinned colour"};
        }
        if (colors[best] != *options.pins[k]) {
            out.notes.push_back("pinned entry " + std::to_string(k) +
                                " came back as a nearby colour; it is set exactly");
        }
        target[best] = static_cast<int>(k);
    }
    // `next` just moves forward: with pins at 0 and 2, the other colours go to 1, 3, 4 and so on.
    int next = 0;
    for (int& t : target) {
        if (t < 0) {
            while (taken[static_cast<std::size_t>(next)]) {
                ++next;
            }
            t = next;
            taken[static_cast<std::size_t>(next)] = true;
        }
    }

    out.image.width = source.width;
    out.image.height = source.height;
    out.image.palette = kStandardColors;
    for (std::size_t i = 0; i < colors.size(); ++i) {
        out.image.palette[static_cast<std::size_t>(target[i])] = colors[i];
    }
    // Comes last, over the standard and the quantiser's colours: it makes near matches exact and
    // fills the duplicate pins, which no quantiser entry was moved to.
    for (std::size_t k = 0; k < 16; ++k) {
        if (options.pins[k]) {
            out.image.palette[k] = *options.pins[k];
        }
    }
    out.image.pixels.resize(count);
    std::array<bool, 16> used{};
    for (std::size_t i = 0; i < count; ++i) {
        // Background pixels go to entry 0 whatever the remap chose, so neither dithering nor an
        // equal colour at another entry can move them.
        const auto p = withBackground && options.background[i]
                           ? std::uint8_t{0}
                           : static_cast<std::uint8_t>(target[remapped[i]]);
        out.image.pixels[i] = p;
        used[p] = true;
    }
    // Counts entries that some pixel uses; a pinned colour that no pixel took is not included.
    out.colorsUsed = static_cast<int>(std::ranges::count(used, true));
    return out;
}

}  // namespace mendrix::tool
