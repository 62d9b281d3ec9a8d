#pragma once

#include "platform/error.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace qm {

// Owners for the FFmpeg objects the video code uses; each frees its object with the library's own call.

struct AvInputDeleter {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct AvCodecContextDeleter {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct AvFrameDeleter {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct AvPacketDeleter {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct SwsContextDeleter {
    void operator()(SwsContext* context) const { sws_freeContext(context); }
};
struct SwrContextDeleter {
    void operator()(SwrContext* context) const { swr_free(&context); }
};
struct AvDictionaryDeleter {
    void operator()(AVDictionary* dictionary) const { av_dict_free(&dictionary); }
};

using AvInputPtr = std::unique_ptr<AVFormatContext, AvInputDeleter>;
using AvCodecContextPtr = std::unique_ptr<AVCodecContext, AvCodecContextDeleter>;
using AvFramePtr = std::unique_ptr<AVFrame, AvFrameDeleter>;
using AvPacketPtr = std::unique_ptr<AVPacket, AvPacketDeleter>;
using SwsContextPtr = std::unique_ptr<SwsContext, SwsContextDeleter>;
using SwrContextPtr = std::unique_ptr<SwrContext, SwrContextDeleter>;

/// A new frame or packet; aborts the program when memory is exhausted, like `new`.
AvFramePtr makeAvFrame();
AvPacketPtr makeAvPacket();

/// The library's text for an AVERROR code.
std::string avErrorText(int averror);

/// An Error for a failed FFmpeg call: `what` followed by the library's reason. Out-of-memory and I/O codes
/// keep their meaning (Io); anything else gets `code`.
Error avError(ErrorCode code, std::string_view what, int averror, const std::filesystem::path& path = {});

/// The YUV matrix frames of `width` × `height` use: `space` when libavutil knows its coefficients, else
/// BT.709 from 720 lines or 1280 columns up and BT.601 below, as players assume for untagged video.
AVColorSpace effectiveColorSpace(AVColorSpace space, int width, int height);

/// libswscale's coefficient table for `space` (see effectiveColorSpace).
const int* swsCoefficients(AVColorSpace space, int width, int height);

/// The address libavformat opens for a local path: always through the file protocol, so that a name with a
/// colon is never taken for another protocol.
std::string avFileUrl(const std::filesystem::path& path);

} // namespace qm
