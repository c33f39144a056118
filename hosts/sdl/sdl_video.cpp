#include "hosts/sdl/sdl_video.h"

#include <algorithm>
#include <ranges>
#include <string_view>

#include "console/palette.h"

namespace mendrix {
namespace {

constexpr int kPitch = kScreenWidth * static_cast<int>(sizeof(std::uint32_t));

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

int windowScaleFor(int usableWidth, int usableHeight, int borderWidth, int borderHeight) {
    const int byWidth = (usableWidth - borderWidth) / kScreenWidth;
    const int byHeight = (usableHeight - borderHeight) / kScreenHeight;
    return std::max(1, std::min(byWidth, byHeight));
}

SDL_Rect changedArea(std::span<const std::uint32_t> before, std::span<const std::uint32_t> after) {
    const auto row = [](std::span<const std::uint32_t> frame, int y) {
        return frame.subspan(static_cast<std::size_t>(y) * kScreenWidth, kScreenWidth);
    };
    int top = 0;
    while (top < kScreenHeight && std::ranges::equal(row(before, top), row(after, top))) {
        ++top;
    }
    if (top == kScreenHeight) {
        return {0, 0, 0, 0};
    }
    int bottom = kScreenHeight - 1;
    while (std::ranges::equal(row(before, bottom), row(after, bottom))) {
        --bottom;
    }
    int left = kScreenWidth;
    int right = -1;
    for (int y = top; y <= bottom; ++y) {
        const auto a = row(before, y);
        const auto b = row(after, y);
        int x = 0;
        while (x < left && a[static_cast<std::size_t>(x)] == b[static_cast<std::size_t>(x)]) {
            ++x;
        }
        left = std::min(left, x);
        x = kScreenWidth - 1;
        while (x > right && a[static_cast<std::size_t>(x)] == b[static_cast<std::size_t>(x)]) {
            --x;
        }
        right = std::max(right, x);
    }
    return {left, top, right - left + 1, bottom - top + 1};
}

SDL_Rect pictureRect(int drawableWidth, int drawableHeight) {
    const int w = std::max(drawableWidth, 1);
    const int h = std::max(drawableHeight, 1);
    const int scale = std::min(w / kScreenWidth, h / kScreenHeight);
    int pictureWidth = 0;
    int pictureHeight = 0;
    if (scale >= 1) {
        pictureWidth = kScreenWidth * scale;
        pictureHeight = kScreenHeight * scale;
    } else if (w * kScreenHeight <= h * kScreenWidth) {
        pictureWidth = w;
        pictureHeight = std::max(1, w * kScreenHeight / kScreenWidth);
    } else {
        pictureHeight = h;
        pictureWidth = std::max(1, h * kScreenWidth / kScreenHeight);
    }
    return {(w - pictureWidth) / 2, (h - pictureHeight) / 2, pictureWidth, pictureHeight};
}

SdlVideo::~SdlVideo() {
    close();
}

bool SdlVideo::open(const char* title, std::string& why) {
    if (window_ != nullptr) {
        return true;
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        why = SDL_GetError();
        return false;
    }
    // SDL falls back on drivers that show nothing to anyone when there is no display;
    // they are for tests, so only taken when asked for by name.
    const std::string_view driver = SDL_GetCurrentVideoDriver();
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if ((driver == "offscreen" || driver == "dummy") && (asked == nullptr || driver != asked)) {
        why = "no display to show a window on (SDL found only its " + std::string(driver) + " driver)";
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    SDL_Rect usable{0, 0, kScreenWidth, kScreenHeight};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) {
        usable = {0, 0, kScreenWidth, kScreenHeight};
    }
    int scale = windowScaleFor(usable.w, usable.h);
    window_ = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kScreenWidth * scale,
                               kScreenHeight * scale, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (window_ == nullptr) {
        why = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    // With the window manager's borders known, the window may have to be a size smaller.
    int top = 0;
    int left = 0;
    int bottom = 0;
    int right = 0;
    if (SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right) == 0) {
        const int fitting = windowScaleFor(usable.w, usable.h, left + right, top + bottom);
        if (fitting < scale) {
            scale = fitting;
            SDL_SetWindowSize(window_, kScreenWidth * scale, kScreenHeight * scale);
            SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
        }
    }
    renderer_ = createRenderer();
    if (renderer_ == nullptr || !createTexture()) {
        why = SDL_GetError();
        close();
        return false;
    }
    SDL_RendererInfo info{};
    keepsPixels_ = SDL_GetRendererInfo(renderer_, &info) == 0 && std::string_view(info.name) == "software";
    frame_.assign(static_cast<std::size_t>(kScreenWidth) * kScreenHeight, 0xFF000000U);
    next_ = frame_;
    haveFrame_ = false;
    draw();
    return true;
}

SDL_Renderer* SdlVideo::createRenderer() {
    SDL_Renderer* renderer =
        SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    // OpenGL drawn by the CPU (a virtual display, a machine without a GPU driver) costs far
    // more per frame than SDL's own software renderer writing straight to the window,
    // unless the user chose a renderer.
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
    if (renderer_ == nullptr || SDL_GetRendererInfo(renderer_, &info) != 0) {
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
    if (texture_ != nullptr) {
        SDL_DestroyTexture(texture_);
        texture_ = nullptr;
    }
    if (renderer_ != nullptr) {
        SDL_DestroyRenderer(renderer_);
        renderer_ = nullptr;
    }
    SDL_DestroyWindow(window_);
    window_ = nullptr;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

std::uint32_t SdlVideo::windowId() const {
    return window_ ? SDL_GetWindowID(window_) : 0;
}

void SdlVideo::present(const Screen& screen, const Palette& palette) {
    if (window_ == nullptr) {
        return;
    }
    renderFrame(screen, palette, next_);
    SDL_Rect changed = changedArea(frame_, next_);
    if (!haveFrame_) {
        changed = {0, 0, kScreenWidth, kScreenHeight};
    }
    frame_.swap(next_);
    haveFrame_ = true;
    if (changed.w == 0) {
        return;  // nothing to see: the same colours again
    }
    upload(changed);
    draw(&changed);
}

void SdlVideo::upload(const SDL_Rect& area) {
    if (texture_ != nullptr && haveFrame_) {
        const std::size_t first =
            static_cast<std::size_t>(area.y) * kScreenWidth + static_cast<std::size_t>(area.x);
        SDL_UpdateTexture(texture_, &area, frame_.data() + first, kPitch);
    }
}

void SdlVideo::draw(const SDL_Rect* changed) {
    redraw_ = false;
    if (renderer_ == nullptr ||
        (SDL_GetWindowFlags(window_) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) != 0) {
        wholeDrawn_ = false;  // drawn whole when it shows again
        return;
    }
    int w = 0;
    int h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    const SDL_Rect where = pictureRect(w, h);
    const int scale = where.w / kScreenWidth;
    const bool wholeScale = scale >= 1 && where.w == kScreenWidth * scale && where.h == kScreenHeight * scale;
    if (changed != nullptr && keepsPixels_ && wholeDrawn_ && wholeScale && std::pair(w, h) == drawnSize_) {
        const SDL_Rect to{where.x + changed->x * scale, where.y + changed->y * scale, changed->w * scale,
                          changed->h * scale};
        SDL_RenderCopy(renderer_, texture_, changed, &to);
        SDL_RenderPresent(renderer_);
        return;
    }
    if (!haveFrame_ || where.x > 0 || where.y > 0 || where.w < w || where.h < h) {
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
    }
    if (haveFrame_ && texture_ != nullptr) {
        SDL_RenderCopy(renderer_, texture_, nullptr, &where);
    }
    SDL_RenderPresent(renderer_);
    wholeDrawn_ = true;
    drawnSize_ = {w, h};
}

SDL_Rect SdlVideo::currentPictureRect() const {
    int w = kScreenWidth;
    int h = kScreenHeight;
    if (renderer_ != nullptr) {
        SDL_GetRendererOutputSize(renderer_, &w, &h);
    }
    return pictureRect(w, h);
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
            break;
        case SDL_RENDER_TARGETS_RESET: redraw_ = true; break;
        case SDL_RENDER_DEVICE_RESET:
            // Textures are gone with the device: make the texture again from the kept frame.
            if (texture_ != nullptr) {
                SDL_DestroyTexture(texture_);
                texture_ = nullptr;
            }
            if (createTexture()) {
                upload({0, 0, kScreenWidth, kScreenHeight});
            }
            redraw_ = true;
            break;
        default: break;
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
