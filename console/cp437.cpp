#include "console/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

namespace mendrix {
namespace {

constexpr std::array<char32_t, 256> kToUnicode = {
#include "console/cp437_unicode.inc"
};

// Sorted (character, code) pairs for the reverse look-up, built once.
using ReverseTable = std::array<std::pair<char32_t, std::uint8_t>, 256>;

const ReverseTable& reverseTable() {
    static const ReverseTable table = [] {
        ReverseTable t{};
        for (int code = 0; code < 256; ++code) {
            t[static_cast<std::size_t>(code)] = {kToUnicode[static_cast<std::size_t>(code)],
                                                 static_cast<std::uint8_t>(code)};
        }
        std::sort(t.begin(), t.end());
        return t;
    }();
    return table;
}

}  // namespace

char32_t cp437ToUnicode(std::uint8_t code) {
    return kToUnicode[code];
}

std::optional<std::uint8_t> unicodeToCp437(char32_t ch) {
    if (ch < 32 || ch == 127) {
        return std::nullopt;
    }
    if (ch < 127) {
        return static_cast<std::uint8_t>(ch);
    }
    if (ch == 0xA0) {
        return 255;  // no-break space
    }
    const auto& table = reverseTable();
    auto it = std::lower_bound(table.begin(), table.end(), std::pair<char32_t, std::uint8_t>{ch, 0});
    if (it != table.end() && it->first == ch && it->second >= 128) {
        return it->second;
    }
    // A few look-alikes that layouts type but the table spells otherwise.
    switch (ch) {
        case 0x03B2: return 225;  // Greek beta shares the German sharp s
        case 0x2211: return 228;  // n-ary summation
        case 0x03BC: return 230;  // Greek mu
        case 0x2126: return 234;  // ohm sign
        case 0x2205: return 237;  // empty set
        case 0x220A: return 238;  // small element of
        default: return std::nullopt;
    }
}

}  // namespace mendrix
