// Where the show puts its two pictures, which files they come from, and the palette
// entry its text is printed in beside each. The picture tool checks pictures against these.
#pragma once

#include <array>
#include <string_view>

namespace mendrix {

struct PicturePlace {
    std::string_view role;      // "title" or "farewell"
    std::string_view fileName;  // looked up without regard to letter case
    int x;                      // the top-left corner of the picture on the screen
    int y;
    int textColor;  // the title line, or the credits, shown in this entry on entry 0
};

inline constexpr PicturePlace kTitlePlace{"title", "Mendrix.bsv", 160, 100, 13};
inline constexpr PicturePlace kFarewellPlace{"farewell", "quackbye.bsv", 235, 100, 4};
inline constexpr std::array<PicturePlace, 2> kPicturePlaces{kTitlePlace, kFarewellPlace};

}  // namespace mendrix
