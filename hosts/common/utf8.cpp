/*
 * Decodes UTF-8 in one pass, dropping malformed sequences without a replacement character, and
 * tells how many bytes a character takes when encoded.
 */
#include "hosts/common/utf8.h"

#include <array>
#include <cstddef>

namespace mendrix {

std::u32string decodeUtf8(std::string_view text) {
    std::u32string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t extra = 0;
        char32_t ch = 0;
        if (lead < 0x80) {
            ch = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1;
            ch = lead & 0x1FU;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2;
            ch = lead & 0x0FU;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3;
            ch = lead & 0x07U;
        } else {
            ++i;  // a stray continuation byte or an invalid lead
            continue;
        }
        ++i;
        bool whole = true;
        for (std::size_t k = 0; k < extra; ++k) {
            // Past the end a 0 stands in, which fails the continuation test. A byte that fails it
            // is not consumed, so it is read next as a lead: C3 41 drops C3 and still gives "A".
            const auto next = i < text.size() ? static_cast<unsigned char>(text[i]) : 0U;
            if ((next & 0xC0U) != 0x80U) {
                whole = false;
                break;
            }
            ch = (ch << 6U) | (next & 0x3FU);
            ++i;
        }
        // The smallest value that needs each count of extra bytes. C0 80 decodes to 0, below 0x80,
        // and is dropped as overlong.
        constexpr std::array<char32_t, 4> kShortest = {0, 0x80, 0x800, 0x10000};
        if (whole && ch >= kShortest[extra] && ch <= 0x10FFFF && (ch < 0xD800 || ch > 0xDFFF)) {
            out.push_back(ch);
        }
    }
    return out;
}

std::size_t utf8Length(char32_t ch) {
    if (ch < 0x80) {
        return 1;
    }
    if (ch < 0x800) {
        return 2;
    }
    return ch < 0x10000 ? 3 : 4;
}

}  // namespace mendrix
