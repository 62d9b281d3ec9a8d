/*
 * Answers questions about a video file (its shown size, its first frame as a picture, the camera
 * its tags name, whether it is a video at all), each by opening its own VideoSource with one
 * decoder thread. Sizes go stored size, then pixel aspect (squarePixels), then orientation. The
 * thumbnail decodes the first frame, lets swscale resize and convert it to RGB32 in one pass, then
 * orients it. Camera tags are looked for in the container's metadata before the video stream's.
 */
#include "media/video_probe.h"

#include "media/video_source.h"
#include "platform/console.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>

namespace qm {

namespace {

// The stored size from the stream header, or from the first frame when the header leaves it open.
Result<QSize> storedSize(VideoSource& source) {
    // A header with a zero width or height is empty, and only then is a frame decoded to learn the
    // size.
    if (!source.storedSize().isEmpty())
        return source.storedSize();
    auto frame = source.decodeFirstFrame();
    if (!frame)
        return std::unexpected(frame.error());
    return QSize((*frame)->width, (*frame)->height);
}

// A frame of `stored` pixels `aspect` times as wide as tall, as it is shown: its width scaled.
QSize squarePixels(QSize stored, double aspect) {
    // Only the width is scaled, since the aspect describes the horizontal axis: 1440 × 1080 at 4/3
    // gives 1920 × 1080. The max keeps a tiny aspect from giving a width of 0.
    return {std::max(1, int(std::lround(stored.width() * aspect))), stored.height()};
}

Result<QImage> firstFrameImage(const std::filesystem::path& path) {
    auto source = VideoSource::open(path, 1);
    if (!source)
        return std::unexpected(source.error());
    auto decoded = source->decodeFirstFrame();
    if (!decoded)
        return std::unexpected(decoded.error());
    const AVFrame* frame = decoded->get();
    // The decoded frame's own size is used here, not the header's, so the image matches exactly
    // what sws_scale is asked to produce.
    const QSize shown = squarePixels(QSize(frame->width, frame->height), source->pixelAspect());
    QImage image(shown, QImage::Format_RGB32);
    if (image.isNull())
        return fail(ErrorCode::Io, "out of memory", path.string());
    SwsContextPtr converter(
        sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), shown.width(),
                       shown.height(), AV_PIX_FMT_RGB32, SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!converter)
        return fail(ErrorCode::Unsupported, "cannot convert the video's pixel format", path.string());
    // The same coefficients serve as both tables. The source range is full only for JPEG-range
    // frames. The output range is full (1). Brightness is 0, and contrast and saturation are 1 <<
    // 16, which is 1.0 in 16.16 fixed point.
    const int* coefficients = swsCoefficients(frame->colorspace, frame->width, frame->height);
    sws_setColorspaceDetails(converter.get(), coefficients, frame->color_range == AVCOL_RANGE_JPEG,
                             coefficients, 1, 0, 1 << 16, 1 << 16);
    // RGB32 is one packed plane, so only the first pointer and stride are set; bytesPerLine
    // includes any row padding QImage adds.
    std::uint8_t* planes[4] = {image.bits(), nullptr, nullptr, nullptr};
    const int strides[4] = {static_cast<int>(image.bytesPerLine()), 0, 0, 0};
    sws_scale(converter.get(), frame->data, frame->linesize, 0, frame->height, planes, strides);
    // Rotation comes last, after scaling in stored orientation; a 90° turn swaps width and height.
    return source->orientation().toDisplay(image);
}

// The text under `key` in `tags`, or nothing when it is missing or blank.
std::string tagText(const AVDictionary* tags, const char* key) {
    // With flags 0 the key is matched ignoring letter case.
    const AVDictionaryEntry* entry = av_dict_get(tags, key, nullptr, 0);
    if (!entry || !entry->value)
        return {};
    const std::string_view text = entry->value;
    // A value made only of spaces and tabs counts as missing.
    if (text.find_first_not_of(" \t") == std::string_view::npos)
        return {};
    return std::string(text);
}

CameraTags cameraIn(const AVDictionary* tags) {
    static constexpr std::pair<const char*, const char*> pairs[] = {
        {"com.apple.quicktime.make", "com.apple.quicktime.model"},
        {"com.android.manufacturer", "com.android.model"},
        {"make", "model"},
    };
    // The pairs are tried in order, and the first that yields anything wins, even with only a make
    // or only a model; values from different pairs are never combined.
    for (const auto& [make, model] : pairs) {
        CameraTags camera{tagText(tags, make), tagText(tags, model)};
        if (!camera.empty())
            return camera;
    }
    return {};
}

} // namespace

// Like the thumbnail, scales the width by the aspect before orientation is applied.
Result<QSize> videoSize(const std::filesystem::path& path) {
    auto source = VideoSource::open(path, 1);
    if (!source)
        return std::unexpected(source.error());
    auto size = storedSize(*source);
    if (!size)
        return size;
    return source->orientation().displaySize(squarePixels(*size, source->pixelAspect()));
}

Result<QImage> videoThumbnail(const std::filesystem::path& path) {
    // A failure is printed here and then returned unchanged to the caller.
    auto image = firstFrameImage(path);
    if (!image)
        Console::print("*** Error generating thumbnail: " + image.error().describe());
    return image;
}

CameraTags videoCamera(const std::filesystem::path& path) {
    auto source = VideoSource::open(path, 1);
    if (!source)
        return {};
    // Container tags take precedence; the stream's tags are read only when they name nothing.
    if (CameraTags camera = cameraIn(source->format()->metadata); !camera.empty())
        return camera;
    return cameraIn(source->stream()->metadata);
}

bool isVideoFile(const std::filesystem::path& path) {
    return VideoSource::isVideo(path);
}

} // namespace qm
