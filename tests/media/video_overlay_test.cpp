/*
 * Tests VideoOverlay, which prepares a list of elements (an image or a painter, each with a
 * rectangle whose y is measured up from the frame's bottom edge) against a VideoFrameFormat and
 * then blends them into an AVFrame in place. The parameterised fixture fills a 64 × 32 frame of
 * each format with luma 100 and chroma 128 and reads samples back through libavutil's pixel
 * descriptor, checking blended, untouched and half-transparent points. The other tests cover which
 * formats are accepted, cutting elements to the frame, asking a painter only for the visible part,
 * non-square pixels, and elements that draw nothing.
 */
#include "media/video_overlay.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace qm {
namespace {

// Range and format are given together because YUVJ420P with an unspecified range still counts as
// full range in full().
struct FormatCase {
    const char* name;
    AVPixelFormat format;
    AVColorRange range;
};

class VideoOverlayBlend : public ::testing::TestWithParam<FormatCase> {
protected:
    void SetUp() override {
        descriptor_ = av_pix_fmt_desc_get(GetParam().format);
        frame_ = av_frame_alloc();
        frame_->format = GetParam().format;
        frame_->width = 64;
        frame_->height = 32;
        ASSERT_EQ(av_frame_get_buffer(frame_, 0), 0);
        // av_write_image_line2 ORs bits into the samples, so they start at zero.
        for (int plane = 0; plane < 4 && frame_->buf[plane]; ++plane)
            std::memset(frame_->buf[plane]->data, 0, frame_->buf[plane]->size);
        // Each sample is written in 8-bit terms and shifted up to the format's depth by set().
        // With subsampled chroma, the same chroma sample is written once for each luma position it
        // covers.
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 64; ++x)
                for (int c = 0; c < descriptor_->nb_components; ++c)
                    set(c, x, y, c == 0 ? 100 : 128);
    }
    void TearDown() override { av_frame_free(&frame_); }

    // Bit depth of component 0. For the 10-bit formats this is 10, so every 8-bit level is
    // multiplied by 4.
    int depth() const { return descriptor_->comp[0].depth; }
    // True for JPEG (full) range or for the YUVJ420P format.
    bool full() const {
        return GetParam().range == AVCOL_RANGE_JPEG || GetParam().format == AV_PIX_FMT_YUVJ420P;
    }

    // Component `c` at luma position (x, y), read through the pixel format's own description.
    int at(int c, int x, int y) const {
        const bool chroma = c > 0;
        // Chroma positions come from the luma position shifted by the subsampling. In 4:2:0, luma
        // (17, 18) reads chroma sample (8, 9).
        const int sx = chroma ? x >> descriptor_->log2_chroma_w : x,
                  sy = chroma ? y >> descriptor_->log2_chroma_h : y;
        std::uint32_t value = 0;
        // Reads one sample of component c into a 32-bit value (element size 4). This works for
        // planar, semi-planar and 10-bit little-endian layouts alike.
        av_read_image_line2(&value, const_cast<const std::uint8_t**>(frame_->data), frame_->linesize,
                            descriptor_, sx, sy, c, 1, 0, 4);
        return static_cast<int>(value);
    }
    void set(int c, int x, int y, int eightBit) {
        const bool chroma = c > 0;
        const int sx = chroma ? x >> descriptor_->log2_chroma_w : x,
                  sy = chroma ? y >> descriptor_->log2_chroma_h : y;
        // For example, level 100 at depth 10 is written as 400.
        const std::uint32_t value = static_cast<std::uint32_t>(eightBit) << (depth() - 8);
        av_write_image_line2(&value, frame_->data, frame_->linesize, descriptor_, sx, sy, c, 1, 4);
    }
    // An 8-bit level at this format's depth.
    double scaled(double eightBit) const { return std::ldexp(eightBit, depth() - 8); }

    // Set in SetUp from the parameter's format. at(), set() and depth() all depend on it.
    const AVPixFmtDescriptor* descriptor_ = nullptr;
    AVFrame* frame_ = nullptr;
};

TEST_P(VideoOverlayBlend, BlendsInTheFramesOwnFormat) {
    ASSERT_TRUE(VideoOverlay::canBlend(GetParam().format));
    // 40 × 20 at (6, 8) from the top: opaque red on the left half, transparent on the right; and a 50 % white
    // square of 8 × 8 at (50, 20).
    QImage stamp(40, 20, QImage::Format_ARGB32_Premultiplied);
    // Only the left 20 of the 40 columns are filled, so on the frame the red covers columns 6 to
    // 25 and rows 8 to 27, and columns 26 to 45 stay transparent.
    stamp.fill(Qt::transparent);
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 20; ++x)
            stamp.setPixel(x, y, qRgb(255, 0, 0));
    }
    QImage veil(8, 8, QImage::Format_ARGB32_Premultiplied);
    // The colour is premultiplied because the image format is premultiplied ARGB.
    veil.fill(qPremultiply(qRgba(255, 255, 255, 128)));
    VideoFrameFormat format;
    format.size = QSize(64, 32);
    format.pixelFormat = GetParam().format;
    format.colorRange = GetParam().range;
    // Each y counts up from the bottom: the stamp's top edge sits 8 rows down, so y = 32 − 8 − 20
    // = 4. The veil covers columns 50 to 57 and rows 20 to 27 from the top.
    const VideoOverlay overlay = VideoOverlay::prepare(
        {{stamp, QRectF(6, 32 - 8 - 20, 40, 20)}, {veil, QRectF(50, 32 - 20 - 8, 8, 8)}}, {}, format);
    ASSERT_FALSE(overlay.empty());
    overlay.blend(frame_);

    // BT.601 (a 64 × 32 frame is standard definition): red is Y′ 0.299, Cb −0.1687, Cr 0.5.
    const double luma = full() ? 255 * 0.299 : 16 + 219 * 0.299;
    // In limited range, 224 × 0.299 / 1.772 ≈ 37.8, so Cb ≈ 90.2. In full range, Cb ≈ 85.0.
    const double cb = 128 - (full() ? 255 : 224) * 0.299 / (2 * (1 - 0.114));
    // In full range, 128 + 127.5 goes past the top level, so the expected value is clamped to 255.
    // In limited range it is 240.
    const double cr = std::min(128 + (full() ? 255 : 224) * 0.5, 255.0);
    // Three points inside the red half, one near each end and one in the middle. The tolerance is
    // half an 8-bit step at the format's depth.
    for (const QPoint red : {QPoint(8, 10), QPoint(24, 26), QPoint(17, 18)}) {
        EXPECT_NEAR(at(0, red.x(), red.y()), scaled(luma), 0.5 * scaled(1)) << red.x() << "," << red.y();
        if (descriptor_->nb_components == 3) {
            EXPECT_NEAR(at(1, red.x(), red.y()), scaled(cb), 0.5 * scaled(1));
            EXPECT_NEAR(at(2, red.x(), red.y()), scaled(cr), 0.5 * scaled(1));
        }
    }
    // Transparent parts of the element and everything outside it are untouched.
    for (const QPoint untouched :
         {QPoint(30, 12), QPoint(44, 26), QPoint(2, 2), QPoint(63, 31), QPoint(6, 28)}) {
        // (6, 28) is the first row below the element, (30, 12) and (44, 26) lie in its transparent
        // half, and the other two points lie outside it.
        EXPECT_EQ(at(0, untouched.x(), untouched.y()), scaled(100)) << untouched.x() << "," << untouched.y();
        if (descriptor_->nb_components == 3) {
            EXPECT_EQ(at(1, untouched.x(), untouched.y()), scaled(128));
        }
    }
    // Half-transparent white over luma 100: 128/255 of white's level plus 127/255 of 100.
    const double white = full() ? 255 : 235;
    // In limited range this is 235 × 128/255 + 100 × 127/255 ≈ 167.8. The tolerance is one 8-bit
    // step.
    EXPECT_NEAR(at(0, 53, 23), scaled(white * 128 / 255 + 100 * 127.0 / 255), scaled(1));
    if (descriptor_->nb_components == 3) {
        // White carries neutral chroma, so blending it leaves Cb at 128.
        EXPECT_NEAR(at(1, 53, 23), scaled(128), scaled(1));
    }
}

// Covers 4:2:0, 4:2:2 and 4:4:4 planar, semi-planar NV12 and P010, a 10-bit planar format, and
// grey, each paired with the range that the expectations read through full().
INSTANTIATE_TEST_SUITE_P(
    Formats, VideoOverlayBlend,
    ::testing::Values(FormatCase{"Yuv420p", AV_PIX_FMT_YUV420P, AVCOL_RANGE_MPEG},
                      FormatCase{"Yuv420pFullRange", AV_PIX_FMT_YUV420P, AVCOL_RANGE_JPEG},
                      FormatCase{"Yuvj420p", AV_PIX_FMT_YUVJ420P, AVCOL_RANGE_UNSPECIFIED},
                      FormatCase{"Nv12", AV_PIX_FMT_NV12, AVCOL_RANGE_MPEG},
                      FormatCase{"Yuv422p", AV_PIX_FMT_YUV422P, AVCOL_RANGE_MPEG},
                      FormatCase{"Yuv444p", AV_PIX_FMT_YUV444P, AVCOL_RANGE_MPEG},
                      FormatCase{"Yuv420p10", AV_PIX_FMT_YUV420P10LE, AVCOL_RANGE_MPEG},
                      FormatCase{"P010", AV_PIX_FMT_P010LE, AVCOL_RANGE_MPEG},
                      FormatCase{"Gray", AV_PIX_FMT_GRAY8, AVCOL_RANGE_MPEG}),
    [](const auto& info) { return std::string(info.param.name); });

// The accepted list includes 8, 10 and 12-bit planar, semi-planar and grey formats. The rejected
// list holds RGB, palette, alpha, 16-bit, big-endian, packed, 1-bit and NONE formats.
TEST(VideoOverlay, BlendsOnlyPlanarAndSemiPlanarYuv) {
    for (const AVPixelFormat format : {AV_PIX_FMT_YUV420P, AV_PIX_FMT_NV12, AV_PIX_FMT_NV21,
                                       AV_PIX_FMT_YUV422P10LE, AV_PIX_FMT_GRAY10LE, AV_PIX_FMT_YUV444P12LE})
        EXPECT_TRUE(VideoOverlay::canBlend(format)) << av_get_pix_fmt_name(format);
    for (const AVPixelFormat format :
         {AV_PIX_FMT_RGB24, AV_PIX_FMT_BGRA, AV_PIX_FMT_PAL8, AV_PIX_FMT_YUVA420P, AV_PIX_FMT_YUV420P16LE,
          AV_PIX_FMT_YUV420P10BE, AV_PIX_FMT_YUYV422, AV_PIX_FMT_MONOBLACK, AV_PIX_FMT_NONE})
        EXPECT_FALSE(VideoOverlay::canBlend(format)) << av_get_pix_fmt_name(format);
}

// A GRAY8 frame of mid-grey (100) samples, freed with the object; `frame` is null when it cannot be made.
struct GreyFrame {
    // If the buffer cannot be allocated, av_frame_free releases the frame and sets the pointer to
    // null. Callers check for that.
    explicit GreyFrame(QSize size) : frame(av_frame_alloc()) {
        frame->format = AV_PIX_FMT_GRAY8;
        frame->width = size.width();
        frame->height = size.height();
        if (av_frame_get_buffer(frame, 0) != 0)
            av_frame_free(&frame);
        else
            std::memset(frame->buf[0]->data, 100, frame->buf[0]->size);
    }
    ~GreyFrame() { av_frame_free(&frame); }
    // Copying is disabled because two copies would free the same frame.
    GreyFrame(const GreyFrame&) = delete;
    GreyFrame& operator=(const GreyFrame&) = delete;
    AVFrame* frame;
};

// An element asking for far more than the frame (a tiny image stretched over 100 000 pixels, another cut
// by the top-left corner) is drawn over what shows, without making an image of its full size.
TEST(VideoOverlay, ElementsLargerThanTheFrameAreCutToIt) {
    VideoFrameFormat format;
    format.size = QSize(64, 32);
    format.pixelFormat = AV_PIX_FMT_GRAY8;
    format.colorRange = AVCOL_RANGE_JPEG;
    QImage dot(4, 4, QImage::Format_ARGB32_Premultiplied);
    dot.fill(Qt::white);
    QImage corner(20, 20, QImage::Format_ARGB32_Premultiplied);
    corner.fill(Qt::black);
    const GreyFrame grey(QSize(64, 32));
    AVFrame* frame = grey.frame;
    ASSERT_NE(frame, nullptr);
    // Later elements are drawn over earlier ones. The corner spans x −10 to 9 and rows −10 to 9
    // from the top (bottom-origin y 22 to 42), so only columns and rows 0 to 9 show, in black over
    // the stretched white dot.
    VideoOverlay::prepare({{dot, QRectF(-50000, -50000, 100000, 100000)}, {corner, QRectF(-10, 22, 20, 20)}},
                          {}, format)
        .blend(frame);
    // Reads one GRAY8 byte, stepping rows by linesize. With full range, white is 255 and black is
    // 0.
    auto at = [&](int x, int y) { return frame->data[0][y * frame->linesize[0] + x]; };
    EXPECT_EQ(at(0, 31), 255);
    EXPECT_EQ(at(63, 0), 255);
    EXPECT_EQ(at(40, 20), 255);
    // The corner element's visible 10 × 10 at the top-left.
    EXPECT_EQ(at(0, 0), 0);
    EXPECT_EQ(at(9, 9), 0);
    // The first pixels just right of and just below the corner's visible part show the white dot
    // again.
    EXPECT_EQ(at(10, 9), 255);
    EXPECT_EQ(at(9, 10), 255);
}

TEST(VideoOverlay, AsksAPainterOnlyForThePartOnTheFrame) {
    VideoFrameFormat format;
    format.size = QSize(64, 32);
    format.pixelFormat = AV_PIX_FMT_GRAY8;
    std::vector<std::pair<QSize, QRect>> requests;
    // Records the full element size and the requested part, and returns a white image the size of
    // the part only.
    const OverlayPainter painter = [&](QSize size, QRect part) {
        requests.emplace_back(size, part);
        QImage image(part.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        return image;
    };
    // 90 000 pixels tall, its bottom edge 10 pixels above the frame's bottom edge.
    const VideoOverlay overlay =
        VideoOverlay::prepare({{QImage(), QRectF(-100, 10, 200000, 90000), painter}}, {}, format);
    EXPECT_FALSE(overlay.empty());
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].first, QSize(200000, 90000));
    EXPECT_EQ(requests[0].second, QRect(100, 90000 - 22, 64, 22));

    requests.clear();
    // An element entirely right of the frame must give an empty overlay without the painter ever
    // being called.
    EXPECT_TRUE(VideoOverlay::prepare({{QImage(), QRectF(70, 4, 10, 10), painter}}, {}, format).empty());
    EXPECT_TRUE(requests.empty());
}

// Pixels twice as wide as tall: a square element laid out on the frame as shown covers half as many stored
// columns as displayed ones, so it shows square.
TEST(VideoOverlay, NonSquarePixelsAreLaidOutOnTheShownFrame) {
    VideoFrameFormat format;
    format.size = QSize(48, 32);
    format.pixelFormat = AV_PIX_FMT_GRAY8;
    format.colorRange = AVCOL_RANGE_JPEG;
    format.pixelAspect = 2;
    QImage square(32, 32, QImage::Format_ARGB32_Premultiplied);
    square.fill(Qt::white);
    const GreyFrame grey(QSize(48, 32));
    AVFrame* frame = grey.frame;
    ASSERT_NE(frame, nullptr);
    // With a pixel aspect of 2, the 48 stored columns show as 96. The element's shown columns 32
    // to 63 therefore map to stored columns 16 to 31, which the checks bound on both sides.
    VideoOverlay::prepare({{square, QRectF(32, 0, 32, 32)}}, {}, format).blend(frame);
    auto at = [&](int x, int y) { return frame->data[0][y * frame->linesize[0] + x]; };
    for (int y : {0, 16, 31}) {
        EXPECT_EQ(at(15, y), 100) << y;
        EXPECT_EQ(at(16, y), 255) << y;
        EXPECT_EQ(at(31, y), 255) << y;
        EXPECT_EQ(at(32, y), 100) << y;
    }
}

TEST(VideoOverlay, ElementsOutsideTheFrameDrawNothing) {
    VideoFrameFormat format;
    format.size = QSize(64, 32);
    format.pixelFormat = AV_PIX_FMT_YUV420P;
    QImage stamp(10, 10, QImage::Format_ARGB32_Premultiplied);
    stamp.fill(Qt::red);
    QImage clear(10, 10, QImage::Format_ARGB32_Premultiplied);
    clear.fill(Qt::transparent);
    // In turn: past the right edge, above the top, zero width, a null image, a fully transparent
    // image, and a NaN position. Every one of them must contribute nothing.
    EXPECT_TRUE(VideoOverlay::prepare({{stamp, QRectF(70, 4, 10, 10)},
                                       {stamp, QRectF(4, 40, 10, 10)},
                                       {stamp, QRectF(4, 4, 0, 10)},
                                       {QImage(), QRectF(4, 4, 10, 10)},
                                       {clear, QRectF(4, 4, 10, 10)},
                                       {stamp, QRectF(NAN, 4, 10, 10)}},
                                      {}, format)
                    .empty());
}

} // namespace
} // namespace qm
