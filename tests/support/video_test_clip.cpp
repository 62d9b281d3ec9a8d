/*
 * Generates and inspects small media files for tests with FFmpeg. writeTestClip runs ClipWriter,
 * which opens encoders for the spec's video and audio and interleaves, by time, frames of a moving
 * grey pattern with blocks of a 440 Hz tone. The frames pass through drain() into the muxer, and
 * both encoders are flushed before the trailer. decodeClip reads a file back into a DecodedClip:
 * stream parameters, side data, each decoded frame of the chosen video stream as RGB32, audio
 * sample counts, the first SEI types and whether moov precedes mdat. The unique_ptr deleters free
 * each FFmpeg object on every return, including CHECK_AV's early ones.
 */
#include "support/video_test_clip.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/display.h>
#include <libavutil/dovi_meta.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <gtest/gtest.h>

#include <QFile>

#include <cmath>
#include <memory>
#include <numbers>

namespace qm::test {

namespace {

// Each deleter passes the address of its pointer because these FFmpeg free functions take a
// pointer to the pointer and null it.
struct CodecFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
// An output context opened for writing has its AVIO handle closed here first, because
// avformat_free_context does not close pb.
struct OutputFree {
    void operator()(AVFormatContext* c) const {
        if (c->pb)
            avio_closep(&c->pb);
        avformat_free_context(c);
    }
};
struct InputFree {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct SwsFree {
    void operator()(SwsContext* c) const { sws_freeContext(c); }
};
using Codec = std::unique_ptr<AVCodecContext, CodecFree>;
using Frame = std::unique_ptr<AVFrame, FrameFree>;
using Packet = std::unique_ptr<AVPacket, PacketFree>;

// Evaluates call once. A negative FFmpeg status is reported as a non-fatal test failure, with the
// call's text and FFmpeg's message, and then the enclosing function returns false, so the macro
// only fits functions that return bool.
#define CHECK_AV(call)                                                                                       \
    do {                                                                                                     \
        if (const int status_ = (call); status_ < 0) {                                                       \
            char text_[AV_ERROR_MAX_STRING_SIZE] = {};                                                       \
            av_strerror(status_, text_, sizeof text_);                                                       \
            ADD_FAILURE() << #call << ": " << text_;                                                         \
            return false;                                                                                    \
        }                                                                                                    \
    } while (0)

// The luma of the grey pattern at (x, y) of frame `index`: diagonal bands moving one step a frame.
int patternLuma(int x, int y, int index) {
    // The top-left 16×16 square is the same in every frame, at 235, the top of limited-range luma.
    if (x < 16 && y < 16)
        return 235;
    // Bands lie along the diagonals x/8 + y/8, and adding the frame index shifts them one band a
    // frame through eight levels, 40, 60, …, 180. For example, (8, 0) is 40 + 1×20 = 60 in frame 0
    // and (1 + 0 + 7) % 8 = 0, so 40, in frame 7.
    return 40 + ((x / 8 + y / 8 + index) % 8) * 20;
}

// Holds the spec by reference, so the spec must outlive the writer. It owns the muxer and both
// encoder contexts through the deleters above.
class ClipWriter {
public:
    explicit ClipWriter(const TestClipSpec& spec) : spec_(spec) {}

    // The steps run in this order: output context, container metadata, encoders and their streams
    // (these must exist before the header), the file, the header, the interleaved frames, the
    // encoder flushes and the trailer.
    bool write(const std::filesystem::path& path) {
        AVFormatContext* raw = nullptr;
        // The "file:" prefix makes FFmpeg treat the path as a local file even when it contains a
        // colon.
        const std::string url = "file:" + path.string();
        CHECK_AV(avformat_alloc_output_context2(&raw, nullptr, spec_.container.c_str(), url.c_str()));
        output_.reset(raw);
        for (const auto& [key, value] : spec_.metadata)
            av_dict_set(&raw->metadata, key.c_str(), value.c_str(), 0);
        if (!spec_.videoCodec.empty() && !openVideo())
            return false;
        if (!spec_.audioCodec.empty() && !openAudio())
            return false;
        CHECK_AV(avio_open(&raw->pb, url.c_str(), AVIO_FLAG_WRITE));
        AVDictionary* options = nullptr;
        std::string flags = spec_.fastStart ? "+faststart" : "";
        // Any metadata key containing a dot adds +use_metadata_tags to movflags, which makes the
        // MP4 writer store arbitrary metadata keys.
        for (const auto& [key, value] : spec_.metadata) {
            if (key.find('.') != std::string::npos)
                flags += "+use_metadata_tags";
        }
        if (!flags.empty())
            av_dict_set(&options, "movflags", flags.c_str(), 0);
        // The header result is held until the options dictionary is freed, because CHECK_AV
        // returns at once.
        const int header = avformat_write_header(raw, &options);
        av_dict_free(&options);
        CHECK_AV(header);

        // A negative audioSeconds makes the audio last as long as the video. For example, 30
        // frames at 30 fps give 1 s, which is 48000 samples.
        const double total = spec_.audioSeconds >= 0 ? spec_.audioSeconds : totalSeconds();
        // One stamp more than there are frames is stored, so that the last frame's duration can be
        // taken as the gap to the end time.
        for (int i = 0; i <= spec_.frames; ++i)
            videoPts_.push_back(ptsOf(i));
        int frameIndex = 0;
        std::int64_t samples = 0;
        // Each pass sends whichever stream's next item starts earlier, with video winning ties, so
        // packets reach the muxer roughly in time order; a finished stream gets 1e9 s so it is
        // never picked. At 30 fps with 1024-sample blocks, video 0 and audio 0 (both at 0 s) go
        // first, then audio at 1024/48000 ≈ 0.0213 s goes before video 1 at 0.0333 s.
        while (true) {
            const bool videoLeft = video_ && frameIndex < spec_.frames;
            const bool audioLeft = audio_ && samples < std::llround(total * audio_->sample_rate);
            if (!videoLeft && !audioLeft)
                break;
            const double videoTime = videoLeft ? frameTime(frameIndex) : 1e9;
            const double audioTime = audioLeft ? static_cast<double>(samples) / audio_->sample_rate : 1e9;
            if (videoTime <= audioTime) {
                if (!sendVideo(frameIndex++))
                    return false;
            } else {
                // The last audio block is cut to what remains. For example, 48000 samples in
                // blocks of 1024 end with a block of 48000 − 46×1024 = 896.
                const int count = static_cast<int>(std::min<std::int64_t>(
                    audioFrameSize(), std::llround(total * audio_->sample_rate) - samples));
                if (!sendAudio(samples, count))
                    return false;
                samples += count;
            }
        }
        // A null frame puts each encoder into draining mode, so held-back packets, such as those
        // from B-frames, are written before the trailer.
        if (video_ && !drain(video_.get(), videoStream_, nullptr))
            return false;
        if (audio_ && !drain(audio_.get(), audioStream_, nullptr))
            return false;
        CHECK_AV(av_write_trailer(raw));
        return true;
    }

private:
    // With no durations, the start time is index / frameRate. Otherwise it is the sum of the
    // earlier frames' durations, cycling through the list. For example, durations {100, 200} give
    // frame 3 a start of 100 + 200 + 100 = 400 ms, which is 0.4 s.
    double frameTime(int index) const {
        if (spec_.durationsMs.empty())
            return static_cast<double>(index) / spec_.frameRate;
        double ms = 0;
        for (int i = 0; i < index; ++i)
            ms += spec_.durationsMs[i % spec_.durationsMs.size()];
        return ms / 1000;
    }
    // The stamp is in the encoder's time base. At 1/frameRate the stamp is the index itself; with
    // durations the time base is 1/1000, so frame 3 above gets 400.
    std::int64_t ptsOf(int index) const {
        return spec_.durationsMs.empty() ? index : std::llround(frameTime(index) * 1000);
    }
    // The clip ends where a frame after the last one would start.
    double totalSeconds() const { return frameTime(spec_.frames); }
    // Encoders that accept any block size report 0, and 1024 samples are used then.
    int audioFrameSize() const { return audio_->frame_size > 0 ? audio_->frame_size : 1024; }

    bool openVideo() {
        const AVCodec* codec = avcodec_find_encoder_by_name(spec_.videoCodec.c_str());
        if (!codec) {
            ADD_FAILURE() << "no encoder " << spec_.videoCodec;
            return false;
        }
        video_.reset(avcodec_alloc_context3(codec));
        AVCodecContext* c = video_.get();
        c->width = spec_.size.width();
        c->height = spec_.size.height();
        c->pix_fmt = spec_.pixelFormat;
        c->sample_aspect_ratio = spec_.pixelAspect;
        // The time base matches ptsOf: one tick per frame at a fixed rate, or one tick per
        // millisecond when durations vary.
        c->time_base = spec_.durationsMs.empty() ? AVRational{1, spec_.frameRate} : AVRational{1, 1000};
        c->framerate = AVRational{spec_.frameRate, 1};
        c->gop_size = 12;
        c->color_primaries = spec_.colorPrimaries;
        c->color_trc = spec_.colorTransfer;
        c->colorspace = spec_.colorSpace;
        // Containers that want codec headers out of band, such as MP4, need the encoder to put
        // those headers in extradata.
        if (output_->oformat->flags & AVFMT_GLOBALHEADER)
            c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        AVDictionary* options = nullptr;
        // The x264 and x265 encoders get a fast preset and a low CRF, and x265's own logging is
        // limited to errors, with any extra parameters from the spec appended after a colon.
        if (spec_.videoCodec == "libx264" || spec_.videoCodec == "libx265") {
            av_dict_set(&options, "preset", "veryfast", 0);
            av_dict_set(&options, "crf", "16", 0);
            if (spec_.videoCodec == "libx265") {
                std::string params = "log-level=error";
                if (!spec_.x265Params.empty())
                    params += ":" + spec_.x265Params;
                av_dict_set(&options, "x265-params", params.c_str(), 0);
            }
        } else if (spec_.videoCodec == "libvpx-vp9") {
            av_dict_set(&options, "deadline", "realtime", 0);
            av_dict_set(&options, "cpu-used", "8", 0);
            av_dict_set(&options, "crf", "20", 0);
            // A bit rate of 0 together with crf puts libvpx-vp9 into constant-quality mode.
            c->bit_rate = 0;
        } else if (spec_.videoCodec == "mpeg4") {
            // This gives a fixed quantiser: global_quality is in lambda units, so FF_QP2LAMBDA × 2
            // means quantiser 2. The B-frames make decode order differ from presentation order.
            c->flags |= AV_CODEC_FLAG_QSCALE;
            c->global_quality = FF_QP2LAMBDA * 2;
            c->max_b_frames = 2;
        }
        const int opened = avcodec_open2(c, codec, &options);
        av_dict_free(&options);
        CHECK_AV(opened);
        // The stream is created after the encoder opens, so the parameters copied from it include
        // the extradata the encoder made.
        AVStream* stream = avformat_new_stream(output_.get(), nullptr);
        videoStream_ = stream->index;
        CHECK_AV(avcodec_parameters_from_context(stream->codecpar, c));
        // This is only a request, because the muxer may choose another time base when the header
        // is written; drain() therefore rescales each packet to the stream's time base.
        stream->time_base = c->time_base;
        stream->sample_aspect_ratio = spec_.pixelAspect;
        // The pair gives the Dolby Vision profile first and the base-layer compatibility id
        // second.
        if (spec_.dolbyVision) {
            // The MP4 writer stores the configuration box only when told that unofficial boxes are wanted.
            output_->strict_std_compliance = FF_COMPLIANCE_UNOFFICIAL;
            std::size_t size = 0;
            // av_dovi_alloc returns a zeroed record together with its size, and the record is
            // handed to the stream as side data below.
            AVDOVIDecoderConfigurationRecord* record = av_dovi_alloc(&size);
            record->dv_version_major = 1;
            record->dv_profile = static_cast<std::uint8_t>(spec_.dolbyVision->first);
            record->dv_level = 1;
            record->rpu_present_flag = 1;
            record->bl_present_flag = 1;
            record->dv_bl_signal_compatibility_id = static_cast<std::uint8_t>(spec_.dolbyVision->second);
            CHECK_AV(av_stream_add_side_data(stream, AV_PKT_DATA_DOVI_CONF,
                                             reinterpret_cast<std::uint8_t*>(record), size));
        }
        // The display matrix is a row-major 3×3 matrix. Its 2×2 part (slots 0, 1, 3, 4) is 16.16
        // fixed point, and slot 8 is 2.30 fixed point, so 1 << 30 is 1.0. For example, spec {0, 1,
        // -1, 0} stores 65536 in slot 1 and −65536 in slot 3.
        if (spec_.displayMatrix) {
            auto* matrix = reinterpret_cast<std::int32_t*>(
                av_stream_new_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(std::int32_t)));
            const auto& m = *spec_.displayMatrix;
            std::fill(matrix, matrix + 9, 0);
            matrix[0] = m[0] * 65536;
            matrix[1] = m[1] * 65536;
            matrix[3] = m[2] * 65536;
            matrix[4] = m[3] * 65536;
            matrix[8] = 1 << 30;
        }
        return true;
    }

    bool openAudio() {
        const AVCodec* codec = avcodec_find_encoder_by_name(spec_.audioCodec.c_str());
        if (!codec) {
            ADD_FAILURE() << "no encoder " << spec_.audioCodec;
            return false;
        }
        audio_.reset(avcodec_alloc_context3(codec));
        AVCodecContext* c = audio_.get();
        // The encoder's first listed sample format is used. sendAudio fills only float and signed
        // 16- or 32-bit samples, in planar or packed layout.
        c->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
        c->sample_rate = 48000;
        // The audio is stereo at 48 kHz, and a time base of one tick per sample makes each block's
        // pts its first sample index.
        av_channel_layout_default(&c->ch_layout, 2);
        c->time_base = AVRational{1, c->sample_rate};
        c->bit_rate = 128000;
        if (output_->oformat->flags & AVFMT_GLOBALHEADER)
            c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        CHECK_AV(avcodec_open2(c, codec, nullptr));
        AVStream* stream = avformat_new_stream(output_.get(), nullptr);
        audioStream_ = stream->index;
        CHECK_AV(avcodec_parameters_from_context(stream->codecpar, c));
        stream->time_base = c->time_base;
        return true;
    }

    // The pattern is drawn as 8-bit YUV 4:4:4 with neutral chroma (128) and then converted by
    // swscale to the encoder's pixel format. Point sampling avoids filtering across the band
    // edges.
    bool sendVideo(int index) {
        AVCodecContext* c = video_.get();
        Frame grey(av_frame_alloc());
        grey->format = AV_PIX_FMT_YUV444P;
        grey->width = c->width;
        grey->height = c->height;
        CHECK_AV(av_frame_get_buffer(grey.get(), 0));
        for (int y = 0; y < c->height; ++y) {
            for (int x = 0; x < c->width; ++x) {
                grey->data[0][y * grey->linesize[0] + x] =
                    static_cast<std::uint8_t>(patternLuma(x, y, index));
                grey->data[1][y * grey->linesize[1] + x] = 128;
                grey->data[2][y * grey->linesize[2] + x] = 128;
            }
        }
        Frame frame(av_frame_alloc());
        frame->format = c->pix_fmt;
        frame->width = c->width;
        frame->height = c->height;
        CHECK_AV(av_frame_get_buffer(frame.get(), 0));
        std::unique_ptr<SwsContext, SwsFree> sws(sws_getContext(c->width, c->height, AV_PIX_FMT_YUV444P,
                                                                c->width, c->height, c->pix_fmt, SWS_POINT,
                                                                nullptr, nullptr, nullptr));
        sws_scale(sws.get(), grey->data, grey->linesize, 0, c->height, frame->data, frame->linesize);
        // The stamp is the same value stored in videoPts_, which drain() looks up to set the
        // packet's duration.
        frame->pts = ptsOf(index);
        return drain(c, videoStream_, frame.get());
    }

    bool sendAudio(std::int64_t first, int count) {
        AVCodecContext* c = audio_.get();
        Frame frame(av_frame_alloc());
        frame->format = c->sample_fmt;
        frame->sample_rate = c->sample_rate;
        frame->nb_samples = count;
        av_channel_layout_copy(&frame->ch_layout, &c->ch_layout);
        CHECK_AV(av_frame_get_buffer(frame.get(), 0));
        const int channels = c->ch_layout.nb_channels;
        // This is a 440 Hz sine at 0.4 of full scale. Its phase comes from the absolute sample
        // index first + i, so consecutive blocks join without a jump, and every channel gets the
        // same value.
        for (int i = 0; i < count; ++i) {
            const double value =
                0.4 * std::sin(2 * std::numbers::pi * 440 * static_cast<double>(first + i) / c->sample_rate);
            for (int ch = 0; ch < channels; ++ch) {
                // Planar formats keep each channel in its own plane data[ch]; packed formats
                // interleave the channels in data[0] at i × channels + ch.
                switch (c->sample_fmt) {
                case AV_SAMPLE_FMT_FLTP:
                    reinterpret_cast<float*>(frame->data[ch])[i] = static_cast<float>(value);
                    break;
                case AV_SAMPLE_FMT_FLT:
                    reinterpret_cast<float*>(frame->data[0])[i * channels + ch] = static_cast<float>(value);
                    break;
                case AV_SAMPLE_FMT_S16P:
                    reinterpret_cast<std::int16_t*>(frame->data[ch])[i] =
                        static_cast<std::int16_t>(value * 32767);
                    break;
                case AV_SAMPLE_FMT_S16:
                    reinterpret_cast<std::int16_t*>(frame->data[0])[i * channels + ch] =
                        static_cast<std::int16_t>(value * 32767);
                    break;
                case AV_SAMPLE_FMT_S32P:
                    reinterpret_cast<std::int32_t*>(frame->data[ch])[i] =
                        static_cast<std::int32_t>(value * 2147483647.0);
                    break;
                case AV_SAMPLE_FMT_S32:
                    reinterpret_cast<std::int32_t*>(frame->data[0])[i * channels + ch] =
                        static_cast<std::int32_t>(value * 2147483647.0);
                    break;
                default:
                    ADD_FAILURE() << "sample format " << c->sample_fmt << " not generated";
                    return false;
                }
            }
        }
        frame->pts = first;
        return drain(c, audioStream_, frame.get());
    }

    // Sends one frame, or null to flush, and writes every packet the encoder has ready. EAGAIN
    // (more input needed) and EOF (flush complete) both end the call successfully.
    bool drain(AVCodecContext* c, int streamIndex, AVFrame* frame) {
        CHECK_AV(avcodec_send_frame(c, frame));
        Packet packet(av_packet_alloc());
        for (;;) {
            const int received = avcodec_receive_packet(c, packet.get());
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
                return true;
            CHECK_AV(received);
            AVStream* stream = output_->streams[streamIndex];
            // For example, stamps 0, 100 and 300 give the packet stamped 100 a duration of 200 ms;
            // the packet at the end stamp keeps whatever duration the encoder gave it.
            if (c == video_.get()) {
                // Each frame lasts until the next one starts.
                const auto at = std::find(videoPts_.begin(), videoPts_.end(), packet->pts);
                if (at + 1 < videoPts_.end())
                    packet->duration = *(at + 1) - *at;
            }
            av_packet_rescale_ts(packet.get(), c->time_base, stream->time_base);
            packet->stream_index = streamIndex;
            // av_interleaved_write_frame takes over the packet's data and leaves the packet blank,
            // so the same packet can be reused on the next turn.
            CHECK_AV(av_interleaved_write_frame(output_.get(), packet.get()));
        }
    }

    const TestClipSpec& spec_;
    std::unique_ptr<AVFormatContext, OutputFree> output_;
    Codec video_;
    Codec audio_;
    std::vector<std::int64_t> videoPts_; ///< each frame's time stamp and the end, in the encoder's time base
    int videoStream_ = -1;
    int audioStream_ = -1;
};

// Walks the top-level ISO BMFF boxes, each starting with a 32-bit big-endian size and a
// four-character type. It returns true when moov comes before mdat, and false on reaching mdat, a
// size below 8 or the end of the data. For example, a 32-byte ftyp followed by moov at offset 32
// gives true.
bool moovBeforeMdat(const std::filesystem::path& path) {
    QFile file(QString::fromStdString(path.string()));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray data = file.readAll();
    qint64 at = 0;
    while (at + 8 <= data.size()) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(data.constData() + at);
        std::uint64_t size = (std::uint64_t(bytes[0]) << 24) | (bytes[1] << 16) | (bytes[2] << 8) | bytes[3];
        const QByteArray type = data.mid(at + 4, 4);
        // A size of 1 means a 64-bit size follows in bytes 8–15 of the box.
        if (size == 1 && at + 16 <= data.size()) {
            size = 0;
            for (int i = 8; i < 16; ++i)
                size = (size << 8) | bytes[i];
        }
        if (type == "moov")
            return true;
        // A size below 8 cannot be stepped over: 0 means the box runs to the end of the file, and
        // would otherwise repeat the same offset forever.
        if (type == "mdat" || size < 8)
            return false;
        at += static_cast<qint64>(size);
    }
    return false;
}

// The payload types of the SEI messages in a packet of length-prefixed (4 bytes) H.264 or HEVC NAL units.
std::set<int> seiTypes(const AVPacket& packet, AVCodecID codec) {
    // Collects payload types from every SEI NAL unit in the packet, which must hold 4-byte length
    // prefixes, as in MP4, rather than start codes.
    std::set<int> types;
    const std::uint8_t* data = packet.data;
    std::size_t at = 0;
    const auto size = static_cast<std::size_t>(packet.size);
    while (at + 4 < size) {
        const std::size_t length =
            (std::size_t(data[at]) << 24) | (data[at + 1] << 16) | (data[at + 2] << 8) | data[at + 3];
        at += 4;
        // A zero length, or one running past the end of the packet, ends the scan.
        if (length == 0 || at + length > size)
            break;
        const bool hevc = codec == AV_CODEC_ID_HEVC;
        // HEVC has a two-byte NAL header with the type in bits 1–6 of the first byte, and 39 is a
        // prefix SEI. H.264 has a one-byte header with the type in its low 5 bits, and 6 is SEI.
        const int type = hevc ? (data[at] >> 1) & 0x3f : data[at] & 0x1f;
        if (type == (hevc ? 39 : 6)) {
            std::vector<std::uint8_t> payload; // without the emulation prevention bytes
            for (std::size_t i = at + (hevc ? 2 : 1); i < at + length; ++i) {
                // Emulation prevention drops a 0x03 that follows two zero bytes. For example, 00
                // 00 03 01 becomes 00 00 01.
                if (data[i] == 3 && payload.size() >= 2 && payload[payload.size() - 1] == 0 &&
                    payload[payload.size() - 2] == 0)
                    continue;
                payload.push_back(data[i]);
            }
            // Each message codes its type, then its size, as a run of 0xff bytes (255 each) plus
            // one final byte, so ff 05 is type 260. The scan stops at 0x80, the trailing bits, or
            // when fewer than two bytes remain.
            for (std::size_t i = 0; i + 1 < payload.size() && payload[i] != 0x80;) {
                int kind = 0, bytes = 0;
                while (i < payload.size() && payload[i] == 0xff)
                    kind += payload[i++];
                if (i < payload.size())
                    kind += payload[i++];
                while (i < payload.size() && payload[i] == 0xff)
                    bytes += payload[i++];
                if (i < payload.size())
                    bytes += payload[i++];
                types.insert(kind);
                i += static_cast<std::size_t>(bytes);
            }
        }
        at += length;
    }
    return types;
}

} // namespace

// Maps limited-range luma 16–235 to full-range grey 0–255, clamped. For example, 60 gives 44 × 255
// / 219 = 51, and 235 gives 255.
int patternGrey(int x, int y, int index) {
    return std::clamp((patternLuma(x, y, index) - 16) * 255 / 219, 0, 255);
}

bool writeTestClip(const std::filesystem::path& path, const TestClipSpec& spec) {
    // This sets FFmpeg's global log level, so encoder messages stay out of the test output;
    // failures are still reported through CHECK_AV.
    av_log_set_level(AV_LOG_QUIET);
    return ClipWriter(spec).write(path);
}

// Opens the file, probes its streams and copies the container metadata. It then opens a decoder
// for the chosen video stream and for each audio stream, feeds it every packet, and finally
// flushes each decoder. A failure to open the file or a decoder fails the test and returns
// whatever has been gathered so far.
DecodedClip decodeClip(const std::filesystem::path& path) {
    DecodedClip clip;
    AVFormatContext* raw = nullptr;
    const std::string url = "file:" + path.string();
    if (avformat_open_input(&raw, url.c_str(), nullptr, nullptr) < 0) {
        ADD_FAILURE() << "cannot open " << path;
        return clip;
    }
    std::unique_ptr<AVFormatContext, InputFree> input(raw);
    // Probing fills in parameters, such as the pixel format, that the headers alone may leave
    // unset.
    avformat_find_stream_info(raw, nullptr);
    // An empty key with AV_DICT_IGNORE_SUFFIX matches every entry, so the loop walks the whole
    // dictionary.
    for (const AVDictionaryEntry* entry = nullptr;
         (entry = av_dict_get(raw->metadata, "", entry, AV_DICT_IGNORE_SUFFIX));)
        clip.metadata[entry->key] = entry->value;
    clip.indexFirst = moovBeforeMdat(path);

    // Only the stream FFmpeg ranks as the best video is decoded as video; other video streams are
    // skipped, while every audio stream is decoded.
    const int videoIndex = av_find_best_stream(raw, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    std::map<int, Codec> decoders;
    for (unsigned i = 0; i < raw->nb_streams; ++i) {
        AVStream* stream = raw->streams[i];
        const bool isVideo = static_cast<int>(i) == videoIndex;
        const bool isAudio = stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
        if (!isVideo && !isAudio)
            continue;
        // Duration is 0 when the stream gives none, and otherwise ticks × time base. For example,
        // 90000 ticks at 1/90000 is 1 s.
        const double duration = stream->duration > 0 ? stream->duration * av_q2d(stream->time_base) : 0;
        if (isVideo) {
            const AVCodecParameters* parameters = stream->codecpar;
            clip.videoCodec = parameters->codec_id;
            clip.videoCodecTag = parameters->codec_tag;
            clip.videoProfile = parameters->profile;
            clip.videoPixelFormat = static_cast<AVPixelFormat>(parameters->format);
            clip.colorPrimaries = parameters->color_primaries;
            clip.colorTransfer = parameters->color_trc;
            clip.colorSpace = parameters->color_space;
            clip.colorRange = parameters->color_range;
            clip.dolbyVision = av_stream_get_side_data(stream, AV_PKT_DATA_DOVI_CONF, nullptr) != nullptr;
            clip.storedSize = QSize(stream->codecpar->width, stream->codecpar->height);
            clip.videoDuration = duration;
            std::size_t size = 0;
            if (const auto* m = reinterpret_cast<const std::int32_t*>(
                    av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size))) {
                // Integer division drops any fraction, so only entries of −1, 0 and 1 come back
                // exactly: 65536 becomes 1 and −65536 becomes −1.
                clip.displayMatrix =
                    std::array<int, 4>{m[0] / 65536, m[1] / 65536, m[3] / 65536, m[4] / 65536};
            }
        } else {
            clip.audioCodecs.push_back(stream->codecpar->codec_id);
            clip.audioDurations.push_back(duration);
            // The audio vectors grow in stream order; receive() finds a stream's slot by counting.
            clip.audioSamples.push_back(0);
        }
        const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
        Codec decoder(avcodec_alloc_context3(codec));
        avcodec_parameters_to_context(decoder.get(), stream->codecpar);
        // Giving the decoder the stream's time base lets it interpret packet stamps when it
        // computes best_effort_timestamp.
        decoder->pkt_timebase = stream->time_base;
        if (avcodec_open2(decoder.get(), codec, nullptr) < 0) {
            ADD_FAILURE() << "cannot decode stream " << i << " of " << path;
            return clip;
        }
        decoders[static_cast<int>(i)] = std::move(decoder);
    }

    Packet packet(av_packet_alloc());
    Frame frame(av_frame_alloc());
    std::unique_ptr<SwsContext, SwsFree> sws;
    // Pulls every frame the decoder holds for one stream. The first video frame also supplies the
    // HDR side data and the raw luma plane.
    auto receive = [&](int index) {
        AVCodecContext* decoder = decoders[index].get();
        while (avcodec_receive_frame(decoder, frame.get()) >= 0) {
            if (index == videoIndex) {
                if (clip.frames.empty()) {
                    if (const AVFrameSideData* side =
                            av_frame_get_side_data(frame.get(), AV_FRAME_DATA_MASTERING_DISPLAY_METADATA))
                        clip.masteringDisplay =
                            *reinterpret_cast<const AVMasteringDisplayMetadata*>(side->data);
                    if (const AVFrameSideData* side =
                            av_frame_get_side_data(frame.get(), AV_FRAME_DATA_CONTENT_LIGHT_LEVEL))
                        clip.contentLight = *reinterpret_cast<const AVContentLightMetadata*>(side->data);
                    // Formats deeper than 8 bits store 16-bit samples, so luma is read as uint16_t
                    // for, say, 10-bit video.
                    const bool wide =
                        av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format))->comp[0].depth > 8;
                    for (int y = 0; y < frame->height; ++y) {
                        const std::uint8_t* row =
                            frame->data[0] + static_cast<std::ptrdiff_t>(y) * frame->linesize[0];
                        for (int x = 0; x < frame->width; ++x)
                            clip.firstLuma.push_back(wide ? reinterpret_cast<const std::uint16_t*>(row)[x]
                                                          : row[x]);
                    }
                }
                QImage image(frame->width, frame->height, QImage::Format_RGB32);
                // A new conversion context is made for each frame, so a change of size or format
                // between frames is followed.
                sws.reset(sws_getContext(
                    frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), frame->width,
                    frame->height, AV_PIX_FMT_RGB32, SWS_POINT, nullptr, nullptr, nullptr));
                // FFmpeg's RGB32 is packed native-endian 0xAARRGGBB, the same layout as
                // QImage::Format_RGB32, so swscale writes straight into the image's single plane.
                std::uint8_t* planes[4] = {image.bits(), nullptr, nullptr, nullptr};
                const int strides[4] = {static_cast<int>(image.bytesPerLine()), 0, 0, 0};
                sws_scale(sws.get(), frame->data, frame->linesize, 0, frame->height, planes, strides);
                clip.frames.push_back(image);
                clip.times.push_back(frame->best_effort_timestamp * av_q2d(raw->streams[index]->time_base));
            } else {
                // decoders is a std::map ordered by stream index, so counting the non-video keys
                // before this one gives the stream's slot in audioSamples. For example, with video
                // at 0 and audio at 1 and 2, stream 2 is slot 1.
                int audioOrdinal = 0;
                for (const auto& [other, unused] : decoders) {
                    if (other == index)
                        break;
                    if (other != videoIndex)
                        ++audioOrdinal;
                }
                clip.audioSamples[audioOrdinal] += frame->nb_samples;
            }
            // The frame is unreferenced so the next avcodec_receive_frame can fill it again.
            av_frame_unref(frame.get());
        }
    };
    while (av_read_frame(raw, packet.get()) >= 0) {
        const int index = packet->stream_index;
        // Checking continues until some video packet yields at least one SEI type, so the result
        // comes from the first such packet.
        if (index == videoIndex && clip.firstSeiTypes.empty() &&
            (clip.videoCodec == AV_CODEC_ID_H264 || clip.videoCodec == AV_CODEC_ID_HEVC))
            clip.firstSeiTypes = seiTypes(*packet, clip.videoCodec);
        if (decoders.contains(index)) {
            avcodec_send_packet(decoders[index].get(), packet.get());
            receive(index);
        }
        av_packet_unref(packet.get());
    }
    // A null packet puts each decoder into draining mode, and receive() then collects the frames
    // it held back.
    for (auto& [index, decoder] : decoders) {
        avcodec_send_packet(decoder.get(), nullptr);
        receive(index);
    }
    return clip;
}

// The matrix [a b; c d] sends stored pixel (p, q) to x = a·p + c·q and y = b·p + d·q, adding w − 1
// or h − 1 for each negative term so that coordinates start at 0. A quarter turn (a = 0) swaps
// width and height. For example, {0, 1, −1, 0} on a 4×2 frame gives a 2×4 result, and (0, 0) lands
// at (1, 0).
QImage uprightFrame(const QImage& stored, const std::array<int, 4>& matrix) {
    const auto [a, b, c, d] = matrix;
    const int w = stored.width(), h = stored.height();
    QImage result(a == 0 ? QSize(h, w) : QSize(w, h), stored.format());
    for (int q = 0; q < h; ++q) {
        for (int p = 0; p < w; ++p) {
            const int x = a * p + c * q + (a < 0 ? w - 1 : 0) + (c < 0 ? h - 1 : 0);
            const int y = b * p + d * q + (b < 0 ? w - 1 : 0) + (d < 0 ? h - 1 : 0);
            result.setPixel(x, y, stored.pixel(p, q));
        }
    }
    return result;
}

// Reads every packet and returns the largest byte position seen. Packets with an unknown position
// (−1) never exceed the starting 0, so a file without known positions gives 0.
std::int64_t lastSampleOffset(const std::filesystem::path& path) {
    AVFormatContext* raw = nullptr;
    const std::string url = "file:" + path.string();
    if (avformat_open_input(&raw, url.c_str(), nullptr, nullptr) < 0) {
        ADD_FAILURE() << "cannot open " << path;
        return 0;
    }
    std::unique_ptr<AVFormatContext, InputFree> input(raw);
    Packet packet(av_packet_alloc());
    std::int64_t last = 0;
    while (av_read_frame(raw, packet.get()) >= 0) {
        last = std::max(last, packet->pos);
        av_packet_unref(packet.get());
    }
    return last;
}

} // namespace qm::test
