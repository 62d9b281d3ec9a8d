/*
 * Owns small shared FFmpeg helpers: allocation of frames and packets, translation of AVERROR codes
 * into the program's Error type, colour matrix selection for possibly untagged video, and local
 * file addresses.
 */
#include "media/video_ffmpeg.h"

extern "C" {
#include <libavutil/csp.h>
}

#include <cerrno>
#include <new>

namespace qm {

AvFramePtr makeAvFrame() {
    AvFramePtr frame(av_frame_alloc());
    // Allocation failure throws std::bad_alloc, so callers never receive a null frame.
    if (!frame)
        throw std::bad_alloc();
    return frame;
}

AvPacketPtr makeAvPacket() {
    AvPacketPtr packet(av_packet_alloc());
    if (!packet)
        throw std::bad_alloc();
    return packet;
}

std::string avErrorText(int averror) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(averror, text, sizeof text);
    return text;
}

Error avError(ErrorCode code, std::string_view what, int averror, const std::filesystem::path& path) {
    // Only these errno codes override the caller's code; every other AVERROR keeps `code`.
    if (averror == AVERROR(ENOMEM) || averror == AVERROR(EIO) || averror == AVERROR(ENOSPC))
        code = ErrorCode::Io;
    else if (averror == AVERROR(ENOENT))
        code = ErrorCode::NotFound;
    else if (averror == AVERROR(EACCES) || averror == AVERROR(EPERM))
        code = ErrorCode::PermissionDenied;
    return Error{code, std::string(what) + ": " + avErrorText(averror), path.string()};
}

AVColorSpace effectiveColorSpace(AVColorSpace space, int width, int height) {
    // RGB and spaces without known luma coefficients fall back to a guess from size, so 1280 × 720
    // gives BT.709 and 720 × 480 gives SMPTE 170M.
    if (space != AVCOL_SPC_RGB && av_csp_luma_coeffs_from_avcsp(space))
        return space;
    return height >= 720 || width >= 1280 ? AVCOL_SPC_BT709 : AVCOL_SPC_SMPTE170M;
}

const int* swsCoefficients(AVColorSpace space, int width, int height) {
    switch (effectiveColorSpace(space, width, height)) {
    case AVCOL_SPC_BT709:
        return sws_getCoefficients(SWS_CS_ITU709);
    case AVCOL_SPC_FCC:
        return sws_getCoefficients(SWS_CS_FCC);
    case AVCOL_SPC_SMPTE240M:
        return sws_getCoefficients(SWS_CS_SMPTE240M);
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL:
        return sws_getCoefficients(SWS_CS_BT2020);
    default:
        // SMPTE 170M, BT.470BG and every other space use the BT.601 table.
        return sws_getCoefficients(SWS_CS_ITU601);
    }
}

std::string avFileUrl(const std::filesystem::path& path) {
    return "file:" + path.string();
}

} // namespace qm
