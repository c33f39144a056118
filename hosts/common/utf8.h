// Text that hosts hand over as UTF-8 (typed characters, a browser's key values), decoded
// the same way on every host.
#pragma once

#include <string>
#include <string_view>

namespace mendrix {

// The whole characters in `text`. A sequence that is cut short, overlong, a surrogate or
// beyond U+10FFFF is skipped, as is a stray continuation byte.
std::u32string decodeUtf8(std::string_view text);

// The number of bytes that `ch` takes in UTF-8.
std::size_t utf8Length(char32_t ch);

}  // namespace mendrix
