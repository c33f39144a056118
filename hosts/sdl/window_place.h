// Where the window opens on the desktop, and where it goes once its frame is known.
//
// The window manager's frame (title bar and borders) is known only after the window is
// shown, so the first place leaves room for one: the window takes at most 90 % of the
// usable area each way, centred across and a quarter of the spare height down, so that
// a frame of up to three quarters of the spare height (58 pixels on a 768-pixel desktop)
// fits below its top edge. A frame found larger than that moves and shrinks the window
// once, so that it still lies within the usable area.
#pragma once

#include <SDL.h>

#include <optional>
#include <utility>

#include "console/types.h"
#include "hosts/common/scaling_mode.h"

namespace mendrix {

inline constexpr int kFirstWindowPercent = 90;

// The window may not be made smaller than the screen it shows.
inline constexpr int kMinimumWindowWidth = kScreenWidth;
inline constexpr int kMinimumWindowHeight = kScreenHeight;

// The window's scale at opening in whole numbers: the largest by which 640x480, with the
// window's borders, fits the usable desktop area; 1 at least.
int windowScaleFor(int usableWidth, int usableHeight, int borderWidth = 0, int borderHeight = 0);

// The window's inner size at opening: with Integer the whole scale above; with Sharp the
// largest 4:3 size that fits the usable area with the borders; 640x480 at least.
std::pair<int, int> windowSizeFor(Scaling scaling, int usableWidth, int usableHeight, int borderWidth = 0,
                                  int borderHeight = 0);

// The frame around the window's inner area, in desktop pixels.
struct WindowFrame {
    int top = 0;
    int left = 0;
    int bottom = 0;
    int right = 0;
    bool known() const { return top != 0 || left != 0 || bottom != 0 || right != 0; }
};

// The window's first place within the usable desktop area: position and inner size.
SDL_Rect firstWindowPlace(Scaling scaling, const SDL_Rect& usable);

// Where the window (inner area at `window`) must go so that it lies with its `frame`
// within `usable`: the largest size the scaling allows there, centred; nothing when it
// lies within already.
std::optional<SDL_Rect> placeWithinFrame(Scaling scaling, const SDL_Rect& usable, const SDL_Rect& window,
                                         const WindowFrame& frame);

}  // namespace mendrix
