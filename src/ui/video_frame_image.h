#pragma once

#include <QImage>

class QVideoFrame;

namespace qm {

/// The picture of a decoded video frame, as QVideoFrame::toImage gives it. Qt 6.4 converts 10-bit frames
/// (YUV420P10 from its FFmpeg decoding, P010 from hardware decoders) only where it has a GPU to convert with;
/// elsewhere they are brought to 8 bits (the same layout, colour space, transfer and range) and converted
/// from there. Null when the frame cannot be read.
QImage videoFrameImage(const QVideoFrame& frame);

} // namespace qm
