/*
 * Finds an image's background by a vote among its edge pixels, then flood-fills from the edge
 * through pixels that match the winner. The vote counts exact colours, while the fill allows a
 * small tolerance around the winning one. Matching areas that the fill cannot reach, such as the
 * inside of a closed ring, stay unflagged.
 */
#include "programs/mendrix-picture/background.h"

#include <algorithm>
#include <cstdlib>
#include <map>

namespace mendrix::tool {

namespace {

// Alpha at most this is transparent; at least 255 minus it, opaque.
constexpr int kAlphaSlack = 8;
// A component this close to the background's still is the background (a DAC step is 4).
constexpr int kColorSlack = 6;

// Opaque keys use only the low 24 bits, so this value cannot collide with a colour.
constexpr std::uint32_t kTransparentKey = 0xFF000000U;

// The class an edge pixel votes for: transparent, an opaque colour, or none.
std::optional<std::uint32_t> keyOf(const std::uint8_t* p) {
    // Alpha 0 to 8 votes transparent and 247 to 255 votes for its colour; anything between casts
    // no vote.
    if (p[3] <= kAlphaSlack) {
        return kTransparentKey;
    }
    if (p[3] >= 255 - kAlphaSlack) {
        return (static_cast<std::uint32_t>(p[0]) << 16) | (static_cast<std::uint32_t>(p[1]) << 8) | p[2];
    }
    return std::nullopt;
}

}  // namespace

std::optional<Background> findBackground(const RgbaImage& image) {
    const auto w = static_cast<std::size_t>(image.width);
    const auto h = static_cast<std::size_t>(image.height);
    // This must come before the edge is gathered, because h - 1 and w - 1 are unsigned and would
    // wrap at zero.
    if (w == 0 || h == 0) {
        return std::nullopt;
    }
    std::vector<std::size_t> edge;
    for (std::size_t x = 0; x < w; ++x) {
        edge.push_back(x);
        edge.push_back((h - 1) * w + x);
    }
    // The first and last rows are already in, so starting at 1 and stopping before h - 1 keeps the
    // corners from being added again.
    for (std::size_t y = 1; y + 1 < h; ++y) {
        edge.push_back(y * w);
        edge.push_back(y * w + w - 1);
    }
    std::map<std::uint32_t, std::size_t> votes;
    for (const std::size_t i : edge) {
        if (const auto key = keyOf(&image.rgba[4 * i])) {
            ++votes[*key];
        }
    }
    if (votes.empty()) {
        return std::nullopt;
    }
    // On a tie max_element keeps the first, which is the smallest key in the map, so a colour
    // beats transparency.
    const std::uint32_t key = std::max_element(votes.begin(), votes.end(), [](auto& a, auto& b) {
                                  return a.second < b.second;
                              })->first;
    Background found;
    found.transparent = key == kTransparentKey;
    found.rgb = {static_cast<std::uint8_t>(key >> 16), static_cast<std::uint8_t>(key >> 8),
                 static_cast<std::uint8_t>(key)};
    // Pixels are compared with the winner and not with their neighbour, so a gradient cannot draw
    // the fill along. A winning red of 100 accepts 94 to 106.
    const auto matches = [&](std::size_t i) {
        const std::uint8_t* p = &image.rgba[4 * i];
        if (found.transparent) {
            return p[3] <= kAlphaSlack;
        }
        return p[3] >= 255 - kAlphaSlack && std::abs(p[0] - found.rgb[0]) <= kColorSlack &&
               std::abs(p[1] - found.rgb[1]) <= kColorSlack && std::abs(p[2] - found.rgb[2]) <= kColorSlack;
    };
    // From the edge inwards, four neighbours at a time.
    found.pixels.assign(w * h, false);
    std::vector<std::size_t> todo;
    for (const std::size_t i : edge) {
        if (!found.pixels[i] && matches(i)) {
            // Flagging a pixel as it is queued keeps it from being queued twice, which also bounds
            // the loop below.
            found.pixels[i] = true;
            todo.push_back(i);
        }
    }
    while (!todo.empty()) {
        const std::size_t i = todo.back();
        todo.pop_back();
        const std::size_t x = i % w;
        const std::size_t y = i / w;
        const auto visit = [&](std::size_t n) {
            if (!found.pixels[n] && matches(n)) {
                found.pixels[n] = true;
                todo.push_back(n);
            }
        };
        // Without the column checks, i - 1 and i + 1 would step into the neighbouring row.
        if (x > 0) {
            visit(i - 1);
        }
        if (x + 1 < w) {
            visit(i + 1);
        }
        if (y > 0) {
            visit(i - w);
        }
        if (y + 1 < h) {
            visit(i + w);
        }
    }
    return found;
}

}  // namespace mendrix::tool
