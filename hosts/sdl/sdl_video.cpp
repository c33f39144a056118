#include "hosts/sdl/sdl_video.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>

#include "hosts/common/frame_pixels.h"
#include "hosts/sdl/window_end_guard.h"
#include "hosts/sdl/window_icon.h"
#include "hosts/sdl/window_place.h"

namespace mendrix {
namespace {

constexpr int kPitch = kScreenWidth * static_cast<int>(sizeof(std::uint32_t));

SDL_Rect toSdl(const PixelRect& r) {
    return {r.x, r.y, r.width, r.height};
}

// Whether the renderer is OpenGL on a software rasteriser.
bool glOnTheCpu(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) != 0 || std::string_view(info.name).substr(0, 6) != "opengl") {
        return false;
    }
    using GetString = const unsigned char* (*)(unsigned);
    constexpr unsigned kGlRenderer = 0x1F01;
    const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const auto* name = getString != nullptr ? reinterpret_cast<const char*>(getString(kGlRenderer)) : nullptr;
    if (name == nullptr) {
        return false;
    }
    const std::string_view text(name);
    for (std::string_view cpu : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"}) {
        if (text.find(cpu) != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool haveGpuRenderNode() {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
        if (entry.path().filename().string().starts_with("renderD")) {
            return true;
        }
    }
    return false;
}

SdlVideo::~SdlVideo() {
    close();
}

namespace {

// The displays the environment named, which none answered, for the user told that no
// window could be had (after the reason, from "; "); nothing on Windows, which has one.
std::string displaysTried() {
#if defined(_WIN32)
    return {};
#else
    std::string named;
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        if (const char* value = SDL_getenv(variable); value != nullptr) {
            named += (named.empty() ? "" : " or ") + std::string(variable) + "=" + value;
        }
    }
    return named.empty() ? "; neither DISPLAY nor WAYLAND_DISPLAY is set"
                         : "; no display answered at " + named;
#endif
}

}  // namespace

Outcome<void> SdlVideo::open(const char* title) {
    if (window_ != nullptr) {
        return {};
    }
    // Without a runtime folder no Wayland compositor can be reached, and the attempt only
    // prints a library's complaint ahead of the program's own words: try the others.
    // (Windows has one driver of its own and no such folder.)
#if !defined(_WIN32)
    if (SDL_getenv("SDL_VIDEODRIVER") == nullptr && SDL_getenv("XDG_RUNTIME_DIR") == nullptr) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,kmsdrm,offscreen,dummy");
    }
#endif
    setWindowEndErrorHandler();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        return Failure{SDL_GetError() + displaysTried()};
    }
    // SDL falls back on drivers that show nothing to anyone when there is no display;
    // they are for tests, so only taken when asked for by name.
    const std::string_view driver = SDL_GetCurrentVideoDriver();
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if ((driver == "offscreen" || driver == "dummy") && (asked == nullptr || driver != asked)) {
        const std::string why = "SDL found only its " + std::string(driver) + " driver" + displaysTried();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return Failure{why};
    }
    usable_ = {0, 0, kScreenWidth, kScreenHeight};
    if (SDL_GetDisplayUsableBounds(0, &usable_) != 0) {
        usable_ = {0, 0, kScreenWidth, kScreenHeight};
    }
    const SDL_Rect place = firstWindowPlace(scaling_, usable_);
    window_ = SDL_CreateWindow(title, place.x, place.y, place.w, place.h,
                               SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (window_ == nullptr) {
        Failure failure{SDL_GetError()};
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return failure;
    }
    SDL_SetWindowMinimumSize(window_, kMinimumWindowWidth, kMinimumWindowHeight);
    setWindowIcon(window_);
    frameChecked_ = false;
    if (useRenderer()) {
        renderer_ = createRenderer();
        if (renderer_ == nullptr || !createTexture()) {
            Failure failure{SDL_GetError()};
            close();
            return failure;
        }
    } else {
        // The window's own surface, written by the CPU and sent to the display as it is:
        // no renderer and no OpenGL behind it.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        if (SDL_GetWindowSurface(window_) == nullptr) {
            Failure failure{SDL_GetError()};
            close();
            return failure;
        }
    }
    frame_.assign(static_cast<std::size_t>(kScreenWidth) * kScreenHeight, 0xFF000000U);
    haveFrame_ = false;
    // Nothing drawn yet: the show's first frame follows at once, and a black one before it
    // would cost a whole frame's trip to the display on the way to the title. A window
    // shown before then (exposed) is drawn black.
    return {};
}

bool SdlVideo::useRenderer() const {
    const char* named = SDL_getenv("SDL_RENDER_DRIVER");
    if (named != nullptr && *named != '\0') {
        return std::string_view(named) != "software";
    }
    return gpuProbe_();
}

SDL_Renderer* SdlVideo::createRenderer() {
    SDL_Renderer* renderer =
        SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    // OpenGL drawn by the CPU (a GPU without a driver for it) costs far more per frame
    // than SDL's own software renderer, unless the user chose a renderer.
    if (renderer != nullptr && SDL_getenv("SDL_RENDER_DRIVER") == nullptr && glOnTheCpu(renderer)) {
        SDL_DestroyRenderer(renderer);
        renderer = nullptr;
    }
    if (renderer == nullptr) {
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        renderer = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    }
    return renderer;
}

std::string SdlVideo::rendererName() const {
    SDL_RendererInfo info{};
    if (renderer_ == nullptr) {
        return window_ != nullptr ? "surface" : "none";
    }
    if (SDL_GetRendererInfo(renderer_, &info) != 0) {
        return "none";
    }
    return info.name;
}

bool SdlVideo::createTexture() {
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                 kScreenWidth, kScreenHeight);
    if (texture_ == nullptr) {
        return false;
    }
    SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
    return true;
}

void SdlVideo::close() {
    if (window_ == nullptr) {
        return;
    }
    // Until SDL's connections to the display are closed (window_end_guard.h).
    const WindowEndGuard guard(window_);
    for (SDL_Texture** texture : {&enlarged_, &texture_}) {
        if (*texture != nullptr) {
            SDL_DestroyTexture(*texture);
            *texture = nullptr;
        }
    }
    enlargedScale_ = 0;
    if (renderer_ != nullptr) {
        SDL_DestroyRenderer(renderer_);
        renderer_ = nullptr;
    }
    SDL_DestroyWindow(window_);
    window_ = nullptr;
    wholeDrawn_ = false;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

std::uint32_t SdlVideo::windowId() const {
    return window_ ? SDL_GetWindowID(window_) : 0;
}

void SdlVideo::present(const VideoFrame& frame) {
    if (window_ == nullptr) {
        return;
    }
    // Only what shows differently is made again; the first frame is made whole.
    const PixelRect changed = haveFrame_ ? intersected(frame.changed, kWholeScreen) : kWholeScreen;
    haveFrame_ = true;
    if (changed.empty()) {
        return;
    }
    renderFrame(frame.screen, frame.palette, frame_, changed);
    upload(changed);
    draw(&changed);
}

void SdlVideo::upload(const PixelRect& area) {
    if (texture_ != nullptr && haveFrame_) {
        const std::size_t first =
            static_cast<std::size_t>(area.y) * kScreenWidth + static_cast<std::size_t>(area.x);
        const SDL_Rect sent = toSdl(area);
        SDL_UpdateTexture(texture_, &sent, frame_.data() + first, kPitch);
    }
}

std::pair<int, int> SdlVideo::drawableSize() const {
    int w = kScreenWidth;
    int h = kScreenHeight;
    if (renderer_ != nullptr) {
        SDL_GetRendererOutputSize(renderer_, &w, &h);
    } else if (window_ != nullptr) {
        SDL_GetWindowSizeInPixels(window_, &w, &h);
    }
    return {w, h};
}

void SdlVideo::draw(const PixelRect* changed) {
    redraw_ = false;
    if ((SDL_GetWindowFlags(window_) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) != 0) {
        wholeDrawn_ = false;  // drawn whole when it shows again
        return;
    }
    if (renderer_ != nullptr) {
        drawWithRenderer();
    } else {
        drawOnSurface(changed);
    }
}

void SdlVideo::drawWithRenderer() {
    const auto [w, h] = drawableSize();
    const SDL_Rect where = toSdl(pictureRect(w, h, scaling_));
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    if (haveFrame_ && texture_ != nullptr) {
        const int k = wholeScaleOf(where.w, where.h);
        const bool whole = where.w == kScreenWidth * k && where.h == kScreenHeight * k;
        if (!whole && enlargedScale_ != k) {
            if (enlarged_ != nullptr) {
                SDL_DestroyTexture(enlarged_);
            }
            enlarged_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                          kScreenWidth * k, kScreenHeight * k);
            enlargedScale_ = enlarged_ != nullptr ? k : 0;
            if (enlarged_ != nullptr) {
                SDL_SetTextureScaleMode(enlarged_, SDL_ScaleModeLinear);
            }
        }
        if (!whole && enlarged_ != nullptr && SDL_SetRenderTarget(renderer_, enlarged_) == 0) {
            // Whole pixels first, then the last fraction smoothed.
            SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
            SDL_SetRenderTarget(renderer_, nullptr);
            SDL_RenderCopy(renderer_, enlarged_, nullptr, &where);
        } else {
            SDL_RenderCopy(renderer_, texture_, nullptr, &where);
        }
    }
    SDL_RenderPresent(renderer_);
    wholeDrawn_ = true;
    drawnSize_ = {w, h};
}

void SdlVideo::drawOnSurface(const PixelRect* changed) {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (surface == nullptr) {
        return;
    }
    const std::pair size(surface->w, surface->h);
    const PixelRect where = pictureRect(surface->w, surface->h, scaling_);
    // A window of 32-bit pixels in the frame's own layout (X11's usual) takes the scaled
    // picture straight in; any other goes through a copy that SDL converts.
    const Uint32 format = surface->format->format;
    const bool direct = format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888;
    if (scaler_.width() != where.width || scaler_.height() != where.height) {
        scaler_.resize(where.width, where.height);
        wholeDrawn_ = false;
    }
    const auto pictureSize = static_cast<std::size_t>(where.width) * static_cast<std::size_t>(where.height);
    if (!direct && scaled_.size() != pictureSize) {
        scaled_.assign(pictureSize, 0xFF000000U);
        wholeDrawn_ = false;
    }
    const bool inPart = changed != nullptr && wholeDrawn_ && size == drawnSize_;
    const PixelRect area = inPart ? scaler_.outputArea(*changed) : PixelRect{0, 0, where.width, where.height};
    const SDL_Rect shown{where.x + area.x, where.y + area.y, area.width, area.height};
    if (!inPart) {
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    }
    if (haveFrame_ && direct) {
        if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) {
            return;
        }
        const int pitch = surface->pitch / 4;
        auto* origin = static_cast<std::uint32_t*>(surface->pixels) +
                       static_cast<std::ptrdiff_t>(where.y) * pitch + where.x;
        scaler_.scale(frame_, area, origin, pitch);
        if (SDL_MUSTLOCK(surface)) {
            SDL_UnlockSurface(surface);
        }
    } else if (haveFrame_) {
        scaler_.scale(frame_, area, scaled_.data(), where.width);
        SDL_Surface* picture = SDL_CreateRGBSurfaceWithFormatFrom(
            scaled_.data(), where.width, where.height, 32, where.width * 4, SDL_PIXELFORMAT_ARGB8888);
        if (picture == nullptr) {
            return;
        }
        SDL_SetSurfaceBlendMode(picture, SDL_BLENDMODE_NONE);
        SDL_Rect to = shown;
        SDL_Rect from = toSdl(area);
        SDL_BlitSurface(picture, &from, surface, &to);
        SDL_FreeSurface(picture);
    }
    if (inPart) {
        SDL_UpdateWindowSurfaceRects(window_, &shown, 1);
    } else {
        SDL_UpdateWindowSurface(window_);
    }
    wholeDrawn_ = true;
    drawnSize_ = size;
}

SDL_Rect SdlVideo::currentPictureRect() const {
    const auto [w, h] = drawableSize();
    return toSdl(pictureRect(w, h, scaling_));
}

void SdlVideo::handleEvent(const SDL_Event& event) {
    if (window_ == nullptr) {
        return;
    }
    switch (event.type) {
        case SDL_WINDOWEVENT:
            if (event.window.windowID != windowId()) {
                return;
            }
            switch (event.window.event) {
                case SDL_WINDOWEVENT_SHOWN:
                case SDL_WINDOWEVENT_EXPOSED:
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_MAXIMIZED: redraw_ = true; break;
                default: break;
            }
            fitFrameOnce();
            break;
        case SDL_RENDER_TARGETS_RESET: redraw_ = true; break;
        case SDL_RENDER_DEVICE_RESET:
            // Textures are gone with the device: make the texture again from the kept frame.
            for (SDL_Texture** texture : {&enlarged_, &texture_}) {
                if (*texture != nullptr) {
                    SDL_DestroyTexture(*texture);
                    *texture = nullptr;
                }
            }
            enlargedScale_ = 0;
            if (renderer_ != nullptr && createTexture()) {
                upload(kWholeScreen);
            }
            redraw_ = true;
            break;
        default: break;
    }
}

void SdlVideo::fitFrameOnce() {
    if (frameChecked_ || fullScreen()) {
        return;
    }
    WindowFrame frame;
    if (SDL_GetWindowBordersSize(window_, &frame.top, &frame.left, &frame.bottom, &frame.right) != 0) {
        frameChecked_ = true;  // this system does not tell
        return;
    }
    if (!frame.known()) {
        return;  // not told yet: the window manager sets it once it has framed the window
    }
    frameChecked_ = true;
    SDL_Rect window{};
    SDL_GetWindowPosition(window_, &window.x, &window.y);
    SDL_GetWindowSize(window_, &window.w, &window.h);
    if (const auto place = placeWithinFrame(scaling_, usable_, window, frame)) {
        SDL_SetWindowSize(window_, place->w, place->h);
        SDL_SetWindowPosition(window_, place->x, place->y);
        redraw_ = true;
    }
}

void SdlVideo::redrawIfNeeded() {
    if (redraw_) {
        draw();
    }
}

void SdlVideo::toggleFullScreen() {
    if (window_ == nullptr) {
        return;
    }
    const bool toFull = !fullScreen();
    if (SDL_SetWindowFullscreen(window_, toFull ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0) {
        SDL_ShowCursor(toFull ? SDL_DISABLE : SDL_ENABLE);
    }
    redraw_ = true;
}

bool SdlVideo::fullScreen() const {
    return window_ != nullptr &&
           (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
}

}  // namespace mendrix
