// Code page 437 and Unicode: the table the font was built from, both ways.
#pragma once

#include <cstdint>
#include <optional>

namespace mendrix {

char32_t cp437ToUnicode(std::uint8_t code);

// The code page 437 code of a Unicode character, if it has one. Control characters
// below 32 and 127 are not taken for the graphic shapes those codes also carry.
std::optional<std::uint8_t> unicodeToCp437(char32_t ch);

}  // namespace mendrix
