/*
 * Re-encodes one audio stream to AAC. open builds a decoder for the input's codec, an AAC encoder
 * at a rate and layout it supports, and a sample FIFO. push sends each packet through decoding,
 * resampling into the FIFO and encoding, and hands every encoded packet to the caller's sink. A
 * null packet flushes the decoder, the resampler's buffered samples, the FIFO's short remainder
 * and the encoder, in that order. The resampler is made from the first decoded frame, which also
 * sets the first timestamp; from then on timestamps count samples.
 */
#include "media/video_audio_transcoder.h"

extern "C" {
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
}

#include <algorithm>

namespace qm {

namespace {

// Picks the smallest listed rate at or above the source, else the highest listed, else 48000. With
// 44100 listed, a 44100 source keeps it; a 192000 source gets the highest listed.
int aacSampleRate(const AVCodec* encoder, int source) {
    int chosen = 0, highest = 0;
    for (const int* rate = encoder->supported_samplerates; rate && *rate; ++rate) {
        highest = std::max(highest, *rate);
        if (*rate >= source && (chosen == 0 || *rate < chosen))
            chosen = *rate;
    }
    return chosen ? chosen : (highest ? highest : 48000);
}

// Keeps a natively ordered source layout when the encoder lists it, otherwise falls back to mono
// for one channel and stereo for anything more, so a 5.1 source the encoder does not list comes
// out stereo.
AVChannelLayout aacLayout(const AVCodec* encoder, const AVChannelLayout& source) {
    AVChannelLayout wanted{};
    if (source.order == AV_CHANNEL_ORDER_NATIVE)
        av_channel_layout_copy(&wanted, &source);
    else
        av_channel_layout_default(&wanted, std::max(source.nb_channels, 1));
    for (const AVChannelLayout* layout = encoder->ch_layouts; layout && layout->nb_channels; ++layout) {
        if (av_channel_layout_compare(layout, &wanted) == 0)
            return wanted;
    }
    const int channels = wanted.nb_channels == 1 ? 1 : 2;
    // Released before it is replaced, as the copied layout may hold memory of its own.
    av_channel_layout_uninit(&wanted);
    av_channel_layout_default(&wanted, channels);
    return wanted;
}

} // namespace

VideoAudioTranscoder::~VideoAudioTranscoder() = default;

Result<std::unique_ptr<VideoAudioTranscoder>>
VideoAudioTranscoder::open(const AVStream* input, bool globalHeader, const std::filesystem::path& path) {
    std::unique_ptr<VideoAudioTranscoder> transcoder(new VideoAudioTranscoder());
    transcoder->path_ = path;
    transcoder->inputTimeBase_ = input->time_base;
    const AVCodecParameters* parameters = input->codecpar;

    const AVCodec* decoderCodec = avcodec_find_decoder(parameters->codec_id);
    if (!decoderCodec)
        return fail(ErrorCode::Unsupported,
                    std::string("no decoder for the audio codec ") + avcodec_get_name(parameters->codec_id),
                    path.string());
    transcoder->decoder_.reset(avcodec_alloc_context3(decoderCodec));
    AVCodecContext* decoder = transcoder->decoder_.get();
    if (!decoder)
        return fail(ErrorCode::Io, "out of memory", path.string());
    // Any early return drops the half-built transcoder with whatever it owns so far.
    if (const int copied = avcodec_parameters_to_context(decoder, parameters); copied < 0)
        return std::unexpected(avError(ErrorCode::Corrupt, "bad audio stream parameters", copied, path));
    // Lets the decoder stamp frames in the stream's time base, which resample rescales for the
    // first output timestamp.
    decoder->pkt_timebase = input->time_base;
    if (const int opened = avcodec_open2(decoder, decoderCodec, nullptr); opened < 0)
        return std::unexpected(
            avError(ErrorCode::Unsupported, "cannot open the audio decoder", opened, path));

    const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!aac)
        return fail(ErrorCode::Unsupported, "this build has no AAC encoder", path.string());
    transcoder->encoder_.reset(avcodec_alloc_context3(aac));
    AVCodecContext* encoder = transcoder->encoder_.get();
    if (!encoder)
        return fail(ErrorCode::Io, "out of memory", path.string());
    encoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
    // A source that states no rate is treated as 48000.
    encoder->sample_rate = aacSampleRate(aac, parameters->sample_rate > 0 ? parameters->sample_rate : 48000);
    encoder->ch_layout = aacLayout(aac, parameters->ch_layout);
    // 64 kbit/s per channel, capped at 512 kbit/s: stereo gets 128000.
    encoder->bit_rate = std::min<std::int64_t>(64000LL * encoder->ch_layout.nb_channels, 512000);
    // A 1/sample-rate time base makes each frame's pts advance by its sample count in
    // encodeFromFifo.
    encoder->time_base = AVRational{1, encoder->sample_rate};
    if (globalHeader)
        encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (const int opened = avcodec_open2(encoder, aac, nullptr); opened < 0)
        return std::unexpected(avError(ErrorCode::Internal, "cannot open the AAC encoder", opened, path));

    // Starts at two encoder frames (at least 1024 samples each); av_audio_fifo_write grows it when
    // more is queued.
    AVAudioFifo* fifo = av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, encoder->ch_layout.nb_channels,
                                            std::max(encoder->frame_size, 1024) * 2);
    if (!fifo)
        return fail(ErrorCode::Io, "out of memory", path.string());
    transcoder->fifo_ = {fifo, av_audio_fifo_free};
    return transcoder;
}

Result<void> VideoAudioTranscoder::push(const AVPacket* packet, const Sink& sink) {
    // AVERROR_EOF is let through so a second flush does not fail.
    const int sent = avcodec_send_packet(decoder_.get(), packet);
    if (sent < 0 && sent != AVERROR_EOF)
        return std::unexpected(avError(ErrorCode::Corrupt, "cannot decode the audio", sent, path_));
    for (;;) {
        const int received = avcodec_receive_frame(decoder_.get(), decoded_.get());
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
            break;
        if (received < 0)
            return std::unexpected(avError(ErrorCode::Corrupt, "cannot decode the audio", received, path_));
        auto resampled = resample(decoded_.get());
        // Unreferenced before the result is checked so the reused frame is empty on every path.
        av_frame_unref(decoded_.get());
        if (!resampled)
            return resampled;
        if (auto encoded = encodeFromFifo(false, sink); !encoded)
            return encoded;
    }
    if (packet)
        return {};
    // Without a resampler no frame was ever decoded, and there is nothing buffered to pull.
    if (resampler_) {
        if (auto flushed = resample(nullptr); !flushed)
            return flushed;
    }
    if (auto encoded = encodeFromFifo(true, sink); !encoded)
        return encoded;
    // Puts the encoder into draining, after which drainEncoder stops at AVERROR_EOF once every
    // packet is out.
    avcodec_send_frame(encoder_.get(), nullptr);
    return drainEncoder(sink);
}

Result<void> VideoAudioTranscoder::resample(const AVFrame* frame) {
    AVCodecContext* encoder = encoder_.get();
    if (frame && !resampler_) {
        AVChannelLayout inputLayout{};
        if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || frame->ch_layout.nb_channels == 0)
            av_channel_layout_default(&inputLayout, std::max(frame->ch_layout.nb_channels, 1));
        else
            av_channel_layout_copy(&inputLayout, &frame->ch_layout);
        SwrContext* raw = nullptr;
        const int made = swr_alloc_set_opts2(
            &raw, &encoder->ch_layout, encoder->sample_fmt, encoder->sample_rate, &inputLayout,
            static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&inputLayout);
        // Owned before the check so that a failed init still frees it.
        resampler_.reset(raw);
        if (made < 0 || swr_init(raw) < 0)
            return fail(ErrorCode::Unsupported, "cannot convert the audio to AAC's sample format",
                        path_.string());
        const std::int64_t start = frame->best_effort_timestamp;
        // A first frame at 90000 in a 1/90000 time base with a 48000 Hz encoder starts at pts
        // 48000; a frame without a timestamp starts at 0.
        nextPts_ = start == AV_NOPTS_VALUE ? 0 : av_rescale_q(start, inputTimeBase_, encoder->time_base);
    }
    if (!resampler_)
        return {};
    const int inputSamples = frame ? frame->nb_samples : 0;
    // On a flush the delay is asked for at the output rate, so it is already in output samples.
    const int inputRate = frame ? frame->sample_rate : encoder->sample_rate;
    // Room for the resampler's delay plus this frame, converted to the output rate and rounded up,
    // with a margin of 16: 1024 samples from 44100 to 48000 with no delay need 1115, so 1131.
    const int capacity =
        static_cast<int>(av_rescale_rnd(swr_get_delay(resampler_.get(), inputRate) + inputSamples,
                                        encoder->sample_rate, inputRate, AV_ROUND_UP)) +
        16;
    AvFramePtr converted = makeAvFrame();
    converted->format = encoder->sample_fmt;
    converted->sample_rate = encoder->sample_rate;
    converted->nb_samples = capacity;
    av_channel_layout_copy(&converted->ch_layout, &encoder->ch_layout);
    if (av_frame_get_buffer(converted.get(), 0) < 0)
        return fail(ErrorCode::Io, "out of memory", path_.string());
    const int produced =
        swr_convert(resampler_.get(), converted->data, capacity,
                    frame ? const_cast<const std::uint8_t**>(frame->extended_data) : nullptr, inputSamples);
    if (produced < 0)
        return std::unexpected(avError(ErrorCode::Internal, "cannot resample the audio", produced, path_));
    // A short write means the FIFO could not grow.
    if (produced > 0 &&
        av_audio_fifo_write(fifo_.get(), reinterpret_cast<void**>(converted->data), produced) < produced)
        return fail(ErrorCode::Io, "out of memory", path_.string());
    return {};
}

Result<void> VideoAudioTranscoder::encodeFromFifo(bool final, const Sink& sink) {
    AVCodecContext* encoder = encoder_.get();
    // Encoders that accept any frame size report 0; 1024 is used then.
    const int frameSize = encoder->frame_size > 0 ? encoder->frame_size : 1024;
    // Only whole frames leave the FIFO until the final call: 2500 samples give two 1024-sample
    // frames and keep 452, which the final call sends as a short frame.
    while (av_audio_fifo_size(fifo_.get()) >= frameSize || (final && av_audio_fifo_size(fifo_.get()) > 0)) {
        AvFramePtr frame = makeAvFrame();
        frame->format = encoder->sample_fmt;
        frame->sample_rate = encoder->sample_rate;
        frame->nb_samples = std::min(frameSize, av_audio_fifo_size(fifo_.get()));
        av_channel_layout_copy(&frame->ch_layout, &encoder->ch_layout);
        if (av_frame_get_buffer(frame.get(), 0) < 0)
            return fail(ErrorCode::Io, "out of memory", path_.string());
        av_audio_fifo_read(fifo_.get(), reinterpret_cast<void**>(frame->data), frame->nb_samples);
        frame->pts = nextPts_;
        nextPts_ += frame->nb_samples;
        if (const int sent = avcodec_send_frame(encoder, frame.get()); sent < 0)
            return std::unexpected(avError(ErrorCode::Internal, "cannot encode the audio", sent, path_));
        // Drained after every frame so the encoder never has output waiting when the next frame is
        // sent.
        if (auto drained = drainEncoder(sink); !drained)
            return drained;
    }
    return {};
}

Result<void> VideoAudioTranscoder::drainEncoder(const Sink& sink) {
    AvPacketPtr packet = makeAvPacket();
    for (;;) {
        const int received = avcodec_receive_packet(encoder_.get(), packet.get());
        // EAGAIN means the encoder wants more input; EOF means a flush has emptied it.
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
            return {};
        if (received < 0)
            return std::unexpected(avError(ErrorCode::Internal, "cannot encode the audio", received, path_));
        // The packet goes to the sink with the encoder's timestamps, in its 1/sample-rate time
        // base, and is then unreferenced for the next round.
        auto written = sink(packet.get());
        av_packet_unref(packet.get());
        if (!written)
            return written;
    }
}

} // namespace qm
