// Shared value types of the console: colours, cells, texts, call sites.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace mendrix {

// One palette colour as three 6-bit components (0 to 63), as the VGA DAC holds it.
struct DacColor {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    friend bool operator==(const DacColor&, const DacColor&) = default;
};

// 65536 * blue + 256 * green + red; -1 means "leave the entry alone".
using PackedColor = std::int32_t;

using Palette = std::array<DacColor, 16>;

// A text is a sequence of glyph codes 0 to 255, held as bytes.
using Text = std::string;

// What pollKey returns: empty, one character code, or code 0 and an extended code.
using KeyString = std::string;

inline constexpr int kScreenWidth = 640;
inline constexpr int kScreenHeight = 480;
inline constexpr int kTextRows = 30;
inline constexpr int kTextColumns = 80;
inline constexpr int kCellWidth = 8;
inline constexpr int kCellHeight = 16;

// Where a console operation was called from. Defaulted as the last parameter of the
// operations that can fail, so a fatal report names the failing call, the same in every run.
struct CallSite {
    const char* file;
    unsigned line;
    constexpr CallSite(const char* f = __builtin_FILE(), unsigned l = __builtin_LINE())  // NOLINT
        : file(f), line(l) {}
};

}  // namespace mendrix
