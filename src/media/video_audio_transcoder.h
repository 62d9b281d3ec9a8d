#pragma once

#include "media/video_ffmpeg.h"
#include "platform/error.h"

#include <filesystem>
#include <functional>
#include <memory>

struct AVAudioFifo;

namespace qm {

/// Re-encodes one audio stream to AAC, for sources whose audio codec an MP4 file cannot carry (PCM, Vorbis,
/// FLAC, AMR, …). Keeps the sample rate when AAC supports it (else the next higher rate AAC has, at most
/// 96 kHz) and the channel layout when the AAC encoder has it (else stereo, or mono for mono sources).
class VideoAudioTranscoder {
public:
    /// Receives each encoded packet, time stamps in `encoder()->time_base`; the packet is the sink's to keep.
    using Sink = std::function<Result<void>(AVPacket* packet)>;

    /// Opens a decoder for `input` and an AAC encoder (with a global header when `globalHeader`).
    /// Errors: Unsupported (no decoder for the source codec, no AAC encoder), Io.
    static Result<std::unique_ptr<VideoAudioTranscoder>> open(const AVStream* input, bool globalHeader,
                                                              const std::filesystem::path& path);
    ~VideoAudioTranscoder();

    const AVCodecContext* encoder() const { return encoder_.get(); }

    /// Decodes `packet` and encodes what comes out; a null packet drains decoder, resampler and encoder at
    /// the end of the stream. Errors: Corrupt (undecodable audio), Io, Internal.
    Result<void> push(const AVPacket* packet, const Sink& sink);

private:
    VideoAudioTranscoder() = default;
    Result<void> resample(const AVFrame* frame);
    Result<void> encodeFromFifo(bool final, const Sink& sink);
    Result<void> drainEncoder(const Sink& sink);

    std::filesystem::path path_;
    AVRational inputTimeBase_{1, 1};
    AvCodecContextPtr decoder_;
    AvCodecContextPtr encoder_;
    SwrContextPtr resampler_;
    std::unique_ptr<AVAudioFifo, void (*)(AVAudioFifo*)> fifo_{nullptr, nullptr};
    AvFramePtr decoded_ = makeAvFrame();
    std::int64_t nextPts_ = AV_NOPTS_VALUE; ///< in 1/sample rate
};

} // namespace qm
