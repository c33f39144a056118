// The video module: the show's video written with FFmpeg's libraries, loaded by the
// program only when it writes one.
#include "hosts/sim/video_encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "console/time_units.h"
#include "hosts/common/frame_pixels.h"
#include "hosts/common/output_file.h"
#include "hosts/sim/media_files.h"

namespace mendrix {

namespace {

// What each kind is made of: the container, the encoders by FFmpeg's names, the
// pictures' pixel format and the encoders' settings.
struct KindSpec {
    const char* format;
    const char* videoEncoder;
    AVPixelFormat pixels;
    const char* videoOptions;  // "key=value:key=value", as FFmpeg's option strings are
    const char* audioEncoder;
    std::int64_t audioBitRate;  // 0 for a lossless codec
    const char* audioOptions;
};

// The show's frames are few (a present only when something changed) and mostly still, so
// the encoders keep no frames ahead: memory stays small and each packet comes out in the
// order of its frame. One thread each, so that every machine writes the same bytes. The
// lossy kinds take their encoders' fastest settings (x264's ultrafast preset, VP9's
// real-time mode), which still keep the README's show under 1 MB.
const KindSpec& specOf(VideoKind kind) {
    static const KindSpec kMp4{.format = "mp4",
                               .videoEncoder = "libx264",
                               .pixels = AV_PIX_FMT_YUV420P,
                               .videoOptions = "preset=ultrafast:crf=20:bf=0",
                               .audioEncoder = "aac",
                               .audioBitRate = 96000,
                               .audioOptions = "aac_coder=fast"};
    static const KindSpec kWebM{
        .format = "webm",
        .videoEncoder = "libvpx-vp9",
        .pixels = AV_PIX_FMT_YUV420P,
        .videoOptions = "crf=30:b=0:deadline=realtime:cpu-used=8:lag-in-frames=0:row-mt=0",
        .audioEncoder = "libopus",
        .audioBitRate = 64000,
        .audioOptions = ""};
    // FFV1 keeps RGB exactly (a reversible colour transform); bgr0 is the screen's own
    // 0xXXRRGGBB pixels in memory order.
    static const KindSpec kMatroska{.format = "matroska",
                                    .videoEncoder = "ffv1",
                                    .pixels = AV_PIX_FMT_BGR0,
                                    .videoOptions = "level=3:slicecrc=1",
                                    .audioEncoder = "flac",
                                    .audioBitRate = 0,
                                    .audioOptions = ""};
    switch (kind) {
        case VideoKind::Mp4: return kMp4;
        case VideoKind::WebM: return kWebM;
        case VideoKind::Matroska: return kMatroska;
    }
    return kMatroska;
}

constexpr AVRational kMillisecond{1, 1000};
constexpr int kIoBufferSize = 64 * 1024;

std::string errorText(int error) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return text;
}

struct FormatCloser {
    void operator()(AVFormatContext* format) const { avformat_free_context(format); }
};
struct IoCloser {
    void operator()(AVIOContext* io) const {
        av_freep(&io->buffer);
        avio_context_free(&io);
    }
};
struct CodecCloser {
    void operator()(AVCodecContext* codec) const { avcodec_free_context(&codec); }
};
struct FrameCloser {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketCloser {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct ScalerCloser {
    void operator()(SwsContext* scaler) const { sws_freeContext(scaler); }
};
struct ResamplerCloser {
    void operator()(SwrContext* resampler) const { swr_free(&resampler); }
};
struct FifoCloser {
    void operator()(AVAudioFifo* fifo) const { av_audio_fifo_free(fifo); }
};

using CodecPtr = std::unique_ptr<AVCodecContext, CodecCloser>;
using FramePtr = std::unique_ptr<AVFrame, FrameCloser>;
using PacketPtr = std::unique_ptr<AVPacket, PacketCloser>;

// The millisecond from which a frame presented at `nanos` is shown: the first one after
// it. A shot at time T shows what was presented before T, so the video at any whole
// millisecond shows what a shot taken then shows.
std::int64_t millisecondAfter(std::int64_t nanos) {
    constexpr std::int64_t kNanosPerMilli = 1'000'000;
    return nanos / kNanosPerMilli + 1;
}

struct Encoder final : VideoEncoder {
    explicit Encoder(OutputFile file) : out(std::move(file)) {}

    void addFrame(std::int64_t at, const Screen& screen, const Palette& palette) override;
    void addSound(std::span<const std::int16_t> samples) override;
    Outcome<void> close(std::int64_t end) override;

    OutputFile out;
    std::int64_t position = 0;  // where the container writes next
    std::int64_t size = 0;
    std::unique_ptr<AVFormatContext, FormatCloser> format;
    std::unique_ptr<AVIOContext, IoCloser> io;
    PacketPtr packet{av_packet_alloc()};

    CodecPtr video;
    AVStream* videoStream = nullptr;
    std::unique_ptr<SwsContext, ScalerCloser> scaler;
    FramePtr picture{av_frame_alloc()};
    std::vector<std::uint32_t> pixels = std::vector<std::uint32_t>(kFramePixels);
    std::optional<std::int64_t> pendingFrame;  // the millisecond of the frame in `pixels`
    // The last video packet, written once the next one tells how long it lasts.
    PacketPtr heldPacket{av_packet_alloc()};
    bool holding = false;

    CodecPtr audio;
    AVStream* audioStream = nullptr;
    std::unique_ptr<SwrContext, ResamplerCloser> resampler;
    std::unique_ptr<AVAudioFifo, FifoCloser> fifo;
    std::vector<std::uint8_t> converted;
    std::int64_t samplesSent = 0;

    bool failed() const { return out.failed(); }

    // False, with the reason kept for close(), when FFmpeg reports a failure.
    bool check(int result, const char* what) {
        if (result < 0 && !failed()) {
            out.fail(std::string(what) + ": " + errorText(result));
        }
        return result >= 0 && !failed();
    }

    static int writeBytes(void* opaque, std::uint8_t* bytes, int count) {
        Encoder& e = *static_cast<Encoder*>(opaque);
        const std::span<const std::uint8_t> span(bytes, static_cast<std::size_t>(count));
        if (e.position == e.size) {
            e.out.write(span);
        } else if (!e.out.writeAt(static_cast<long>(e.position), span) && !e.out.failed()) {
            e.out.fail("the container writes back into the file, which this file cannot be sought into");
        }
        if (e.out.failed()) {
            return AVERROR(EIO);
        }
        e.position += count;
        e.size = std::max(e.size, e.position);
        return count;
    }

    static std::int64_t seekTo(void* opaque, std::int64_t offset, int whence) {
        Encoder& e = *static_cast<Encoder*>(opaque);
        std::int64_t target = -1;
        switch (whence & ~AVSEEK_FORCE) {
            case AVSEEK_SIZE: return e.size;
            case SEEK_SET: target = offset; break;
            case SEEK_CUR: target = e.position + offset; break;
            case SEEK_END: target = e.size + offset; break;
            default: break;
        }
        if (target < 0) {
            return AVERROR(EINVAL);
        }
        e.position = target;
        return target;
    }

    const AVCodec* encoder(const char* name) {
        const AVCodec* codec = avcodec_find_encoder_by_name(name);
        if (codec == nullptr && !failed()) {
            out.fail(std::string("this FFmpeg has no ") + name + " encoder");
        }
        return codec;
    }

    // Opens `codec` with its options and gives it a stream.
    AVStream* addStream(AVCodecContext& codec, const AVCodec& kind, const char* options) {
        if ((format->oformat->flags & AVFMT_GLOBALHEADER) != 0) {
            codec.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
        codec.flags |= AV_CODEC_FLAG_BITEXACT;
        codec.thread_count = 1;
        AVDictionary* settings = nullptr;
        if (!check(av_dict_parse_string(&settings, options, "=", ":", 0), kind.name)) {
            av_dict_free(&settings);
            return nullptr;
        }
        const int opened = avcodec_open2(&codec, &kind, &settings);
        // FFmpeg hands back the options no part of the encoder took: a misspelt one would
        // otherwise be dropped without a word, and the encoder run on its defaults.
        const AVDictionaryEntry* unused = av_dict_get(settings, "", nullptr, AV_DICT_IGNORE_SUFFIX);
        const std::string unusedName = unused != nullptr ? unused->key : "";
        av_dict_free(&settings);
        if (!check(opened, kind.name)) {
            return nullptr;
        }
        if (!unusedName.empty()) {
            out.fail(std::string(kind.name) + " has no option " + unusedName);
            return nullptr;
        }
        AVStream* stream = avformat_new_stream(format.get(), nullptr);
        if (stream == nullptr) {
            check(AVERROR(ENOMEM), "the container");
            return nullptr;
        }
        stream->time_base = codec.time_base;
        check(avcodec_parameters_from_context(stream->codecpar, &codec), kind.name);
        return stream;
    }

    bool openVideo(const KindSpec& spec, int scale) {
        const AVCodec* codec = encoder(spec.videoEncoder);
        if (codec == nullptr) {
            return false;
        }
        video.reset(avcodec_alloc_context3(codec));
        video->width = kScreenWidth * scale;
        video->height = kScreenHeight * scale;
        video->pix_fmt = spec.pixels;
        video->time_base = kMillisecond;
        video->framerate = {0, 1};  // a variable frame rate: each frame at its own time
        video->max_b_frames = 0;
        const bool yuv = spec.pixels != AV_PIX_FMT_BGR0;
        if (yuv) {
            video->colorspace = AVCOL_SPC_BT709;
            video->color_primaries = AVCOL_PRI_BT709;
            video->color_trc = AVCOL_TRC_IEC61966_2_1;  // the screen's colours are sRGB
            video->color_range = AVCOL_RANGE_MPEG;
        }
        videoStream = addStream(*video, *codec, spec.videoOptions);
        if (videoStream == nullptr) {
            return false;
        }
        // Nearest-pixel scaling: each screen pixel a whole block, its colour unblurred.
        scaler.reset(sws_getContext(kScreenWidth, kScreenHeight, AV_PIX_FMT_0RGB32, video->width,
                                    video->height, spec.pixels, SWS_POINT | SWS_BITEXACT, nullptr, nullptr,
                                    nullptr));
        if (!scaler) {
            return check(AVERROR(EINVAL), "the picture's conversion");
        }
        if (yuv) {
            const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
            sws_setColorspaceDetails(scaler.get(), bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
        }
        picture->format = video->pix_fmt;
        picture->width = video->width;
        picture->height = video->height;
        return check(av_frame_get_buffer(picture.get(), 0), "the picture's buffer");
    }

    bool openAudio(const KindSpec& spec, int sampleRate) {
        const AVCodec* codec = encoder(spec.audioEncoder);
        if (codec == nullptr) {
            return false;
        }
        audio.reset(avcodec_alloc_context3(codec));
        audio->sample_rate = sampleRate;
        av_channel_layout_default(&audio->ch_layout, 1);
        audio->sample_fmt = codec->sample_fmts != nullptr ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
        audio->time_base = {1, sampleRate};
        audio->bit_rate = spec.audioBitRate;
        audioStream = addStream(*audio, *codec, spec.audioOptions);
        if (audioStream == nullptr) {
            return false;
        }
        AVChannelLayout mono{};
        av_channel_layout_default(&mono, 1);
        SwrContext* made = nullptr;
        if (!check(swr_alloc_set_opts2(&made, &audio->ch_layout, audio->sample_fmt, sampleRate, &mono,
                                       AV_SAMPLE_FMT_S16, sampleRate, 0, nullptr),
                   "the sound's conversion")) {
            return false;
        }
        resampler.reset(made);
        fifo.reset(av_audio_fifo_alloc(audio->sample_fmt, 1, std::max(audio->frame_size, 1)));
        return check(swr_init(resampler.get()), "the sound's conversion") &&
               check(fifo ? 0 : AVERROR(ENOMEM), "the sound's buffer");
    }

    bool start(const KindSpec& spec, int scale, int sampleRate) {
        av_log_set_level(AV_LOG_QUIET);  // a failure is told in the program's own line
        AVFormatContext* made = nullptr;
        if (!check(avformat_alloc_output_context2(&made, nullptr, spec.format, nullptr), "the container")) {
            return false;
        }
        format.reset(made);
        format->flags |= AVFMT_FLAG_BITEXACT;  // no library versions or times in the file
        auto* buffer = static_cast<std::uint8_t*>(av_malloc(kIoBufferSize));
        io.reset(avio_alloc_context(buffer, kIoBufferSize, 1, this, nullptr, &writeBytes, &seekTo));
        if (!io) {
            av_free(buffer);
            return check(AVERROR(ENOMEM), "the container");
        }
        format->pb = io.get();
        return openVideo(spec, scale) && openAudio(spec, sampleRate) &&
               check(avformat_write_header(format.get(), nullptr), "the container");
    }

    void write(AVPacket& p) { check(av_interleaved_write_frame(format.get(), &p), "the container"); }

    // Sends a frame (nothing: the end) and muxes the packets it gives back.
    void encode(AVCodecContext& codec, AVStream& stream, AVFrame* frame) {
        if (failed() || !check(avcodec_send_frame(&codec, frame), codec.codec->name)) {
            return;
        }
        for (;;) {
            const int got = avcodec_receive_packet(&codec, packet.get());
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF || !check(got, codec.codec->name)) {
                return;
            }
            av_packet_rescale_ts(packet.get(), codec.time_base, stream.time_base);
            packet->stream_index = stream.index;
            if (&stream != videoStream) {
                write(*packet);
                continue;
            }
            // A frame lasts until the next one.
            if (holding) {
                heldPacket->duration = packet->pts - heldPacket->pts;
                write(*heldPacket);
            }
            av_packet_move_ref(heldPacket.get(), packet.get());
            holding = true;
        }
    }

    void encodePendingFrame() {
        if (!pendingFrame || failed() || !check(av_frame_make_writable(picture.get()), "the picture")) {
            return;
        }
        const auto* source = reinterpret_cast<const std::uint8_t*>(pixels.data());
        const int sourceStride = kScreenWidth * 4;
        sws_scale(scaler.get(), &source, &sourceStride, 0, kScreenHeight, picture->data, picture->linesize);
        picture->pts = *pendingFrame;
        encode(*video, *videoStream, picture.get());
        pendingFrame.reset();
    }

    void encodeSound(int count) {
        FramePtr frame(av_frame_alloc());
        frame->nb_samples = count;
        frame->format = audio->sample_fmt;
        frame->sample_rate = audio->sample_rate;
        if (!check(av_channel_layout_copy(&frame->ch_layout, &audio->ch_layout), "the sound") ||
            !check(av_frame_get_buffer(frame.get(), 0), "the sound")) {
            return;
        }
        av_audio_fifo_read(fifo.get(), reinterpret_cast<void**>(frame->data), count);
        frame->pts = samplesSent;
        samplesSent += count;
        encode(*audio, *audioStream, frame.get());
    }

    void encodeWholeSoundFrames() {
        const int frameSize = std::max(audio->frame_size, 1);
        while (!failed() && av_audio_fifo_size(fifo.get()) >= frameSize) {
            encodeSound(frameSize);
        }
    }

    // The last frame (shown until `end`), the sound's last samples, the encoders drained,
    // the container finished.
    void finish(std::int64_t end) {
        encodePendingFrame();
        encodeWholeSoundFrames();
        if (!failed() && av_audio_fifo_size(fifo.get()) > 0) {
            // Every encoder here takes a shorter last frame, so the sound ends where it ends.
            encodeSound(av_audio_fifo_size(fifo.get()));
        }
        encode(*video, *videoStream, nullptr);
        encode(*audio, *audioStream, nullptr);
        if (holding && !failed()) {
            const std::int64_t endPts =
                av_rescale_q_rnd(end, {1, kNanosPerSecond}, videoStream->time_base, AV_ROUND_UP);
            heldPacket->duration = std::max<std::int64_t>(endPts - heldPacket->pts, 1);
            write(*heldPacket);
            holding = false;
        }
        if (!failed()) {
            check(av_write_trailer(format.get()), "the container");
        }
        avio_flush(io.get());
    }
};

void Encoder::addFrame(std::int64_t at, const Screen& screen, const Palette& palette) {
    if (failed()) {
        return;
    }
    const std::int64_t millisecond = millisecondAfter(at);
    if (pendingFrame && *pendingFrame != millisecond) {
        encodePendingFrame();
    }
    // Rendered as a shot renders it.
    renderFrame(screen, palette, pixels);
    pendingFrame = millisecond;
}

void Encoder::addSound(std::span<const std::int16_t> samples) {
    if (failed() || samples.empty()) {
        return;
    }
    const int count = static_cast<int>(samples.size());
    converted.resize(samples.size() * static_cast<std::size_t>(av_get_bytes_per_sample(audio->sample_fmt)));
    std::uint8_t* planes[] = {converted.data()};  // mono: one plane, planar or not
    const auto* source = reinterpret_cast<const std::uint8_t*>(samples.data());
    const int made = swr_convert(resampler.get(), planes, count, &source, count);
    if (!check(made, "the sound's conversion")) {
        return;
    }
    if (av_audio_fifo_write(fifo.get(), reinterpret_cast<void**>(planes), made) < made) {
        check(AVERROR(ENOMEM), "the sound's buffer");
        return;
    }
    encodeWholeSoundFrames();
}

Outcome<void> Encoder::close(std::int64_t end) {
    if (!failed()) {
        finish(end);
    }
    if (const Outcome<void> committed = out.commit(); !committed) {
        return cannotWrite(out.path(), committed.error());
    }
    return {};
}

}  // namespace

}  // namespace mendrix

// The module's one entry point, found by its plain name.
extern "C" [[gnu::visibility("default")]] void mendrixOpenVideo(mendrix::OutputFile& out,
                                                                mendrix::VideoKind kind, int sampleRate,
                                                                mendrix::VideoEncoderOutcome& result) {
    using namespace mendrix;
    static_assert(std::is_same_v<OpenVideo, decltype(&mendrixOpenVideo)>);
    auto encoder = std::make_unique<Encoder>(std::move(out));
    if (!encoder->start(specOf(kind), videoScale(kind), sampleRate)) {
        // A failed output is not put in place: what stood at the name stays.
        const Outcome<void> committed = encoder->out.commit();
        result = cannotWrite(encoder->out.path(),
                             committed ? "the video could not be started" : committed.error());
        return;
    }
    result = std::unique_ptr<VideoEncoder>(std::move(encoder));
}
