// The window: the console's frames, 640x480 colour numbers through the palette, scaled as
// the chosen Scaling says (hosts/common/scaling.h), black around the picture, in a
// resizable window (640x480 at least) or desktop full screen. The last frame is kept in
// pixels, brought up to date only where a frame changed, so the window can be drawn again
// whenever the system asks (exposure, resizing, restoring) without the console presenting
// again.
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

#include "console/frame.h"
#include "console/outcome.h"
#include "console/types.h"
#include "hosts/common/scaling.h"

namespace mendrix {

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

    // Shows the frame now, unless the window is minimised or hidden (it is kept for when
    // the window comes back); only its changed part is converted, sent and drawn again.
    void present(const VideoFrame& frame);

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
    void upload(const PixelRect& area);
    std::pair<int, int> drawableSize() const;
    // Draws the whole picture, or only `changed` where the window keeps the rest.
    void draw(const PixelRect* changed = nullptr);
    void drawWithRenderer();
    void drawOnSurface(const PixelRect* changed);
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
    bool haveFrame_ = false;
    bool redraw_ = false;
    bool wholeDrawn_ = false;              // the window holds the whole picture as last drawn
    std::pair<int, int> drawnSize_{0, 0};  // the drawable's size then
};

}  // namespace mendrix
