// The video as the program sees it: its encoder comes from the video module, loaded the
// first time a video is opened, so that a run without one loads none of FFmpeg.
#include "hosts/sim/video_file.h"

#include <dlfcn.h>

#include <string>
#include <vector>

#include "hosts/sim/media_files.h"
#include "hosts/sim/video_encoder.h"

#ifndef MENDRIX_VIDEO_MODULE_DIR
#define MENDRIX_VIDEO_MODULE_DIR "/usr/local/lib/mendrix"
#endif
#ifndef MENDRIX_VIDEO_MODULE_FROM_BIN
#define MENDRIX_VIDEO_MODULE_FROM_BIN "../lib/mendrix"
#endif

namespace mendrix {

const std::string_view kVideoMissing;

namespace {

// Where the module is looked for: beside the program (its build tree), in the folder it
// was installed to, and in that folder of the prefix the program is under, wherever that
// was moved.
std::vector<std::filesystem::path> moduleCandidates() {
    std::vector<std::filesystem::path> candidates;
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec && exe.has_parent_path()) {
        candidates.push_back(exe.parent_path() / kVideoModuleName);
    }
    candidates.push_back(std::filesystem::path(MENDRIX_VIDEO_MODULE_DIR) / kVideoModuleName);
    if (!ec && exe.has_parent_path()) {
        candidates.push_back(
            (exe.parent_path() / MENDRIX_VIDEO_MODULE_FROM_BIN / kVideoModuleName).lexically_normal());
    }
    return candidates;
}

struct VideoModule {
    OpenVideo open = nullptr;
};

// The module's entry point, loaded once and kept for the program's life (its encoders'
// code is in it); or why it could not be had.
const Outcome<VideoModule>& videoModule() {
    static const Outcome<VideoModule> loaded = []() -> Outcome<VideoModule> {
        std::string tried;
        for (const std::filesystem::path& candidate : moduleCandidates()) {
            std::error_code ec;
            if (!std::filesystem::exists(candidate, ec)) {
                tried += (tried.empty() ? "" : ", ") + candidate.string();
                continue;
            }
            void* module = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (module == nullptr) {
                const char* why = dlerror();
                return Failure{"cannot load " + candidate.string() + ": " + (why != nullptr ? why : "?")};
            }
            void* entry = dlsym(module, kOpenVideoSymbol);
            if (entry == nullptr) {
                return Failure{candidate.string() + " has no " + kOpenVideoSymbol};
            }
            return VideoModule{reinterpret_cast<OpenVideo>(entry)};
        }
        return Failure{"the video module " + std::string(kVideoModuleName) +
                       " is not installed (looked for " + tried + ")"};
    }();
    return loaded;
}

}  // namespace

VideoFile::VideoFile(std::unique_ptr<VideoEncoder> encoder) : encoder_(std::move(encoder)) {}
VideoFile::VideoFile(VideoFile&&) noexcept = default;
VideoFile& VideoFile::operator=(VideoFile&&) noexcept = default;
VideoFile::~VideoFile() = default;

Outcome<VideoFile> VideoFile::open(OutputFile out, VideoKind kind, int sampleRate) {
    const Outcome<VideoModule>& module = videoModule();
    if (!module) {
        return cannotWrite(out.path(), module.error());
    }
    VideoEncoderOutcome encoder = Failure{"the video module made no encoder"};
    module->open(out, kind, sampleRate, encoder);
    if (!encoder) {
        return Failure{encoder.error()};
    }
    return VideoFile(std::move(*encoder));
}

void VideoFile::addFrame(std::int64_t at, const Screen& screen, const Palette& palette) {
    encoder_->addFrame(at, screen, palette);
}

void VideoFile::addSound(std::span<const std::int16_t> samples) {
    encoder_->addSound(samples);
}

Outcome<void> VideoFile::close(std::int64_t end) {
    return encoder_->close(end);
}

}  // namespace mendrix
