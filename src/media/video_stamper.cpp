/*
 * Turns a video file into a stamped MP4 by demuxing the source, decoding its chosen video stream,
 * converting or tone mapping each frame to one encoder format, blending the overlay, re-encoding
 * as H.264 or HEVC and muxing the result with each audio stream either copied or transcoded.
 * StampSession holds all the state of one run, and run drives the packet loop. The encoder, the
 * overlay and the MP4 header are set up only when the first decoded frame arrives, so audio read
 * before then waits in a queue until startMuxing flushes it. stampVideo checks the options and the
 * frame size, then has the session write into a temporary file that is published only after run
 * succeeds. stampVideoAsync runs stampVideo on a thread pool and posts progress and completion to
 * the main queue.
 */
#include "media/video_stamper.h"

#include "media/hdr_tone_mapper.h"
#include "media/overlay_placement.h"
#include "media/video_audio_transcoder.h"
#include "media/video_encoding.h"
#include "media/video_ffmpeg.h"
#include "media/video_overlay.h"
#include "media/video_source.h"
#include "platform/main_queue.h"

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include <QThreadPool>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <deque>
#include <map>
#include <optional>
#include <string_view>

namespace qm {

namespace {

using Clock = std::chrono::steady_clock;

// checkOptions accepts only these names for the encoder's "preset" option, so a misspelt preset
// fails before any file is opened rather than when the encoder starts.
constexpr std::array<std::string_view, 10> kPresets = {"ultrafast", "superfast", "veryfast", "faster",
                                                       "fast",      "medium",    "slow",     "slower",
                                                       "veryslow",  "placebo"};

// Audio codecs an MP4 file carries that players read; anything else is re-encoded to AAC.
constexpr std::array kCopiedAudio = {AV_CODEC_ID_AAC,  AV_CODEC_ID_MP3,  AV_CODEC_ID_MP2, AV_CODEC_ID_AC3,
                                     AV_CODEC_ID_EAC3, AV_CODEC_ID_ALAC, AV_CODEC_ID_OPUS};

// Stream side data that describes how to show the picture; it stays valid for the re-encoded frames.
constexpr std::array kKeptSideData = {AV_PKT_DATA_DISPLAYMATRIX, AV_PKT_DATA_STEREO3D, AV_PKT_DATA_SPHERICAL,
                                      AV_PKT_DATA_MASTERING_DISPLAY_METADATA,
                                      AV_PKT_DATA_CONTENT_LIGHT_LEVEL};

// Audio that waits for the video encoder to start; the video decoder's delay is a few frames, so this is
// reached only by a file whose video starts long after its audio.
constexpr std::size_t kMaxPendingBytes = 64 << 20;

// report() sends at most one non-final update per interval; the final report ignores it.
constexpr auto kProgressInterval = std::chrono::milliseconds(100);

// The largest frame H.264 defines (level 6.2: 139 264 macroblocks of 16 × 16 pixels, e.g. 8192 × 4320);
// HEVC's largest (level 6.2: 35 651 584 luma samples) is the same.
constexpr std::int64_t kMaxPixels = 139264 * 256;

// The output context may be freed before avio_open succeeded, so pb can be null here. After run
// closes pb itself with avio_closep, pb is null again and only the context is freed.
struct OutputDeleter {
    void operator()(AVFormatContext* context) const {
        if (context->pb)
            avio_closep(&context->pb);
        avformat_free_context(context);
    }
};
using OutputPtr = std::unique_ptr<AVFormatContext, OutputDeleter>;

// Frees the option dictionary on every return path, including what avcodec_open2 or
// avformat_write_header leave in it as unused options.
struct DictionaryOwner {
    AVDictionary* dictionary = nullptr;
    ~DictionaryOwner() { av_dict_free(&dictionary); }
};

// CRF is optional and is range-checked only when set: 52 or -1 fails, 0 and 51 pass. A thread
// count of 0 is allowed and means automatic.
Result<void> checkOptions(const VideoStampOptions& options) {
    if (std::find(kPresets.begin(), kPresets.end(), options.preset) == kPresets.end())
        return fail(ErrorCode::InvalidArgument, "unknown encoder preset \"" + options.preset + "\"");
    if (options.crf && (*options.crf < 0 || *options.crf > 51))
        return fail(ErrorCode::InvalidArgument, "the CRF must be between 0 and 51");
    if (options.threads < 0)
        return fail(ErrorCode::InvalidArgument, "the thread count must not be negative");
    return {};
}

// One stamping from an opened source into a file: demux, decode, blend, encode, mux.
class StampSession {
public:
    // Only references are kept, so source, elements, options and the progress callback must
    // outlive the session. cancel may be null, which cancelled() treats as never cancelled.
    StampSession(VideoSource& source, const std::vector<VideoElement>& elements,
                 const VideoStampOptions& options, const VideoProgressCallback& progress,
                 const std::atomic<bool>* cancel)
        : source_(source), elements_(elements), options_(options), progress_(progress), cancel_(cancel) {}

    // Opens the output, checks the index, reads every packet, then flushes the video decoder, the
    // video encoder and the audio transcoders in that order before writing the trailer and closing
    // the file.
    Result<void> run(const std::filesystem::path& output);

private:
    // A null transcoder means the input packets are copied unchanged into stream outputIndex.
    struct AudioRoute {
        int outputIndex = -1;
        std::unique_ptr<VideoAudioTranscoder> transcoder;
    };
    // Keeps the time base the packet's stamps are in, because rescaling to the output stream
    // happens only once the header is written.
    struct PendingPacket {
        AvPacketPtr packet;
        AVRational timeBase;
    };

    Result<void> openOutput(const std::filesystem::path& output);
    Result<void> checkIndex() const;
    void shiftToZero(AVPacket* packet) const;
    Result<void> addAudio(int inputIndex);
    Result<void> decodeVideo(const AVPacket* packet);
    Result<void> stampFrame(AVFrame* frame);
    Result<void> openEncoder(const AVFrame* frame);
    Result<AVFrame*> convert(AVFrame* frame);
    Result<AVFrame*> toneMap(AVFrame* frame);
    Result<void> rescale(const AVFrame* frame, AVFrame* target, AVPixelFormat format, AVColorSpace space,
                         bool fullRange);
    Result<void> encode(AVFrame* frame);
    Result<void> write(AVPacket* packet, AVRational timeBase);
    Result<void> startMuxing();
    void report(bool final);
    // A relaxed load is enough since only the flag itself is read; it is polled per packet, per
    // frame and once more before the trailer.
    bool cancelled() const { return cancel_ && cancel_->load(std::memory_order_relaxed); }
    // Every session error names the source file, not the temporary output.
    Error error(ErrorCode code, const std::string& message) const {
        return Error{code, message, source_.path().string()};
    }

    VideoSource& source_;
    const std::vector<VideoElement>& elements_;
    const VideoStampOptions& options_;
    const VideoProgressCallback& progress_;
    const std::atomic<bool>* cancel_;

    // Freed through OutputDeleter, which also closes the file if run did not get that far.
    OutputPtr output_;
    // Created first in openOutput, so it is output stream 0; its codec parameters are filled in
    // only by openEncoder.
    AVStream* videoOut_ = nullptr;
    // Keyed by the input stream index; packets of input streams not in this map or the video
    // stream are dropped.
    std::map<int, AudioRoute> audio_;
    std::deque<PendingPacket> pending_;
    // Sum of the sizes of the packets in pending_, bounded by kMaxPendingBytes; reset once they
    // are flushed.
    std::size_t pendingBytes_ = 0;
    // Set by startMuxing after the header is written; until then write queues packets instead of
    // muxing them.
    bool muxing_ = false;

    // Stays null until the first decoded frame; run takes a null encoder after the decoder flush
    // to mean the track had no frames.
    AvCodecContextPtr encoder_;
    VideoOverlay overlay_;
    // Reused through sws_getCachedContext, so a new scaler is built only when the source size or
    // format changes.
    SwsContextPtr converter_;
    // Receives each decoded frame and is unreferenced after every stampFrame call.
    AvFramePtr decoded_ = makeAvFrame();
    // Target of rescale and toneMap; stampFrame unreferences it after each encode so its buffer
    // can be reallocated.
    AvFramePtr converted_ = makeAvFrame();
    // Present only when the chosen encoding asks for tone mapping; convert then goes through
    // toneMap.
    std::optional<HdrToneMapper> toneMapper_;
    AvFramePtr wide_ = makeAvFrame(); ///< an HDR frame brought to 10-bit 4:2:0 for the tone mapper
    // Reused for every packet the video encoder returns.
    AvPacketPtr encoded_ = makeAvPacket();
    std::map<std::int64_t, std::int64_t>
        durations_; ///< frame duration by time stamp, until its packet is out
    // Time stamps here are in the input stream's time base, which is also the encoder's.
    std::int64_t lastPts_ = AV_NOPTS_VALUE;
    // Starts at 1 so a first frame without a time stamp or duration still gets a positive step.
    std::int64_t lastDuration_ = 1;
    // The first frame's time stamp, subtracted in report so progress counts from the stream's
    // start.
    std::int64_t firstPts_ = AV_NOPTS_VALUE;
    std::int64_t frames_ = 0;

    Clock::time_point started_ = Clock::now();
    // Starting one interval in the past lets the first frame report at once.
    Clock::time_point lastReport_ = started_ - kProgressInterval;
};

// Errors about the output name its folder: the temporary file's own name means nothing to anyone.
Result<void> StampSession::openOutput(const std::filesystem::path& output) {
    AVFormatContext* raw = nullptr;
    const std::string url = avFileUrl(output);
    // The muxer is named explicitly because the output path is a temporary name whose extension
    // cannot select the format.
    if (const int made = avformat_alloc_output_context2(&raw, nullptr, "mp4", url.c_str()); made < 0)
        return std::unexpected(
            avError(ErrorCode::Internal, "cannot set up the MP4 writer", made, output.parent_path()));
    // Ownership is taken before avio_open, so a failed open still frees the context.
    output_.reset(raw);
    if (const int opened = avio_open(&raw->pb, url.c_str(), AVIO_FLAG_WRITE); opened < 0)
        return std::unexpected(
            avError(ErrorCode::Io, "cannot write the stamped video", opened, output.parent_path()));

    AVFormatContext* input = source_.format();
    // With flags 0, keys copied later overwrite earlier ones; the "location" check that follows
    // sees the copied container keys.
    av_dict_copy(&raw->metadata, input->metadata, 0);
    // QuickTime movies keep their place in a metadata key of their own; MP4 players read "location".
    if (!av_dict_get(raw->metadata, "location", nullptr, 0)) {
        if (const auto* entry =
                av_dict_get(input->metadata, "com.apple.quicktime.location.ISO6709", nullptr, 0))
            av_dict_set(&raw->metadata, "location", entry->value, 0);
    }

    // The video stream is added before any audio so it takes index 0; its parameters are filled in
    // later, in openEncoder.
    videoOut_ = avformat_new_stream(raw, nullptr);
    if (!videoOut_)
        return fail(ErrorCode::Io, "out of memory");
    // Every audio stream of the input is carried over; subtitle, data and extra video streams get
    // no output stream.
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        if (input->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            if (auto added = addAudio(static_cast<int>(i)); !added)
                return added;
        }
    }
    return {};
}

Result<void> StampSession::addAudio(int inputIndex) {
    const AVStream* input = source_.format()->streams[inputIndex];
    AVStream* stream = avformat_new_stream(output_.get(), nullptr);
    if (!stream)
        return fail(ErrorCode::Io, "out of memory");
    AudioRoute route;
    route.outputIndex = stream->index;
    const AVCodecID codec = input->codecpar->codec_id;
    // Copying needs both membership in kCopiedAudio and the MP4 muxer's own answer of 1
    // (supported); anything else goes through a transcoder.
    const bool copied = std::find(kCopiedAudio.begin(), kCopiedAudio.end(), codec) != kCopiedAudio.end() &&
                        avformat_query_codec(output_->oformat, codec, FF_COMPLIANCE_NORMAL) == 1;
    if (copied) {
        if (const int set = avcodec_parameters_copy(stream->codecpar, input->codecpar); set < 0)
            return std::unexpected(
                avError(ErrorCode::Internal, "cannot copy the audio", set, source_.path()));
        // A zero tag lets the MP4 muxer pick its own tag instead of keeping the source
        // container's.
        stream->codecpar->codec_tag = 0;
        // The muxer may still change this at header time; write rescales to whatever
        // stream->time_base is when the packet is muxed.
        stream->time_base = input->time_base;
    } else {
        // Tells the transcoder whether its encoder must put its setup data in the header, as the
        // video encoder does in openEncoder.
        const bool globalHeader = output_->oformat->flags & AVFMT_GLOBALHEADER;
        auto transcoder = VideoAudioTranscoder::open(input, globalHeader, source_.path());
        if (!transcoder)
            return std::unexpected(transcoder.error());
        route.transcoder = std::move(*transcoder);
        const AVCodecContext* encoder = route.transcoder->encoder();
        if (const int set = avcodec_parameters_from_context(stream->codecpar, encoder); set < 0)
            return std::unexpected(
                avError(ErrorCode::Internal, "cannot set up the audio", set, source_.path()));
        stream->time_base = encoder->time_base;
    }
    // Disposition and metadata (such as the default flag or a language tag) follow the audio into
    // the output.
    stream->disposition = input->disposition;
    av_dict_copy(&stream->metadata, input->metadata, 0);
    audio_.emplace(inputIndex, std::move(route));
    return {};
}

void StampSession::shiftToZero(AVPacket* packet) const {
    // As ffmpeg does, the file's earliest time stamp becomes zero, so a source that starts late (a transport
    // stream, a cut recording) gives an MP4 that starts at once; every stream moves alike, keeping them in
    // step and each frame's spacing unchanged.
    const std::int64_t start = source_.format()->start_time;
    // Nothing to shift when the container gives no start time or already starts at 0.
    if (start == AV_NOPTS_VALUE || start == 0)
        return;
    // The offset is rescaled per stream: a start of 1 400 000 in AV_TIME_BASE units (1.4 s)
    // becomes 126 000 in a 1/90000 time base.
    const std::int64_t offset =
        av_rescale_q(start, AV_TIME_BASE_Q, source_.format()->streams[packet->stream_index]->time_base);
    if (packet->pts != AV_NOPTS_VALUE)
        packet->pts -= offset;
    if (packet->dts != AV_NOPTS_VALUE)
        packet->dts -= offset;
}

Result<void> StampSession::checkIndex() const {
    // A file cut at a sample boundary reads without an error up to the cut; its index (MP4, QuickTime,
    // AVI) still lists the samples beyond it, which shows the loss before any work is done.
    AVFormatContext* input = source_.format();
    // A size of 0 or less (unknown, as on a pipe) skips the check.
    const std::int64_t size = input->pb ? avio_size(input->pb) : -1;
    if (size <= 0)
        return {};
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        // Only the streams that will be written are checked: the chosen video stream and the
        // routed audio streams.
        if (static_cast<int>(i) != source_.streamIndex() && !audio_.contains(static_cast<int>(i)))
            continue;
        AVStream* stream = input->streams[i];
        const int entries = avformat_index_get_entries_count(stream);
        for (int entry = 0; entry < entries; ++entry) {
            const AVIndexEntry* sample = avformat_index_get_entry(stream, entry);
            // Entries without a size are skipped. For example, in a 10 000 000-byte file an entry
            // at 9 950 000 with 80 000 bytes ends past the end, so the file is rejected.
            if (sample->size > 0 && sample->pos + sample->size > size)
                return std::unexpected(error(ErrorCode::Corrupt, "the video file is truncated"));
        }
    }
    return {};
}

Result<void> StampSession::run(const std::filesystem::path& output) {
    if (auto opened = openOutput(output); !opened)
        return opened;
    if (auto complete = checkIndex(); !complete)
        return complete;
    AVFormatContext* input = source_.format();
    AvPacketPtr packet = makeAvPacket();
    // Each iteration reads one packet, moves its time stamps so the file starts at zero, and hands
    // it to the decoder, an audio transcoder or the muxer.
    for (;;) {
        if (cancelled())
            return std::unexpected(error(ErrorCode::Cancelled, "the stamping was cancelled"));
        const int read = av_read_frame(input, packet.get());
        if (read == AVERROR_EOF)
            break;
        if (read < 0)
            return std::unexpected(
                avError(ErrorCode::Corrupt, "cannot read the video", read, source_.path()));
        // The packet is unreferenced before returning because this path skips the unref at the end
        // of the loop.
        if (packet->flags & AV_PKT_FLAG_CORRUPT) {
            av_packet_unref(packet.get());
            return std::unexpected(error(ErrorCode::Corrupt, "the video file is damaged or truncated"));
        }
        // Shifting before dispatch moves video and audio by the same start time, keeping them in
        // sync.
        shiftToZero(packet.get());
        Result<void> handled;
        // Packets of streams with no route leave handled at its default success and are only
        // unreferenced.
        if (packet->stream_index == source_.streamIndex()) {
            handled = decodeVideo(packet.get());
        } else if (auto route = audio_.find(packet->stream_index); route != audio_.end()) {
            const AVRational timeBase = input->streams[packet->stream_index]->time_base;
            if (route->second.transcoder) {
                const int index = route->second.outputIndex;
                const AVRational encoderBase = route->second.transcoder->encoder()->time_base;
                // Transcoded packets come out in the audio encoder's time base, so that base goes
                // to write with them.
                handled = route->second.transcoder->push(packet.get(), [&](AVPacket* out) {
                    out->stream_index = index;
                    return write(out, encoderBase);
                });
            } else {
                // A copied packet keeps its input time base; only its stream index is rewritten
                // for the output.
                packet->stream_index = route->second.outputIndex;
                handled = write(packet.get(), timeBase);
            }
        }
        // write may already have moved the packet into pending_, leaving it empty; unreferencing
        // is then harmless.
        av_packet_unref(packet.get());
        if (!handled)
            return handled;
    }
    // av_read_frame can end with AVERROR_EOF after an I/O error, so the context's error field
    // tells a clean end from a failed read.
    if (input->pb && input->pb->error && input->pb->error != AVERROR_EOF)
        return std::unexpected(
            avError(ErrorCode::Corrupt, "cannot read the video", input->pb->error, source_.path()));
    // A null packet puts the decoder into draining mode, so the frames it still holds come out and
    // are stamped.
    if (auto flushed = decodeVideo(nullptr); !flushed)
        return flushed;
    if (!encoder_)
        return std::unexpected(error(ErrorCode::Corrupt, "the video track holds no frames"));
    // Drains the video encoder only after the decoder's last frames have been encoded.
    if (auto flushed = encode(nullptr); !flushed)
        return flushed;
    // Audio transcoders are drained last; their packets go through the same interleaving writer.
    for (auto& [index, route] : audio_) {
        if (!route.transcoder)
            continue;
        const int outputIndex = route.outputIndex;
        const AVRational encoderBase = route.transcoder->encoder()->time_base;
        auto flushed = route.transcoder->push(nullptr, [&](AVPacket* out) {
            out->stream_index = outputIndex;
            return write(out, encoderBase);
        });
        if (!flushed)
            return flushed;
    }
    if (cancelled())
        return std::unexpected(error(ErrorCode::Cancelled, "the stamping was cancelled"));
    // The "+faststart" flag set at header time makes the trailer step also move the index to the
    // front of the file.
    if (const int done = av_write_trailer(output_.get()); done < 0)
        return std::unexpected(
            avError(ErrorCode::Io, "cannot write the stamped video", done, output.parent_path()));
    // Closing explicitly reports a failed final write, which the deleter would discard.
    if (const int closed = avio_closep(&output_->pb); closed < 0)
        return std::unexpected(
            avError(ErrorCode::Io, "cannot write the stamped video", closed, output.parent_path()));
    report(true);
    return {};
}

Result<void> StampSession::decodeVideo(const AVPacket* packet) {
    AVCodecContext* decoder = source_.decoder();
    // A null packet after the decoder is already draining returns AVERROR_EOF, which is not an
    // error here.
    const int sent = avcodec_send_packet(decoder, packet);
    if (sent < 0 && sent != AVERROR_EOF)
        return std::unexpected(avError(ErrorCode::Corrupt, "cannot decode the video", sent, source_.path()));
    for (;;) {
        const int received = avcodec_receive_frame(decoder, decoded_.get());
        // EAGAIN means the decoder wants more input; AVERROR_EOF means it is fully drained. Both
        // end this call normally.
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
            return {};
        if (received < 0)
            return std::unexpected(
                avError(ErrorCode::Corrupt, "cannot decode the video", received, source_.path()));
        // decoded_ is unreferenced whether or not stamping worked, so it is empty for the next
        // receive.
        auto stamped = stampFrame(decoded_.get());
        av_frame_unref(decoded_.get());
        if (!stamped)
            return stamped;
    }
}

Result<void> StampSession::stampFrame(AVFrame* frame) {
    if (cancelled())
        return std::unexpected(error(ErrorCode::Cancelled, "the stamping was cancelled"));
    // Frames the decoder flags as damaged stop the run instead of being encoded with artefacts.
    if (frame->decode_error_flags || (frame->flags & AV_FRAME_FLAG_CORRUPT))
        return std::unexpected(error(ErrorCode::Corrupt, "the video data is damaged"));
    // The first frame fixes the encoder's size and format and, through openEncoder, writes the MP4
    // header.
    if (!encoder_) {
        if (auto opened = openEncoder(frame); !opened)
            return opened;
    }
    // Returns the frame itself when it already matches the encoder, otherwise converted_.
    auto target = convert(frame);
    if (!target)
        return std::unexpected(target.error());
    AVFrame* picture = *target;
    if (picture == frame) {
        // Frames the decoder still references (for prediction) are copied before they are drawn on.
        if (const int writable = av_frame_make_writable(picture); writable < 0)
            return std::unexpected(
                avError(ErrorCode::Io, "cannot copy a video frame", writable, source_.path()));
    }
    // The overlay was prepared for the encoder's size and format, which every picture has after
    // convert.
    overlay_.blend(picture);

    // Time stamps pass through in the stream's time base, so a variable frame rate stays as it was; only
    // missing or out-of-order ones are repaired so the MP4 index stays valid.
    std::int64_t pts = frame->best_effort_timestamp;
    // A missing stamp follows the previous frame by its duration: lastPts_ 3000 with lastDuration_
    // 1500 gives 4500.
    if (pts == AV_NOPTS_VALUE)
        pts = lastPts_ == AV_NOPTS_VALUE ? 0 : lastPts_ + lastDuration_;
    // A repeated or backwards stamp becomes one tick after the last, so 4500 after 4500 becomes
    // 4501.
    if (lastPts_ != AV_NOPTS_VALUE && pts <= lastPts_)
        pts = lastPts_ + 1;
    // A frame's duration counts only for the last one (MP4 stores the others as time stamp differences);
    // without one from the container, the interval before it is the best guess at a variable rate.
    std::int64_t duration = frame->pkt_duration;
    if (duration <= 0 && lastPts_ != AV_NOPTS_VALUE)
        duration = pts - lastPts_;
    // With no earlier frame either, one frame interval is used: 30/1 fps in a 1/90000 time base
    // gives 3000 ticks, and never less than 1.
    if (duration <= 0) {
        const AVRational rate = encoder_->framerate;
        duration = rate.num > 0
                       ? std::max<std::int64_t>(av_rescale_q(1, av_inv_q(rate), encoder_->time_base), 1)
                       : lastDuration_;
    }
    if (firstPts_ == AV_NOPTS_VALUE)
        firstPts_ = pts;
    lastPts_ = pts;
    lastDuration_ = duration;
    // Stored by time stamp because the encoder may reorder frames; encode attaches the duration to
    // the packet with the same stamp.
    durations_[pts] = duration;

    picture->pts = pts;
    // Clearing the type lets the encoder choose frame types rather than copying the decoder's.
    picture->pict_type = AV_PICTURE_TYPE_NONE;
    auto encoded = encode(picture);
    // Only the converted copy is unreferenced here; the decoded frame is unreferenced by
    // decodeVideo.
    if (picture != frame)
        av_frame_unref(picture);
    if (!encoded)
        return encoded;
    ++frames_;
    report(false);
    return {};
}

Result<void> StampSession::openEncoder(const AVFrame* frame) {
    const VideoEncoding encoding =
        VideoEncoding::choose(source_.format(), source_.stream(), frame, options_.codec, options_.crf);
    const AVCodec* codec = avcodec_find_encoder_by_name(encoding.encoderName());
    if (!codec)
        return std::unexpected(
            error(ErrorCode::Unsupported, encoding.codec == VideoCodecChoice::Hevc
                                              ? "this build has no HEVC encoder (libx265)"
                                              : "this build has no H.264 encoder (libx264)"));
    const auto decodedFormat = static_cast<AVPixelFormat>(frame->format);
    const AVPixelFormat format = encoding.pixelFormat;

    encoder_.reset(avcodec_alloc_context3(codec));
    AVCodecContext* encoder = encoder_.get();
    if (!encoder)
        return fail(ErrorCode::Io, "out of memory");
    AVStream* input = source_.stream();
    encoder->width = frame->width;
    encoder->height = frame->height;
    encoder->pix_fmt = format;
    // The frame's sample aspect ratio wins; the stream's is used when the frame gives none.
    encoder->sample_aspect_ratio =
        frame->sample_aspect_ratio.num > 0 ? frame->sample_aspect_ratio : input->sample_aspect_ratio;
    // Keeping the input stream's time base lets stampFrame pass time stamps through without
    // rescaling.
    encoder->time_base = input->time_base;
    // The guessed rate is set only when it is a valid fraction; stampFrame uses it for frames with
    // no other duration.
    const AVRational rate = av_guess_frame_rate(source_.format(), input, nullptr);
    if (rate.num > 0 && rate.den > 0)
        encoder->framerate = rate;
    const AVPixFmtDescriptor* decodedDescriptor = av_pix_fmt_desc_get(decodedFormat);
    // RGB sources are converted to YUV, so they are tagged with the colour space
    // effectiveColorSpace picks for this size and with limited range.
    if (decodedDescriptor && (decodedDescriptor->flags & AV_PIX_FMT_FLAG_RGB)) {
        encoder->colorspace = effectiveColorSpace(AVCOL_SPC_UNSPECIFIED, frame->width, frame->height);
        encoder->color_range = AVCOL_RANGE_MPEG;
    } else {
        encoder->colorspace = frame->colorspace;
        encoder->color_range = frame->color_range;
        encoder->chroma_sample_location = frame->chroma_location;
    }
    encoder->color_primaries = frame->color_primaries;
    encoder->color_trc = frame->color_trc;
    // The mapper is built from the source's colour properties, while the output is tagged BT.709
    // with limited range.
    if (encoding.toneMap) {
        toneMapper_.emplace(frame->color_trc, frame->color_primaries, frame->colorspace, frame->color_range,
                            encoding.peakNits);
        encoder->color_primaries = AVCOL_PRI_BT709;
        encoder->color_trc = AVCOL_TRC_BT709;
        encoder->colorspace = AVCOL_SPC_BT709;
        encoder->color_range = AVCOL_RANGE_MPEG;
    }
    // 0 leaves the thread count to the codec, matching the decoder's setting in VideoSource::open.
    encoder->thread_count = options_.threads;
    // MP4 asks for a global header, so the encoder puts its parameter sets in the extradata that
    // the sample entry needs.
    if (output_->oformat->flags & AVFMT_GLOBALHEADER)
        encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    DictionaryOwner settings;
    av_dict_set(&settings.dictionary, "preset", options_.preset.c_str(), 0);
    av_dict_set_int(&settings.dictionary, "crf", encoding.crf, 0);
    if (!encoding.x265Params.empty())
        av_dict_set(&settings.dictionary, "x265-params", encoding.x265Params.c_str(), 0);
    // The preset and CRF go in as private options; any the encoder does not use are left in
    // settings and freed with it.
    if (const int opened = avcodec_open2(encoder, codec, &settings.dictionary); opened < 0)
        return std::unexpected(avError(ErrorCode::Internal,
                                       encoding.codec == VideoCodecChoice::Hevc
                                           ? "cannot start the HEVC encoder"
                                           : "cannot start the H.264 encoder",
                                       opened, source_.path()));

    // The stream takes the opened encoder's parameters, including its extradata.
    if (const int set = avcodec_parameters_from_context(videoOut_->codecpar, encoder); set < 0)
        return std::unexpected(avError(ErrorCode::Internal, "cannot set up the video", set, source_.path()));
    // Apple's players take HEVC only with its parameter sets in the sample entry ("hvc1"), not in the
    // stream ("hev1"); x265 writes them once, into the header, when the muxer asks for a global header.
    if (encoding.codec == VideoCodecChoice::Hevc)
        videoOut_->codecpar->codec_tag = MKTAG('h', 'v', 'c', '1');
    if (options_.note)
        for (const std::string& note : encoding.notes)
            options_.note(note);
    // The muxer may replace this time base when the header is written; write rescales to whatever
    // it ends up as.
    videoOut_->time_base = encoder->time_base;
    videoOut_->avg_frame_rate = input->avg_frame_rate;
    videoOut_->sample_aspect_ratio = encoder->sample_aspect_ratio;
    av_dict_copy(&videoOut_->metadata, input->metadata, 0);
    // Each kept side data type is copied byte for byte from the input stream when present.
    for (const AVPacketSideDataType type : kKeptSideData) {
        // An SDR picture made from HDR has no HDR light levels.
        if (encoding.toneMap &&
            (type == AV_PKT_DATA_MASTERING_DISPLAY_METADATA || type == AV_PKT_DATA_CONTENT_LIGHT_LEVEL))
            continue;
        std::size_t size = 0;
        const std::uint8_t* data = av_stream_get_side_data(input, type, &size);
        if (!data)
            continue;
        std::uint8_t* copy = av_stream_new_side_data(videoOut_, type, size);
        if (!copy)
            return fail(ErrorCode::Io, "out of memory");
        std::memcpy(copy, data, size);
    }

    // The overlay is prepared against the encoder's frame format, colours and pixel aspect, not
    // the decoded frame's.
    VideoFrameFormat target;
    target.size = QSize(encoder->width, encoder->height);
    target.pixelFormat = format;
    target.colorSpace = encoder->colorspace;
    target.colorRange = encoder->color_range;
    target.transfer = encoder->color_trc;
    target.primaries = encoder->color_primaries;
    if (encoder->sample_aspect_ratio.num > 0 && encoder->sample_aspect_ratio.den > 0)
        target.pixelAspect = av_q2d(encoder->sample_aspect_ratio);
    // The overlay is built once; later frames are converted to the same size and format so it
    // still fits.
    overlay_ = VideoOverlay::prepare(elements_, source_.orientation(), target);
    // Elements that yield an empty overlay mean the picture is too small for the stamp.
    if (!elements_.empty() && overlay_.empty())
        return std::unexpected(tooSmallForTheStamp(source_.path().string()));
    // The header can be written now that the video parameters are known; this also flushes the
    // waiting audio.
    return startMuxing();
}

Result<AVFrame*> StampSession::convert(AVFrame* frame) {
    if (toneMapper_)
        return toneMap(frame);
    const AVCodecContext* encoder = encoder_.get();
    // A frame that already matches is used directly; stampFrame then makes it writable before
    // blending.
    if (frame->format == encoder->pix_fmt && frame->width == encoder->width &&
        frame->height == encoder->height)
        return frame;
    // Formats the encoder cannot take, and frames whose size changed mid-stream, become the first frame's
    // format and size.
    if (auto made = rescale(frame, converted_.get(), encoder->pix_fmt, encoder->colorspace,
                            encoder->color_range == AVCOL_RANGE_JPEG);
        !made)
        return std::unexpected(made.error());
    // Copies time stamps, durations and colour tags from the decoded frame onto the converted one.
    av_frame_copy_props(converted_.get(), frame);
    return converted_.get();
}

Result<AVFrame*> StampSession::toneMap(AVFrame* frame) {
    const AVCodecContext* encoder = encoder_.get();
    AVFrame* wide = frame;
    // The tone mapper takes 10-bit 4:2:0 frames at the encoder's size; anything else is rescaled
    // into wide_ first.
    if (frame->format != AV_PIX_FMT_YUV420P10LE || frame->width != encoder->width ||
        frame->height != encoder->height) {
        // Only the layout, depth and size change here; the colours stay the source's for the mapper.
        if (auto made = rescale(frame, wide_.get(), AV_PIX_FMT_YUV420P10LE, frame->colorspace,
                                frame->color_range == AVCOL_RANGE_JPEG);
            !made)
            return std::unexpected(made.error());
        wide = wide_.get();
    }
    AVFrame* target = converted_.get();
    target->format = encoder->pix_fmt;
    target->width = encoder->width;
    target->height = encoder->height;
    // converted_ was unreferenced after the previous encode, so a fresh buffer is allocated for
    // each frame.
    if (const int allocated = av_frame_get_buffer(target, 0); allocated < 0)
        return std::unexpected(
            avError(ErrorCode::Io, "cannot convert a video frame", allocated, source_.path()));
    toneMapper_->map(wide, target);
    // wide_ is only an intermediate and is released once mapped.
    if (wide != frame)
        av_frame_unref(wide);
    // Copying props also copies the HDR colour tags, so they are overwritten with the encoder's
    // SDR tags.
    av_frame_copy_props(target, frame);
    target->color_primaries = encoder->color_primaries;
    target->color_trc = encoder->color_trc;
    target->colorspace = encoder->colorspace;
    target->color_range = encoder->color_range;
    return target;
}

Result<void> StampSession::rescale(const AVFrame* frame, AVFrame* target, AVPixelFormat format,
                                   AVColorSpace space, bool fullRange) {
    const AVCodecContext* encoder = encoder_.get();
    const auto sourceFormat = static_cast<AVPixelFormat>(frame->format);
    // The old context is released into the call, which reuses it when the parameters match and
    // otherwise frees it and builds a new one. The output is always the encoder's size, so frames
    // whose size changes are scaled back.
    converter_.reset(sws_getCachedContext(converter_.release(), frame->width, frame->height, sourceFormat,
                                          encoder->width, encoder->height, format, SWS_BICUBIC, nullptr,
                                          nullptr, nullptr));
    if (!converter_)
        return std::unexpected(error(ErrorCode::Unsupported, "cannot convert the video's pixel format"));
    const int* from = swsCoefficients(frame->colorspace, frame->width, frame->height);
    const int* to = swsCoefficients(space, encoder->width, encoder->height);
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(sourceFormat);
    // RGB input counts as full range even when the frame does not say so.
    const bool sourceFull =
        frame->color_range == AVCOL_RANGE_JPEG || (descriptor && (descriptor->flags & AV_PIX_FMT_FLAG_RGB));
    // Brightness 0 with contrast and saturation 1 << 16 (1.0 in 16.16 fixed point) leaves the
    // picture as is apart from the matrix and range conversion.
    sws_setColorspaceDetails(converter_.get(), from, sourceFull, to, fullRange, 0, 1 << 16, 1 << 16);
    target->format = format;
    target->width = encoder->width;
    target->height = encoder->height;
    if (const int allocated = av_frame_get_buffer(target, 0); allocated < 0)
        return std::unexpected(
            avError(ErrorCode::Io, "cannot convert a video frame", allocated, source_.path()));
    sws_scale(converter_.get(), frame->data, frame->linesize, 0, frame->height, target->data,
              target->linesize);
    return {};
}

Result<void> StampSession::encode(AVFrame* frame) {
    // A null frame flushes the encoder, and the loop then drains every remaining packet.
    AVCodecContext* encoder = encoder_.get();
    if (const int sent = avcodec_send_frame(encoder, frame); sent < 0)
        return std::unexpected(avError(ErrorCode::Internal, "cannot encode the video", sent, source_.path()));
    for (;;) {
        const int received = avcodec_receive_packet(encoder, encoded_.get());
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
            return {};
        if (received < 0)
            return std::unexpected(
                avError(ErrorCode::Internal, "cannot encode the video", received, source_.path()));
        // The frame's recorded duration is attached and its entry removed, so durations_ holds
        // only frames still inside the encoder.
        if (auto known = durations_.find(encoded_->pts); known != durations_.end()) {
            encoded_->duration = known->second;
            durations_.erase(known);
        }
        encoded_->stream_index = videoOut_->index;
        // Packets are in the encoder's time base, which write rescales to the output stream's.
        auto written = write(encoded_.get(), encoder->time_base);
        av_packet_unref(encoded_.get());
        if (!written)
            return written;
    }
}

Result<void> StampSession::startMuxing() {
    DictionaryOwner settings;
    // "+faststart" makes the muxer put the index before the media data when the trailer is
    // written.
    av_dict_set(&settings.dictionary, "movflags", "+faststart", 0);
    if (const int started = avformat_write_header(output_.get(), &settings.dictionary); started < 0)
        return std::unexpected(
            avError(ErrorCode::Io, "cannot write the stamped video", started, source_.path()));
    // Set before flushing so the queued packets go to the muxer instead of back into the queue.
    muxing_ = true;
    // Queued packets are written in the order they were read, each with its own time base.
    while (!pending_.empty()) {
        PendingPacket next = std::move(pending_.front());
        pending_.pop_front();
        if (auto written = write(next.packet.get(), next.timeBase); !written)
            return written;
    }
    pendingBytes_ = 0;
    return {};
}

Result<void> StampSession::write(AVPacket* packet, AVRational timeBase) {
    if (!muxing_) {
        // The MP4 header needs the video encoder's parameters; audio read before the first video frame waits.
        pendingBytes_ += static_cast<std::size_t>(packet->size);
        if (pendingBytes_ > kMaxPendingBytes)
            return std::unexpected(
                error(ErrorCode::Unsupported, "the audio runs too far ahead of the video"));
        AvPacketPtr copy = makeAvPacket();
        // Moving the reference leaves the caller's packet empty, so the caller's own unref frees
        // nothing twice.
        av_packet_move_ref(copy.get(), packet);
        pending_.push_back({std::move(copy), timeBase});
        return {};
    }
    AVStream* stream = output_->streams[packet->stream_index];
    av_packet_rescale_ts(packet, timeBase, stream->time_base);
    // The input's byte position means nothing in the output file, so it is cleared.
    packet->pos = -1;
    // The interleaving writer takes the packet's data and orders packets of all streams by time.
    if (const int written = av_interleaved_write_frame(output_.get(), packet); written < 0)
        return std::unexpected(
            avError(ErrorCode::Io, "cannot write the stamped video", written, source_.path()));
    return {};
}

void StampSession::report(bool final) {
    if (!progress_)
        return;
    const auto now = Clock::now();
    // Non-final reports closer together than kProgressInterval are dropped.
    if (!final && now - lastReport_ < kProgressInterval)
        return;
    lastReport_ = now;
    VideoStampProgress progress;
    progress.frames = frames_;
    const double seconds = std::chrono::duration<double>(now - started_).count();
    // Frames per second over the whole run so far, 0 when no time has passed.
    progress.framesPerSecond = seconds > 0 ? frames_ / seconds : 0;
    if (final) {
        progress.fraction = 1;
    } else {
        const AVStream* stream = source_.stream();
        // The stream's duration is used first; otherwise the container's duration is rescaled from
        // AV_TIME_BASE units to the stream's time base.
        std::int64_t total = stream->duration;
        if (total <= 0 && source_.format()->duration > 0)
            total = av_rescale_q(source_.format()->duration, AV_TIME_BASE_Q, stream->time_base);
        if (total > 0)
            progress.fraction =
                static_cast<double>(lastPts_ + lastDuration_ - firstPts_) / static_cast<double>(total);
        else if (const std::int64_t size = avio_size(source_.format()->pb); size > 0)
            progress.fraction =
                static_cast<double>(avio_tell(source_.format()->pb)) / static_cast<double>(size);
        // Stamps past the stated duration could give more than 1, so the fraction is clamped.
        progress.fraction = std::clamp(progress.fraction, 0.0, 1.0);
    }
    progress_(progress);
}

} // namespace

Result<std::filesystem::path>
stampVideo(const std::filesystem::path& input, const std::vector<VideoElement>& elements,
           const VideoDestination& destination, const VideoStampOptions& options,
           const VideoProgressCallback& progress, const std::atomic<bool>* cancel) {
    if (auto valid = checkOptions(options); !valid)
        return std::unexpected(valid.error());
    auto source = VideoSource::open(input, options.threads);
    if (!source)
        return std::unexpected(source.error());
    const QSize stored = source->storedSize();
    // The multiplication is done in 64 bits: 8192 × 4320 = 35 389 440 passes, while 16384 × 16384
    // fails.
    if (static_cast<std::int64_t>(stored.width()) * stored.height() > kMaxPixels)
        return fail(ErrorCode::TooLarge,
                    "the video's frames (" + std::to_string(stored.width()) + " × " +
                        std::to_string(stored.height()) + ") are larger than H.264 and HEVC can carry",
                    input.string());
    // The session writes into this file's temporary path; publish is reached only after run
    // succeeds.
    auto file = AtomicFile::create(destination.directory);
    if (!file)
        return std::unexpected(file.error());
    {
        // The block ends the session, freeing its output context, before the file is published.
        StampSession session(*source, elements, options, progress, cancel);
        if (auto done = session.run(file->temporaryPath()); !done)
            return std::unexpected(done.error());
    }
    // The output is published under the destination's name with an ".mp4" extension.
    return file->publish(destination.name, ".mp4");
}

void stampVideoAsync(std::filesystem::path input, std::vector<VideoElement> elements,
                     VideoDestination destination, VideoStampOptions options, VideoProgressCallback progress,
                     VideoStampCompletion completion, std::shared_ptr<std::atomic<bool>> cancel,
                     QThreadPool* pool) {
    // With no pool given, the work goes to Qt's global thread pool.
    if (!pool)
        pool = QThreadPool::globalInstance();
    // Everything is moved into the task, so the caller's arguments need not outlive the call.
    pool->start([input = std::move(input), elements = std::move(elements),
                 destination = std::move(destination), options = std::move(options),
                 progress = std::move(progress), completion = std::move(completion),
                 cancel = std::move(cancel)]() mutable {
        // Each report is copied into a main-queue task, so the progress callback runs on the main
        // thread, never on the worker.
        VideoProgressCallback relay;
        if (progress) {
            relay = [progress](const VideoStampProgress& report) {
                MainQueue::shared().post([progress, report] { progress(report); });
            };
        }
        // cancel.get() is null when no flag was given, which the session treats as never
        // cancelled.
        auto result = stampVideo(input, elements, destination, options, relay, cancel.get());
        // The result, success or error, is delivered on the main queue; a null completion is
        // skipped.
        MainQueue::shared().post([completion = std::move(completion), result = std::move(result)]() mutable {
            if (completion)
                completion(std::move(result));
        });
    });
}

} // namespace qm
