#pragma once

#include "media/video_element.h"
#include "media/video_orientation.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include <QSize>

#include <cstdint>
#include <vector>

namespace qm {

/// The pixel layout and colour description of the frames an overlay is blended onto.
struct VideoFrameFormat {
    QSize size;                                      ///< stored frame size in pixels
    AVPixelFormat pixelFormat = AV_PIX_FMT_NONE;     ///< must satisfy VideoOverlay::canBlend
    AVColorSpace colorSpace = AVCOL_SPC_UNSPECIFIED; ///< matrix for RGB → YUV; unspecified: BT.709 from 720
                                                     ///< lines or 1280 columns up, else BT.601
    AVColorRange colorRange =
        AVCOL_RANGE_UNSPECIFIED; ///< unspecified means limited, except for the yuvj formats
    /// The transfer and primaries of the frames: over PQ and HLG frames the elements' colours (sRGB) are
    /// placed at the transfer's reference white (203 cd/m², HLG 75 %), in BT.2020 primaries when the frames
    /// use them, as an SDR picture in an HDR video is shown.
    AVColorTransferCharacteristic transfer = AVCOL_TRC_UNSPECIFIED;
    AVColorPrimaries primaries = AVCOL_PRI_UNSPECIFIED;
    /// Width of a stored pixel over its height. Elements are laid out on the frame as shown (stored width
    /// times this) and resampled horizontally into the stored pixels.
    double pixelAspect = 1;
};

/// Video overlay elements prepared once for every frame of one video: turned into the stored orientation,
/// placed, cut to the frame and converted into the frame's own pixel format, plane by plane, each sample
/// with its own alpha (chroma samples average the alpha and colour of the pixels they cover). Blending then
/// touches only the samples under the elements, with no colour conversion of the frame.
class VideoOverlay {
public:
    VideoOverlay() = default;

    /// True when frames of `format` can be blended in place: planar or semi-planar YUV (any chroma
    /// subsampling) or grey, 8 to 14 bits per sample, native byte order, no alpha plane.
    static bool canBlend(AVPixelFormat format);

    /// Prepares `elements` (frames in displayed pixels, origin bottom-left, see VideoElement) for frames of
    /// `format` shown with its pixel aspect and `orientation`. Elements entirely outside the frame, with a
    /// null image or an empty frame are left out.
    static VideoOverlay prepare(const std::vector<VideoElement>& elements,
                                const VideoOrientation& orientation, const VideoFrameFormat& format);

    /// True when nothing would be drawn.
    bool empty() const { return patches_.empty(); }

    /// Draws the elements, in order, onto `frame` with source-over blending. The frame must be writable and
    /// of the size and pixel format given to `prepare`.
    void blend(AVFrame* frame) const;

private:
    /// One element's samples for one colour component: a rectangle of that component's plane.
    struct Patch {
        int plane = 0;
        int offset = 0;    ///< bytes from the start of a pixel to this component
        int step = 1;      ///< bytes between horizontally adjacent samples
        int shift = 0;     ///< left shift of the value within its sample
        bool wide = false; ///< samples of 16 bits (more than 8 bits per component)
        int x = 0, y = 0, width = 0, height = 0;
        std::vector<std::uint16_t> value; ///< colour multiplied by alpha, in code values
        std::vector<std::uint8_t> keep; ///< share of the frame kept, 255 − alpha: 255 transparent, 0 opaque
        std::vector<int> spanBegin, spanEnd; ///< per row, the columns that are not fully transparent
    };

    /// `Step`: samples between horizontally adjacent values (2 for the interleaved chroma of NV12).
    template <typename Sample, int Step> static void blendPatch(const Patch& patch, AVFrame* frame);

    std::vector<Patch> patches_;
};

} // namespace qm
