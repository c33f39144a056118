#include "hosts/sdl/sdl_video.h"

#include <algorithm>

#include "console/palette.h"

namespace mendrix {
namespace {

constexpr int kPitch = kScreenWidth * static_cast<int>(sizeof(std::uint32_t));

}  // namespace

int windowScaleFor(int usableWidth, int usableHeight, int borderWidth, int borderHeight) {
    const int byWidth = (usableWidth - borderWidth) / kScreenWidth;
    const int byHeight = (usableHeight - borderHeight) / kScreenHeight;
    return std::max(1, std::min(byWidth, byHeight));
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

SdlVideo::~SdlVideo() { close(); }

bool SdlVideo::open(const char* title, std::string& why) {
    if (window_ != nullptr) {
        return true;
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        why = SDL_GetError();
        return false;
    }
    SDL_Rect usable{0, 0, kScreenWidth, kScreenHeight};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) {
        usable = {0, 0, kScreenWidth, kScreenHeight};
    }
    int scale = windowScaleFor(usable.w, usable.h);
    window_ = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               kScreenWidth * scale, kScreenHeight * scale,
                               SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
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
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (renderer_ == nullptr) {
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    }
    if (renderer_ == nullptr || !createTexture()) {
        why = SDL_GetError();
        close();
        return false;
    }
    frame_.assign(static_cast<std::size_t>(kScreenWidth) * kScreenHeight, 0xFF000000U);
    haveFrame_ = false;
    draw();
    return true;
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

std::uint32_t SdlVideo::windowId() const { return window_ ? SDL_GetWindowID(window_) : 0; }

void SdlVideo::present(const Screen& screen, const Palette& palette) {
    if (window_ == nullptr) {
        return;
    }
    renderFrame(screen, palette, frame_);
    haveFrame_ = true;
    upload();
    draw();
}

void SdlVideo::upload() {
    if (texture_ != nullptr && haveFrame_) {
        SDL_UpdateTexture(texture_, nullptr, frame_.data(), kPitch);
    }
}

void SdlVideo::draw() {
    redraw_ = false;
    if (renderer_ == nullptr ||
        (SDL_GetWindowFlags(window_) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) != 0) {
        return;
    }
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    if (haveFrame_ && texture_ != nullptr) {
        const SDL_Rect where = currentPictureRect();
        SDL_RenderCopy(renderer_, texture_, nullptr, &where);
    }
    SDL_RenderPresent(renderer_);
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
                upload();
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
