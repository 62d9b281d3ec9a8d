/*
 * Opens a video file for decoding through FFmpeg in a fixed order. It probes the bytes for a
 * container format and rejects still-image demuxers. It then opens the demuxer with only the file
 * protocol allowed, reads stream info, picks a video stream that is not cover art and opens its
 * decoder. The resulting VideoSource owns the format and codec contexts; orientation, stored size
 * and pixel aspect are read from the chosen stream. decodeFirstFrame reads packets onward from
 * wherever the demuxer stands. Each failure becomes an Error coded NotFound, PermissionDenied, Io,
 * Corrupt or Unsupported.
 */
#include "media/video_source.h"

extern "C" {
#include <libavutil/display.h>
}

#include <cstring>
#include <mutex>
#include <system_error>

namespace qm {

namespace {

struct AvioDeleter {
    // avio_closep closes the context and clears the local copy of the pointer it is given.
    void operator()(AVIOContext* context) const { avio_closep(&context); }
};
using AvioPtr = std::unique_ptr<AVIOContext, AvioDeleter>;
using AvDictionaryPtr = std::unique_ptr<AVDictionary, AvDictionaryDeleter>;

// Only local files: a container that names other resources (playlists, concatenation lists) can reach
// nothing but files either.
AvDictionaryPtr fileOnlyOptions() {
    AVDictionary* options = nullptr;
    // av_dict_set allocates the dictionary on its first call; ownership then passes to the
    // returned pointer.
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    return AvDictionaryPtr(options);
}

// The container format judged by the file's bytes alone; the name's extension plays no part, so a text file
// called ".txt" is not taken for a text-mode animation and a video with a wrong extension is still a video.
Result<const AVInputFormat*> probeContent(const std::filesystem::path& path) {
    std::error_code error;
    // The size check sorts missing and unreadable files into distinct error codes before FFmpeg
    // sees them.
    const auto size = std::filesystem::file_size(path, error);
    if (error) {
        if (error == std::errc::no_such_file_or_directory)
            return fail(ErrorCode::NotFound, "the video file does not exist", path.string());
        if (error == std::errc::permission_denied)
            return fail(ErrorCode::PermissionDenied, "the video file cannot be read", path.string());
        return fail(ErrorCode::Io, "the video file cannot be read: " + error.message(), path.string());
    }
    // A zero-byte file is rejected here; probing it could not find any format.
    if (size == 0)
        return fail(ErrorCode::Corrupt, "the video file is empty", path.string());
    AVIOContext* raw = nullptr;
    auto options = fileOnlyOptions();
    // avio_open2 may consume entries and replace the dictionary, so it is handed a raw pointer and
    // whatever is left is freed afterwards, on success or failure.
    AVDictionary* rawOptions = options.release();
    const int opened = avio_open2(&raw, avFileUrl(path).c_str(), AVIO_FLAG_READ, nullptr, &rawOptions);
    av_dict_free(&rawOptions);
    if (opened < 0)
        return std::unexpected(avError(ErrorCode::Io, "cannot open the video file", opened, path));
    // The probing context is closed on return; only the format is kept, and avformat_open_input
    // reopens the file.
    AvioPtr io(raw);
    const AVInputFormat* format = nullptr;
    // An empty URL keeps the file name out of the probe; offset 0 and a maximum probe size of 0
    // select FFmpeg's default probing limit.
    const int probed = av_probe_input_buffer2(io.get(), &format, "", nullptr, 0, 0);
    if (probed < 0 || !format)
        return fail(ErrorCode::Corrupt, "not a video file FFmpeg can read", path.string());
    return format;
}

// FFmpeg writes its progress and warnings to stderr unless told otherwise; callers get every failure as an
// Error, so the library stays quiet unless the program chose a log level of its own.
void quietenLibraryLog() {
    static std::once_flag once;
    // call_once makes concurrent first opens check the level once. The level is lowered only while
    // it is still AV_LOG_INFO, the library default.
    std::call_once(once, [] {
        if (av_log_get_level() == AV_LOG_INFO)
            av_log_set_level(AV_LOG_QUIET);
    });
}

bool isStillImageFormat(const AVInputFormat* format) {
    const std::string_view name = format->name;
    // image2 reads image files, names ending in "_pipe" are FFmpeg's single-image demuxers, and
    // tty renders text files.
    return name == "image2" || name.ends_with("_pipe") || name == "tty";
}

} // namespace

Result<VideoSource> VideoSource::open(const std::filesystem::path& path, int threads) {
    quietenLibraryLog();
    auto format = probeContent(path);
    if (!format)
        return std::unexpected(format.error());
    if (isStillImageFormat(*format))
        return fail(ErrorCode::Unsupported, "a still image, not a video", path.string());

    VideoSource source;
    source.path_ = path;
    AVFormatContext* raw = nullptr;
    AVDictionary* options = fileOnlyOptions().release();
    // Passing the probed format makes FFmpeg use it rather than probe again.
    const int opened = avformat_open_input(&raw, avFileUrl(path).c_str(), *format, &options);
    av_dict_free(&options);
    if (opened < 0)
        return std::unexpected(avError(ErrorCode::Corrupt, "cannot open the video file", opened, path));
    // On failure avformat_open_input frees the context itself. Once it succeeds, format_ owns the
    // context, so each early return below releases it.
    source.format_.reset(raw);
    if (const int found = avformat_find_stream_info(raw, nullptr); found < 0)
        return std::unexpected(avError(ErrorCode::Corrupt, "cannot read the video's streams", found, path));

    int index = av_find_best_stream(raw, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    // The best stream can be an attached picture (cover art, embedded thumbnails). In that case
    // the first other video stream in index order is used, and a file with nothing else has no
    // video track.
    if (index >= 0 && (raw->streams[index]->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
        index = -1;
        for (unsigned i = 0; i < raw->nb_streams && index < 0; ++i) {
            const AVStream* stream = raw->streams[i];
            if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
                !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC))
                index = static_cast<int>(i);
        }
    }
    if (index < 0)
        return fail(ErrorCode::Unsupported, "the file has no video track", path.string());
    const AVCodecID codecId = raw->streams[index]->codecpar->codec_id;
    const AVCodec* codec = avcodec_find_decoder(codecId);
    if (!codec)
        return fail(ErrorCode::Unsupported,
                    std::string("no decoder for the video codec ") + avcodec_get_name(codecId),
                    path.string());
    source.streamIndex_ = index;
    AVStream* stream = raw->streams[index];

    source.decoder_.reset(avcodec_alloc_context3(codec));
    if (!source.decoder_)
        return fail(ErrorCode::Io, "out of memory", path.string());
    AVCodecContext* decoder = source.decoder_.get();
    if (const int copied = avcodec_parameters_to_context(decoder, stream->codecpar); copied < 0)
        return std::unexpected(avError(ErrorCode::Corrupt, "bad video stream parameters", copied, path));
    // Gives the decoder the stream's time base so frame timestamps stay in stream units.
    decoder->pkt_timebase = stream->time_base;
    decoder->thread_count = threads;
    decoder->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    // On failure the partly opened decoder and format context are freed along with source.
    if (const int ready = avcodec_open2(decoder, codec, nullptr); ready < 0)
        return std::unexpected(avError(ErrorCode::Unsupported, "cannot open the video decoder", ready, path));
    return source;
}

bool VideoSource::isVideo(const std::filesystem::path& path) {
    return open(path, 1).has_value();
}

VideoOrientation VideoSource::orientation() const {
    std::size_t size = 0;
    const auto* matrix = reinterpret_cast<const std::int32_t*>(
        av_stream_get_side_data(stream(), AV_PKT_DATA_DISPLAYMATRIX, &size));
    // The matrix is passed only when the side data holds a full 3 × 3 int32 matrix (36 bytes);
    // otherwise nullptr is passed.
    return VideoOrientation::fromDisplayMatrix(size >= 9 * sizeof(std::int32_t) ? matrix : nullptr);
}

QSize VideoSource::storedSize() const {
    // These can be 0 when the header leaves the size open; storedSize in video_probe then decodes
    // a frame.
    return QSize(stream()->codecpar->width, stream()->codecpar->height);
}

double VideoSource::pixelAspect() const {
    const AVRational aspect = av_guess_sample_aspect_ratio(format_.get(), stream(), nullptr);
    // An unknown aspect (num 0) or a malformed one is read as square pixels; 4/3 gives about
    // 1.333.
    return aspect.num > 0 && aspect.den > 0 ? av_q2d(aspect) : 1.0;
}

Result<AvFramePtr> VideoSource::decodeFirstFrame() {
    auto packet = makeAvPacket();
    auto frame = makeAvFrame();
    bool draining = false;
    // Each pass first asks for a frame, because the decoder may already hold one. EAGAIN means it
    // needs more input. After the null flush packet, EAGAIN can no longer be answered with input,
    // so it means no frame.
    for (;;) {
        const int received = avcodec_receive_frame(decoder(), frame.get());
        if (received >= 0)
            return frame;
        if (received == AVERROR_EOF)
            return fail(ErrorCode::Corrupt, "the video track holds no frames", path_.string());
        if (received != AVERROR(EAGAIN))
            return std::unexpected(avError(ErrorCode::Corrupt, "cannot decode the video", received, path_));
        if (draining)
            return fail(ErrorCode::Corrupt, "the video track holds no frames", path_.string());

        const int read = av_read_frame(format(), packet.get());
        if (read == AVERROR_EOF) {
            draining = true;
            // A null packet puts the decoder into draining mode: it returns what it buffered, then
            // AVERROR_EOF.
            avcodec_send_packet(decoder(), nullptr);
            continue;
        }
        if (read < 0)
            return std::unexpected(avError(ErrorCode::Corrupt, "cannot read the video", read, path_));
        // Packets of other streams are not decoded, only released.
        if (packet->stream_index == streamIndex_) {
            const int sent = avcodec_send_packet(decoder(), packet.get());
            // EAGAIN from sending is not a failure: the decoder has output waiting, which the next
            // pass receives.
            if (sent < 0 && sent != AVERROR(EAGAIN)) {
                av_packet_unref(packet.get());
                return std::unexpected(avError(ErrorCode::Corrupt, "cannot decode the video", sent, path_));
            }
        }
        // Each packet is released before the next read reuses it.
        av_packet_unref(packet.get());
    }
}

} // namespace qm
