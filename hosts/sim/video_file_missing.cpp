// The video where the build has no FFmpeg: the Windows build, as FFmpeg's libraries are not
// cross-built for it (Debian packages them for Linux only, and building them and their
// codecs with mingw-w64 would outweigh the rest of the Windows build).
#include "hosts/sim/video_encoder.h"
#include "hosts/sim/video_file.h"

namespace mendrix {

const std::string_view kVideoMissing = "FFmpeg, which writes the videos, is not cross-built for Windows";

VideoFile::VideoFile(std::unique_ptr<VideoEncoder> encoder) : encoder_(std::move(encoder)) {}
VideoFile::VideoFile(VideoFile&&) noexcept = default;
VideoFile& VideoFile::operator=(VideoFile&&) noexcept = default;
VideoFile::~VideoFile() = default;

Outcome<VideoFile> VideoFile::open(OutputFile /*out*/, VideoKind /*kind*/, int /*sampleRate*/) {
    return Failure{std::string(kVideoMissing)};
}

void VideoFile::addFrame(std::int64_t /*at*/, const Screen& /*screen*/, const Palette& /*palette*/) {}
void VideoFile::addSound(std::span<const std::int16_t> /*samples*/) {}
Outcome<void> VideoFile::close(std::int64_t /*end*/) {
    return {};
}

}  // namespace mendrix
