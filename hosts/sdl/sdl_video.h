// The window: 640x480 colour numbers through the palette, scaled as the chosen Scaling
// says (scaling.h), black around the picture, in a resizable window (640x480 at least)
// or desktop full screen. The last frame is kept, so the window can be drawn again
// whenever the system asks (exposure, resizing, restoring) without the console
// presenting again.
//
// Where the machine has a GPU (a render node), SDL's accelerated renderer with vsync
// draws. Without one, OpenGL would run on the CPU: nothing of it is loaded, and the
// frame is scaled by the CPU into the window's own surface, of which only the part that
// changed is sent to the display (a palette fade step redraws a few glyphs). The same
// happens when the user names SDL's software renderer.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "console/outcome.h"
#include "console/screen.h"
#include "console/types.h"
#include "hosts/sdl/scaling.h"

namespace mendrix {

// The smallest rectangle holding every pixel that shows differently between two screens of
// colour numbers (640x480): its colour number differs, or it has a colour number whose bit
// is set in `recolored` (entries whose colour changed). Empty (w = 0) when none does.
// `rowColors`, when given, holds the set of colour numbers in each row of `before` (bit i
// for colour i) and is brought up to date for `after`; so only rows that changed are read
// whole when only the palette changed.
SDL_Rect changedArea(std::span<const std::uint8_t> before, std::span<const std::uint8_t> after,
                     std::uint16_t recolored = 0, std::span<std::uint16_t> rowColors = {});

// The set of colour numbers in a row of pixels: bit i for colour i.
std::uint16_t colorsOfRow(std::span<const std::uint8_t> row);

// Whether the system offers a GPU for drawing (a DRM render node).
bool haveGpuRenderNode();

class SdlVideo {
public:
    explicit SdlVideo(Scaling scaling = Scaling::Sharp) : scaling_(scaling) {}
    ~SdlVideo();
    SdlVideo(const SdlVideo&) = delete;
    SdlVideo& operator=(const SdlVideo&) = delete;

    // Opens the window titled `title`; a failure gives SDL's reason.
    Outcome<void> open(const char* title);
    void close();
    bool isOpen() const { return window_ != nullptr; }
    std::uint32_t windowId() const;
    SDL_Window* window() const { return window_; }
    Scaling scaling() const { return scaling_; }

    // Shows the screen through the palette now, unless the window is minimised or hidden
    // (the frame is kept for when it comes back).
    void present(const Screen& screen, const Palette& palette);

    // Window and renderer events; they may ask for the kept frame to be drawn again.
    void handleEvent(const SDL_Event& event);
    // Draws the kept frame again if an event asked for it since the last draw.
    void redrawIfNeeded();

    // Desktop full screen and back.
    void toggleFullScreen();
    bool fullScreen() const;

    // The picture's place in the window, in drawable pixels (for tests and tools).
    SDL_Rect currentPictureRect() const;
    // SDL's name of the renderer in use, or "surface" for the CPU's own drawing.
    std::string rendererName() const;
    // How the next opening tells whether a GPU is there to draw with (haveGpuRenderNode),
    // for tests that set up either machine.
    void setGpuProbe(bool (*probe)()) { gpuProbe_ = probe; }

private:
    bool useRenderer() const;
    SDL_Renderer* createRenderer();
    bool createTexture();
    void upload(const SDL_Rect& area);
    std::pair<int, int> drawableSize() const;
    // Draws the whole picture, or only `changed` where the window keeps the rest.
    void draw(const SDL_Rect* changed = nullptr);
    void drawWithRenderer();
    void drawOnSurface(const SDL_Rect* changed);
    // Once the window manager has told the frame: brings the window with its frame within
    // the usable area if the first place left too little room for it.
    void fitFrameOnce();

    Scaling scaling_;
    bool (*gpuProbe_)() = &haveGpuRenderNode;
    SDL_Window* window_ = nullptr;
    SDL_Rect usable_{0, 0, kScreenWidth, kScreenHeight};  // the desktop's usable area at opening
    bool frameChecked_ = false;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;   // the frame, 640x480
    SDL_Texture* enlarged_ = nullptr;  // the frame at the whole scale, for the renderer's sharp scaling
    int enlargedScale_ = 0;
    SharpScaler scaler_;                 // the CPU's scaling, for the surface
    std::vector<std::uint32_t> scaled_;  // the scaled picture, for a window of another pixel format
    std::vector<std::uint32_t> frame_;   // shown, in ARGB
    std::array<std::uint8_t, static_cast<std::size_t>(kScreenWidth) * kScreenHeight> shownScreen_{};
    std::array<std::uint32_t, 16> shownArgb_{};             // the palette shown
    std::array<std::uint16_t, kScreenHeight> rowColors_{};  // the colours in each row shown
    bool haveFrame_ = false;
    bool redraw_ = false;
    bool wholeDrawn_ = false;              // the window holds the whole picture as last drawn
    std::pair<int, int> drawnSize_{0, 0};  // the drawable's size then
};

}  // namespace mendrix
