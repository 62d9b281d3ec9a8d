#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <cstdint>

namespace qm {

/// How a video's stored frames are turned for display: one of the eight quarter turns and mirrorings that a
/// display matrix (ISO/IEC 14496-12 `tkhd` matrix, libavutil's AV_PKT_DATA_DISPLAYMATRIX) can express.
///
/// Pixel coordinates here have their origin at the top-left corner and y growing downwards, in both the
/// stored and the displayed frame. A stored pixel (p, q) is displayed at (a·p + c·q, b·p + d·q), moved so
/// that the displayed frame starts at (0, 0), where a, b, c, d ∈ {−1, 0, 1} are the matrix's linear part.
class VideoOrientation {
public:
    /// No turn.
    VideoOrientation() = default;

    /// From the nine values of a display matrix (16.16 fixed point for its linear part). A matrix that is
    /// not a quarter turn is taken as the nearest one; a singular matrix, or none (null), as no turn.
    static VideoOrientation fromDisplayMatrix(const std::int32_t* matrix);

    /// The linear part a, b, c, d (each −1, 0 or 1).
    int a() const { return a_; }
    int b() const { return b_; }
    int c() const { return c_; }
    int d() const { return d_; }

    bool isIdentity() const { return a_ == 1 && b_ == 0 && c_ == 0 && d_ == 1; }
    /// True for quarter and three-quarter turns, which swap width and height.
    bool swapsAxes() const { return a_ == 0; }
    /// The turn that undoes this one.
    VideoOrientation inverse() const { return VideoOrientation(a_, c_, b_, d_); }

    /// Size of the displayed frame for a stored frame of `stored` (width and height swapped by quarter
    /// turns).
    QSize displaySize(QSize stored) const;
    /// Where the stored pixel `pixel` of a frame of size `stored` is displayed.
    QPoint toDisplay(QPoint pixel, QSize stored) const;
    /// The stored pixels that are displayed in `displayed`, a rectangle of the displayed frame of a video
    /// stored at `stored`. It may reach outside the frame; it is mapped all the same.
    QRect storedRect(const QRect& displayed, QSize stored) const;
    /// `stored` turned for display, pixel for pixel (no resampling). Keeps the image's format.
    QImage toDisplay(const QImage& stored) const;
    /// `displayed` turned back into the stored orientation, pixel for pixel.
    QImage toStored(const QImage& displayed) const { return inverse().toDisplay(displayed); }

    bool operator==(const VideoOrientation&) const = default;

private:
    VideoOrientation(int a, int b, int c, int d) : a_(a), b_(b), c_(c), d_(d) {}

    int a_ = 1;
    int b_ = 0;
    int c_ = 0;
    int d_ = 1;
};

} // namespace qm
