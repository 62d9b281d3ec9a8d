/*
 * Turns a decoded QVideoFrame into a QImage. It tries the frame's own toImage first and only steps
 * in when that gives a null image for a 10-bit YUV420P10 or P010 frame. It then copies each plane
 * into a new 8-bit frame of the matching layout, YUV420P or NV12, with the same colour space,
 * transfer and range, reducing every 16-bit sample to one byte, and converts that frame instead.
 * Both frames are mapped while the planes are copied and unmapped before the conversion.
 */
#include "ui/video_frame_image.h"

#include <QVideoFrame>
#include <QVideoFrameFormat>

#include <algorithm>
#include <cstdint>

namespace qm {

namespace {

// Each 16-bit sample of `rows` rows of `samples` samples, moved right by `shift` into a byte.
void narrowPlane(const QVideoFrame& from, QVideoFrame& to, int plane, int samples, int rows, int shift) {
    const uchar* source = from.bits(plane);
    uchar* target = to.bits(plane);
    for (int row = 0; row < rows; ++row) {
        // Each row starts at its own bytesPerLine stride, which can be wider than the samples it
        // holds, so rows are located by stride and never by sample count.
        const auto* in = reinterpret_cast<const std::uint16_t*>(source + row * from.bytesPerLine(plane));
        uchar* out = target + row * to.bytesPerLine(plane);
        for (int i = 0; i < samples; ++i)
            out[i] = static_cast<uchar>(std::min<unsigned>(in[i] >> shift, 255));
    }
}

} // namespace

QImage videoFrameImage(const QVideoFrame& frame) {
    QImage image = frame.toImage();
    const QVideoFrameFormat::PixelFormat format = frame.pixelFormat();
    if (!image.isNull() ||
        (format != QVideoFrameFormat::Format_YUV420P10 && format != QVideoFrameFormat::Format_P010))
        return image;
    const bool planar = format == QVideoFrameFormat::Format_YUV420P10;
    QVideoFrameFormat narrowFormat(frame.size(), planar ? QVideoFrameFormat::Format_YUV420P
                                                        : QVideoFrameFormat::Format_NV12);
    narrowFormat.setColorSpace(frame.surfaceFormat().colorSpace());
    narrowFormat.setColorTransfer(frame.surfaceFormat().colorTransfer());
    narrowFormat.setColorRange(frame.surfaceFormat().colorRange());
    QVideoFrame narrow(narrowFormat);
    // Mapping is not allowed on a const frame; the copy gives a frame that can be mapped for
    // reading.
    QVideoFrame source(frame);
    if (!source.map(QVideoFrame::ReadOnly))
        return {};
    // On this failure the source is already mapped and is unmapped before returning.
    if (!narrow.map(QVideoFrame::WriteOnly)) {
        source.unmap();
        return {};
    }
    const int width = frame.width(), height = frame.height();
    // Chroma planes are half size, rounded up: a 1921-pixel-wide frame has 961 chroma samples per
    // row.
    const int chromaWidth = (width + 1) / 2, chromaHeight = (height + 1) / 2;
    // YUV420P10 keeps its 10 bits at the bottom of each sample, P010 at the top.
    const int shift = planar ? 2 : 8;
    narrowPlane(source, narrow, 0, width, height, shift);
    if (planar) {
        narrowPlane(source, narrow, 1, chromaWidth, chromaHeight, shift);
        narrowPlane(source, narrow, 2, chromaWidth, chromaHeight, shift);
    } else {
        // NV12 and P010 keep U and V interleaved in one plane, two samples per chroma position.
        narrowPlane(source, narrow, 1, 2 * chromaWidth, chromaHeight, shift);
    }
    narrow.unmap();
    source.unmap();
    return narrow.toImage();
}

} // namespace qm
