// The window: 640x480 colour numbers through the palette, scaled by whole numbers with
// nearest-neighbour sampling, letterboxed in black, in a resizable window or desktop full
// screen. The last frame is kept, so the window can be drawn again whenever the system
// asks (exposure, resizing, restoring) without the console presenting again.
//
// A GPU renderer with vsync is preferred. Where OpenGL would run on the CPU, SDL's software
// renderer draws instead; it keeps the window's pixels between frames, so a frame that
// changed only in part (a palette fade of a few glyphs) redraws only that part.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "console/screen.h"
#include "console/types.h"

namespace mendrix {

// The window's scale at opening: the largest whole number by which 640x480, with the
// window's borders, fits the usable desktop area; 1 at least.
int windowScaleFor(int usableWidth, int usableHeight, int borderWidth = 0, int borderHeight = 0);

// The smallest rectangle holding every pixel in which the two frames (640x480) differ;
// empty (w = 0) when they are the same.
SDL_Rect changedArea(std::span<const std::uint32_t> before, std::span<const std::uint32_t> after);

// Where the picture goes in a drawable area of the given size (pixels): the largest
// whole-number scale that fits, centred, black around it. An area smaller than 640x480
// gets the picture shrunk to fit, its shape kept.
SDL_Rect pictureRect(int drawableWidth, int drawableHeight);

class SdlVideo {
public:
    SdlVideo() = default;
    ~SdlVideo();
    SdlVideo(const SdlVideo&) = delete;
    SdlVideo& operator=(const SdlVideo&) = delete;

    // Opens the window titled `title`. On failure returns false with SDL's reason in `why`.
    bool open(const char* title, std::string& why);
    void close();
    bool isOpen() const { return window_ != nullptr; }
    std::uint32_t windowId() const;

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
    // SDL's name of the renderer in use.
    std::string rendererName() const;

private:
    SDL_Renderer* createRenderer();
    bool createTexture();
    void upload(const SDL_Rect& area);
    // Draws the whole picture, or only `changed` where the window kept the rest.
    void draw(const SDL_Rect* changed = nullptr);

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    std::vector<std::uint32_t> frame_;  // shown
    std::vector<std::uint32_t> next_;   // being made
    bool haveFrame_ = false;
    bool redraw_ = false;
    bool keepsPixels_ = false;             // the renderer leaves the window's pixels between frames
    bool wholeDrawn_ = false;              // the window holds the whole picture as last drawn
    std::pair<int, int> drawnSize_{0, 0};  // the drawable's size then
};

}  // namespace mendrix
