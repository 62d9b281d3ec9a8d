/*
 * Tests stampVideo and stampVideoAsync, which draw image elements onto every frame of a clip and
 * write an MP4 into an album folder. Each test writes a synthetic source with test::writeTestClip,
 * stamps it, then decodes source and result with test::decodeClip and compares frames, timing,
 * codec, colour description, metadata and audio. Element frames are given in displayed pixels with
 * the origin at the bottom-left, so rectOf flips them into top-left image rows before any pixel is
 * checked. Parameterised suites cover source formats, output codecs and HDR, display rotation and
 * bad input; the other tests cover options, cancelling, name collisions, metadata and the
 * main-queue callbacks of the asynchronous form.
 */
#include "media/video_stamper.h"
#include "platform/main_queue.h"
#include "platform/manual_main_queue.h"
#include "support/photo_fixtures.h"
#include "support/temp_home.h"
#include "support/video_test_clip.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <QColor>
#include <QFile>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace qm {
namespace {

using test::DecodedClip;
using test::TestClipSpec;

// Every pixel gets the same colour, so any point sampled inside an element should show that one
// colour blended over the source.
QImage filled(QSize size, QColor color) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

// Premultiplied source-over of one element colour onto a pixel.
QRgb over(QRgb under, QColor color) {
    // Blends with the colour's alpha as a fraction: half-transparent green (alpha 128, about
    // 0.502) over black gives green lround(255 × 0.502) = 128, with red and blue 0. The result is
    // opaque; only red, green and blue are compared later.
    const double alpha = color.alphaF();
    auto channel = [&](int top, int bottom) {
        return static_cast<int>(std::lround(top * alpha + bottom * (1 - alpha)));
    };
    return qRgb(channel(color.red(), qRed(under)), channel(color.green(), qGreen(under)),
                channel(color.blue(), qBlue(under)));
}

::testing::AssertionResult near(QRgb actual, QRgb expected, int tolerance) {
    // Takes the largest of the three channel differences, so one channel off by 25 fails a
    // tolerance of 24 even when the other two match exactly; alpha is ignored. The failure message
    // names both colours in hex.
    const int difference =
        std::max({std::abs(qRed(actual) - qRed(expected)), std::abs(qGreen(actual) - qGreen(expected)),
                  std::abs(qBlue(actual) - qBlue(expected))});
    if (difference <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << QColor(actual).name().toStdString() << " where "
                                         << QColor(expected).name().toStdString() << " was expected";
}

// A stamped element as the test placed it: colour and frame in displayed pixels, origin bottom-left.
struct Placed {
    QColor color;
    // May be fractional and may reach past the picture; y grows upward from the bottom edge.
    QRectF frame;
};

// Gives each test a temporary home with a clips folder for sources and an album folder for
// results; tests assert the album's full listing, so only the stamper may write there.
class VideoStamperTest : public ::testing::Test {
protected:
    // Both folders are made before each test because sources are written into one and the album
    // listing is read even when stamping fails.
    void SetUp() override {
        std::filesystem::create_directories(clips());
        std::filesystem::create_directories(album());
    }
    std::filesystem::path clips() const { return home_.path() / "clips"; }
    std::filesystem::path album() const { return home_.library() / "Quillmark"; }
    // Results go to the album under numberedName(name); with the default name a first result lands
    // as stamped.mp4.
    VideoDestination destination(const std::string& name = "stamped") const {
        return {album(), numberedName(name)};
    }

    // The image takes the placement's size rounded by toSize, so 40.2 × 30.3 becomes a 40 × 30
    // image while the frame keeps its fractional values.
    static std::vector<VideoElement> elementsOf(const std::vector<Placed>& placed) {
        std::vector<VideoElement> elements;
        for (const Placed& p : placed)
            elements.push_back({filled(p.frame.size().toSize(), p.color), p.frame});
        return elements;
    }

    // Where an element lies in a frame of `height` rows (origin top-left), its edges rounded.
    static QRect rectOf(const Placed& p, int height) {
        // Flips y and rounds each edge on its own: (20, 12, 64, 32) in a 240-row frame gives
        // columns 20–83 and rows 240 − 12 − 32 = 196 to 240 − 12 − 1 = 227. The rect may reach
        // outside the frame; callers clip it.
        return QRect(
            QPoint(std::lround(p.frame.x()), std::lround(height - p.frame.y() - p.frame.height())),
            QPoint(std::lround(p.frame.x() + p.frame.width()) - 1, std::lround(height - p.frame.y()) - 1));
    }

    // Checks frame `index` of `stamped` against the same frame of `source` at points inside each element
    // (the elements covering the point blended in order over the source pixel), just outside each element
    // (the source pixel) and at `extra`. Points within 3 pixels of an element's edge are skipped: chroma
    // samples there mix both sides.
    static void expectStamped(const DecodedClip& source, const DecodedClip& stamped, int index,
                              const std::vector<Placed>& placed, const std::vector<QPoint>& extra = {}) {
        // Every failure below then names the frame index, since this runs for several frames in
        // one test.
        SCOPED_TRACE("frame " + std::to_string(index));
        const QImage& before = source.frames.at(index);
        const QImage& after = stamped.frames.at(index);
        ASSERT_EQ(before.size(), after.size());
        // Extra points go through the same blending and edge rules, so a point where elements
        // overlap tests their stacking order.
        std::vector<QPoint> points = extra;
        for (const Placed& p : placed) {
            const QRect rect = rectOf(p, after.height());
            // Clipped before the 4-pixel inset, so an element cut by an edge still gets sample
            // points on the picture and clear of the edge band. For (290.4, −10.2, 40.2, 30.3) at
            // 320 × 240 the rect is (290, 220)–(330, 249), clipped to (290, 220)–(319, 239), inset
            // to (294, 224)–(315, 235).
            const QRect inner = (rect & after.rect()).adjusted(4, 4, -4, -4);
            // Five points inside and three 5 pixels beyond the left, top and right edges. Points
            // past the picture are dropped by the bounds check below: for the cut element, right +
            // 5 = 335 lies beyond column 319.
            points.insert(points.end(),
                          {inner.center(), inner.topLeft(), inner.topRight(), inner.bottomLeft(),
                           inner.bottomRight(), QPoint(rect.left() - 5, rect.center().y()),
                           QPoint(rect.center().x(), rect.top() - 5),
                           QPoint(rect.right() + 5, rect.center().y())});
        }
        int checked = 0;
        for (const QPoint point : points) {
            if (!after.rect().contains(point))
                continue;
            // Starts from the source pixel and blends each covering element in list order, so a
            // later element lands over an earlier one.
            QRgb expected = before.pixel(point);
            bool nearEdge = false;
            for (const Placed& p : placed) {
                const QRect rect = rectOf(p, after.height());
                // Near an edge means within 3 pixels either side of any element's edge, even an
                // element that does not cover the point; such points are skipped.
                if (rect.adjusted(-3, -3, 3, 3).contains(point) &&
                    !rect.adjusted(3, 3, -3, -3).contains(point))
                    nearEdge = true;
                if (rect.contains(point))
                    expected = over(expected, p.color);
            }
            if (nearEdge)
                continue;
            ++checked;
            // 24 levels per channel absorbs the lossy re-encode and the colour conversion.
            EXPECT_TRUE(near(after.pixel(point), expected, 24)) << "at " << point.x() << "," << point.y();
        }
        // Keeps the check from passing with nothing compared: at least four points per element, 16
        // for the four-element test, must survive the bounds and edge filters.
        EXPECT_GE(checked, static_cast<int>(placed.size()) * 4);
    }

    // Every path the fixture hands out lies under this home.
    test::TempHome home_;
};

// ---------------------------------------------------------------------------------------------------------
// Every frame stamped, for the codecs, pixel formats and audio a phone or camera produces.

struct FormatCase {
    const char* name;
    // A muxer name for writeTestClip that also becomes the source's extension, e.g. source.mpegts.
    const char* container;
    const char* videoCodec;
    AVPixelFormat pixelFormat;
    const char* audioCodec;
    AVCodecID expectedAudio; ///< what the MP4 carries: the source's codec when copied, else AAC
    AVCodecID expectedVideo; ///< HEVC for HEVC, H.264 for everything else
};

class VideoStampFormats : public VideoStamperTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(VideoStampFormats, StampsFirstMiddleAndLastFrameAndKeepsTheAudio) {
    const FormatCase& row = GetParam();
    TestClipSpec spec;
    spec.container = row.container;
    spec.videoCodec = row.videoCodec;
    spec.pixelFormat = row.pixelFormat;
    spec.audioCodec = row.audioCodec;
    // The container name becomes the extension, e.g. source.matroska for the matroska rows.
    const auto input = clips() / (std::string("source.") + row.container);
    ASSERT_TRUE(test::writeTestClip(input, spec));

    // The four placements give an opaque element, a translucent one, an overlap and one cut by two
    // edges; the first and third both cover (72, 203), which is checked as an extra point.
    const std::vector<Placed> placed = {
        {QColor(255, 0, 255), QRectF(20, 12, 64, 32)},           // opaque, near the bottom-left corner
        {QColor(0, 255, 0, 128), QRectF(180, 150, 48, 40)},      // half transparent
        {QColor(255, 0, 255, 200), QRectF(60, 30, 40, 40)},      // over the first one, partly
        {QColor(40, 40, 255), QRectF(290.4, -10.2, 40.2, 30.3)}, // cut by the right and bottom edges
    };
    std::vector<VideoStampProgress> reports;
    auto result = stampVideo(input, elementsOf(placed), destination(), {},
                             [&](const VideoStampProgress& progress) { reports.push_back(progress); });
    ASSERT_TRUE(result) << result.error().describe();
    // Every row expects an .mp4 path whatever the source container.
    EXPECT_EQ(*result, album() / "stamped.mp4");
    // Exactly one entry: no temporary or partial file remains beside the result.
    EXPECT_EQ(test::folderEntries(album()), std::vector<std::string>{"stamped.mp4"});

    const DecodedClip source = test::decodeClip(input);
    const DecodedClip stamped = test::decodeClip(*result);
    EXPECT_EQ(stamped.videoCodec, row.expectedVideo);
    EXPECT_TRUE(stamped.indexFirst);
    // The default spec gives 30 frames, and the result must have the same count, none dropped or
    // repeated.
    ASSERT_EQ(source.frames.size(), 30u);
    ASSERT_EQ(stamped.frames.size(), source.frames.size());
    // The same spacing, starting at once (a transport stream's 1.4 s lead-in is taken off every stream).
    EXPECT_LT(stamped.times[0], 0.05);
    // Offsets from the first frame are compared within 2 ms, so the stream may shift to start at
    // zero but its spacing may not change.
    for (std::size_t i = 0; i < source.times.size(); ++i)
        EXPECT_NEAR(stamped.times[i] - stamped.times[0], source.times[i] - source.times[0], 0.002)
            << "frame " << i;
    // 30 frames across 2.0 s, as in the source.
    EXPECT_NEAR(stamped.videoDuration, 2.0, 0.002);
    // First, middle and last frame, so a stamp on only the opening frames or dropped near the end
    // is caught.
    for (const int index : {0, 15, 29})
        expectStamped(source, stamped, index, placed, {QPoint(72, 203)}); // where the third covers the first

    ASSERT_EQ(stamped.audioCodecs.size(), 1u);
    EXPECT_EQ(stamped.audioCodecs[0], row.expectedAudio);
    // Sample counts become seconds at 48 kHz; the stamped audio must be within 30 ms of the
    // source's length and 50 ms of 2 s.
    EXPECT_NEAR(stamped.audioSamples[0] / 48000.0, source.audioSamples[0] / 48000.0, 0.03);
    EXPECT_NEAR(stamped.audioSamples[0] / 48000.0, 2.0, 0.05);

    // Progress must arrive at least once, end at exactly 1.0 with all 30 frames counted, and never
    // go backwards.
    ASSERT_FALSE(reports.empty());
    EXPECT_DOUBLE_EQ(reports.back().fraction, 1.0);
    EXPECT_EQ(reports.back().frames, 30);
    for (std::size_t i = 1; i < reports.size(); ++i)
        EXPECT_GE(reports[i].fraction, reports[i - 1].fraction);
}

// Expected audio is AAC for the pcm_s16le and flac rows and the source's own codec otherwise;
// expected video is HEVC only for the libx265 row. The lambda names each instance after the row.
INSTANTIATE_TEST_SUITE_P(
    Sources, VideoStampFormats,
    ::testing::Values(FormatCase{"H264Aac", "mp4", "libx264", AV_PIX_FMT_YUV420P, "aac", AV_CODEC_ID_AAC,
                                 AV_CODEC_ID_H264},
                      FormatCase{"H264AacTransportStream", "mpegts", "libx264", AV_PIX_FMT_YUV420P, "aac",
                                 AV_CODEC_ID_AAC, AV_CODEC_ID_H264},
                      FormatCase{"Mpeg4PcmMov", "mov", "mpeg4", AV_PIX_FMT_YUV420P, "pcm_s16le",
                                 AV_CODEC_ID_AAC, AV_CODEC_ID_H264},
                      FormatCase{"Vp9OpusWebm", "webm", "libvpx-vp9", AV_PIX_FMT_YUV420P, "libopus",
                                 AV_CODEC_ID_OPUS, AV_CODEC_ID_H264},
                      FormatCase{"Hevc444Ac3", "mp4", "libx265", AV_PIX_FMT_YUV444P, "ac3", AV_CODEC_ID_AC3,
                                 AV_CODEC_ID_HEVC},
                      FormatCase{"H264TenBitMp3Mkv", "matroska", "libx264", AV_PIX_FMT_YUV420P10LE,
                                 "libmp3lame", AV_CODEC_ID_MP3, AV_CODEC_ID_H264},
                      FormatCase{"PngRgbFlacMkv", "matroska", "png", AV_PIX_FMT_RGB24, "flac",
                                 AV_CODEC_ID_AAC, AV_CODEC_ID_H264}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------------------
// The codec follows the source (or the caller's choice), in a profile phones play, with the source's depth,
// colour description and HDR metadata; the stamp's white sits at the HDR transfer's reference white.

constexpr const char* kMasteringAndLight =
    "master-display=G(13250,34500)B(7500,3000)R(34000,16000)WP(15635,16450)L(10000000,50):max-cll=1000,400";

// sourceCodec and sourceFormat shape the input and choice goes to options.codec; codec, profile,
// format and tag are what the output must report.
struct CodecCase {
    const char* name;
    const char* sourceCodec;
    AVPixelFormat sourceFormat;
    AVColorTransferCharacteristic transfer; ///< HLG or PQ (with BT.2020 and HDR metadata), else untagged
    std::optional<std::pair<int, int>> dolbyVision;
    VideoCodecChoice choice;
    AVCodecID codec;
    // An FF_PROFILE value compared with the decoded profile.
    int profile;
    AVPixelFormat format;
    // Four-character sample entry code compared with the decoded codec tag.
    std::uint32_t tag;
    int whiteLuma;    ///< the stamp's opaque white in the output's luma code values
    const char* note; ///< a part of the one note expected; empty for none
};

class VideoStampCodecs : public VideoStamperTest, public ::testing::WithParamInterface<CodecCase> {};

TEST_P(VideoStampCodecs, KeepsWhatPhonesPlayAndTheSourceDescribes) {
    const CodecCase& row = GetParam();
    // Any tagged transfer counts as HDR; the rows use HLG, PQ or unspecified.
    const bool hdr = row.transfer != AVCOL_TRC_UNSPECIFIED;
    TestClipSpec spec;
    // A small clip of 160 × 90 and six frames with no audio keeps each codec row quick.
    spec.size = QSize(160, 90);
    spec.frames = 6;
    spec.audioCodec.clear();
    spec.videoCodec = row.sourceCodec;
    spec.pixelFormat = row.sourceFormat;
    // HDR sources get BT.2020 primaries and matrix plus mastering-display and light-level values
    // through x265 parameters; both HDR rows use libx265, the encoder those parameters are for.
    if (hdr) {
        spec.colorPrimaries = AVCOL_PRI_BT2020;
        spec.colorTransfer = row.transfer;
        spec.colorSpace = AVCOL_SPC_BT2020_NCL;
        spec.x265Params = kMasteringAndLight;
    }
    spec.dolbyVision = row.dolbyVision;
    const auto input = clips() / "source.mp4";
    ASSERT_TRUE(test::writeTestClip(input, spec));
    const DecodedClip source = test::decodeClip(input);
    // Confirms the source carries the extra metadata exactly when the row asks for it, so the
    // later check that the output lacks it means something.
    ASSERT_EQ(source.dolbyVision, row.dolbyVision.has_value());

    VideoStampOptions options;
    options.codec = row.choice;
    std::vector<std::string> notes;
    // Collects every note so the end can require exactly one or none.
    options.note = [&](const std::string& note) { notes.push_back(note); };
    const QRectF frame(16, 16, 48, 32); // rows 42–73, columns 16–63 of the stored frame
    // A single opaque white element: its output luma depends on the transfer, which whiteLuma pins
    // down.
    auto result = stampVideo(input, {{filled(QSize(48, 32), Qt::white), frame}}, destination(), options);
    ASSERT_TRUE(result) << result.error().describe();

    const DecodedClip stamped = test::decodeClip(*result);
    EXPECT_EQ(stamped.videoCodec, row.codec);
    EXPECT_EQ(stamped.videoProfile, row.profile);
    EXPECT_EQ(stamped.videoPixelFormat, row.format) << av_get_pix_fmt_name(stamped.videoPixelFormat);
    EXPECT_EQ(stamped.videoCodecTag, row.tag);
    // Holds for every row, including the one whose source carries this metadata.
    EXPECT_FALSE(stamped.dolbyVision);
    ASSERT_EQ(stamped.frames.size(), 6u);
    // H.264 cannot carry HDR well: its picture is made SDR.
    const bool toSdr = hdr && row.codec == AV_CODEC_ID_H264;
    if (toSdr) {
        EXPECT_EQ(stamped.colorPrimaries, AVCOL_PRI_BT709);
        EXPECT_EQ(stamped.colorTransfer, AVCOL_TRC_BT709);
        EXPECT_EQ(stamped.colorSpace, AVCOL_SPC_BT709);
        // SEI payload 137 is mastering display and 144 content light level, as the messages below
        // say; neither may remain on an SDR picture.
        EXPECT_FALSE(stamped.firstSeiTypes.contains(137));
        EXPECT_FALSE(stamped.firstSeiTypes.contains(144));
    } else {
        // Output that keeps the picture's range keeps the source's primaries, transfer and matrix
        // exactly.
        EXPECT_EQ(stamped.colorPrimaries, source.colorPrimaries);
        EXPECT_EQ(stamped.colorTransfer, source.colorTransfer);
        EXPECT_EQ(stamped.colorSpace, source.colorSpace);
    }
    if (hdr && !toSdr) {
        ASSERT_TRUE(source.masteringDisplay && source.contentLight) << "the source lacks its HDR metadata";
        EXPECT_TRUE(stamped.firstSeiTypes.contains(137)) << "mastering display";
        EXPECT_TRUE(stamped.firstSeiTypes.contains(144)) << "content light level";
    }
    // Mastering values are read back only for HEVC output; primaries and white point must match
    // the source within 1e-5, and the luminance range and light levels must come out as the fixed
    // figures below.
    if (hdr && row.codec == AV_CODEC_ID_HEVC) {
        // The values as the decoder reads them (FFmpeg 5.1 reads them from HEVC only).
        ASSERT_TRUE(stamped.masteringDisplay.has_value());
        const AVMasteringDisplayMetadata& before = *source.masteringDisplay;
        const AVMasteringDisplayMetadata& after = *stamped.masteringDisplay;
        for (int primary = 0; primary < 3; ++primary)
            for (int axis = 0; axis < 2; ++axis)
                EXPECT_NEAR(av_q2d(after.display_primaries[primary][axis]),
                            av_q2d(before.display_primaries[primary][axis]), 1e-5);
        EXPECT_NEAR(av_q2d(after.white_point[0]), av_q2d(before.white_point[0]), 1e-5);
        EXPECT_NEAR(av_q2d(after.max_luminance), 1000, 1e-3);
        EXPECT_NEAR(av_q2d(after.min_luminance), 0.005, 1e-5);
        ASSERT_TRUE(stamped.contentLight.has_value());
        EXPECT_EQ(stamped.contentLight->MaxCLL, 1000u);
        EXPECT_EQ(stamped.contentLight->MaxFALL, 400u);
    } else if (!hdr) {
        EXPECT_FALSE(stamped.masteringDisplay.has_value());
        EXPECT_FALSE(stamped.firstSeiTypes.contains(137));
    }

    // The stamp is there, at the white the picture's transfer shows as SDR white; the rest is the source's.
    const auto lumaAt = [](const DecodedClip& clip, QPoint point) {
        // Reads the first frame's luma plane row by row at the stored width, so (40, 58) in a
        // 160-wide clip is element 58 × 160 + 40 = 9320.
        return clip.firstLuma.at(static_cast<std::size_t>(point.y() * clip.storedSize.width() + point.x()));
    };
    // Three points inside the stamp (rows 42–73, columns 16–63), at least 3 pixels from its edges;
    // the tolerance scales with the code value: 235 / 60 + 2 ≈ 5.9, 721 / 60 + 2 ≈ 14.
    for (const QPoint point : {QPoint(40, 58), QPoint(22, 46), QPoint(58, 70)})
        EXPECT_NEAR(lumaAt(stamped, point), row.whiteLuma, row.whiteLuma / 60.0 + 2)
            << "stamp at " << point.x() << "," << point.y();
    // Points outside the stamp; (6, 6) is where the white marker sits, which the tone-mapping
    // branch checks.
    const std::vector<QPoint> beside = {QPoint(120, 20), QPoint(100, 60), QPoint(40, 30), QPoint(6, 6)};
    if (toSdr) {
        // Tone mapping keeps the order of the greys, and the HDR peak (the white marker) becomes SDR white.
        std::vector<std::pair<int, int>> greys; // source luma, stamped luma
        for (const QPoint point : beside)
            greys.emplace_back(lumaAt(source, point), lumaAt(stamped, point));
        // Sorted by source luma, each stamped luma may fall at most 2 below the one before, so the
        // order of the greys survives up to rounding.
        std::sort(greys.begin(), greys.end());
        for (std::size_t i = 1; i < greys.size(); ++i)
            EXPECT_GE(greys[i].second + 2, greys[i - 1].second)
                << "source " << greys[i - 1].first << " and " << greys[i].first;
        // 228 on the 8-bit scale, close to the 235 white level.
        EXPECT_GE(lumaAt(stamped, QPoint(6, 6)), 228);
    } else {
        // Luma is divided by its range so 10-bit and 8-bit can be compared: 400 of 1024 and 100 of
        // 256 are both about 0.39, within the 0.03 allowed. This is what lets the ten-bit H.264
        // row, which comes out 8-bit, pass.
        const double sourceTop = source.videoPixelFormat == AV_PIX_FMT_YUV420P10LE ? 1024 : 256;
        const double stampedTop = row.format == AV_PIX_FMT_YUV420P10LE ? 1024 : 256;
        for (const QPoint point : beside)
            EXPECT_NEAR(lumaAt(stamped, point) / stampedTop, lumaAt(source, point) / sourceTop, 0.03)
                << "beside the stamp at " << point.x() << "," << point.y();
    }

    // A non-empty note text needs exactly one note containing it; an empty one needs no note at
    // all.
    if (*row.note) {
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_NE(notes[0].find(row.note), std::string::npos) << notes[0];
    } else {
        // The streamed message is built only when the expectation fails, so notes.front() is read
        // only when a note exists.
        EXPECT_TRUE(notes.empty()) << notes.front();
    }
}

// The sample entry codes the MP4 must use: avc1 for H.264 and hvc1 for HEVC.
constexpr std::uint32_t kAvc1 = MKTAG('a', 'v', 'c', '1');
constexpr std::uint32_t kHvc1 = MKTAG('h', 'v', 'c', '1');

// Auto keeps HEVC as HEVC and turns ten-bit H.264 into 8-bit High; asking for H.264 from HLG gives
// SDR white 235 and a conversion note; asking for HEVC from H.264 gives 8-bit Main. The PQ row
// expects a note that its extra dynamic metadata was dropped.
INSTANTIATE_TEST_SUITE_P(
    Sources, VideoStampCodecs,
    ::testing::Values(
        CodecCase{"H264EightBit", "libx264", AV_PIX_FMT_YUV420P, AVCOL_TRC_UNSPECIFIED, std::nullopt,
                  VideoCodecChoice::Auto, AV_CODEC_ID_H264, FF_PROFILE_H264_HIGH, AV_PIX_FMT_YUV420P, kAvc1,
                  235, ""},
        CodecCase{"H264TenBitBecomesEightBit", "libx264", AV_PIX_FMT_YUV420P10LE, AVCOL_TRC_UNSPECIFIED,
                  std::nullopt, VideoCodecChoice::Auto, AV_CODEC_ID_H264, FF_PROFILE_H264_HIGH,
                  AV_PIX_FMT_YUV420P, kAvc1, 235, ""},
        CodecCase{"HevcEightBit", "libx265", AV_PIX_FMT_YUV420P, AVCOL_TRC_UNSPECIFIED, std::nullopt,
                  VideoCodecChoice::Auto, AV_CODEC_ID_HEVC, FF_PROFILE_HEVC_MAIN, AV_PIX_FMT_YUV420P, kHvc1,
                  235, ""},
        // HLG's reference white is 75 % of the signal: 64 + 0.75 × 876.
        CodecCase{"HevcTenBitHlg", "libx265", AV_PIX_FMT_YUV420P10LE, AVCOL_TRC_ARIB_STD_B67, std::nullopt,
                  VideoCodecChoice::Auto, AV_CODEC_ID_HEVC, FF_PROFILE_HEVC_MAIN_10, AV_PIX_FMT_YUV420P10LE,
                  kHvc1, 721, ""},
        // 203 cd/m² is 58.1 % of the PQ signal: 64 + 0.581 × 876.
        CodecCase{"HevcTenBitPqDolbyVisionProfile8", "libx265", AV_PIX_FMT_YUV420P10LE, AVCOL_TRC_SMPTE2084,
                  std::pair{8, 1}, VideoCodecChoice::Auto, AV_CODEC_ID_HEVC, FF_PROFILE_HEVC_MAIN_10,
                  AV_PIX_FMT_YUV420P10LE, kHvc1, 573,
                  "Dolby Vision (profile 8) dynamic metadata was dropped; it keeps its HDR10 picture"},
        CodecCase{"HevcTenBitHlgAskedForH264", "libx265", AV_PIX_FMT_YUV420P10LE, AVCOL_TRC_ARIB_STD_B67,
                  std::nullopt, VideoCodecChoice::H264, AV_CODEC_ID_H264, FF_PROFILE_H264_HIGH,
                  AV_PIX_FMT_YUV420P, kAvc1, 235, "converted to SDR for H.264"},
        CodecCase{"H264AskedForHevc", "libx264", AV_PIX_FMT_YUV420P, AVCOL_TRC_UNSPECIFIED, std::nullopt,
                  VideoCodecChoice::Hevc, AV_CODEC_ID_HEVC, FF_PROFILE_HEVC_MAIN, AV_PIX_FMT_YUV420P, kHvc1,
                  235, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A picture of odd width or height has no 4:2:0 form (x264 and x265 refuse it): such a source that is not
// 4:2:0 already (RGB, 4:4:4) keeps full chroma instead, in either codec.
TEST_F(VideoStamperTest, OddSizedFullChromaSourcesAreStampedInEitherCodec) {
    // Two odd-sized sources, RGB from png and 4:4:4 from libx265, each stamped with both codec
    // choices: four outputs in all.
    for (const auto& [codec, format] :
         {std::pair{"png", AV_PIX_FMT_RGB24}, std::pair{"libx265", AV_PIX_FMT_YUV444P}}) {
        TestClipSpec spec;
        // 161 × 91 has no 4:2:0 form, as its chroma would be 80.5 × 45.5 samples.
        spec.size = QSize(161, 91);
        spec.frames = 3;
        spec.container = "matroska";
        spec.videoCodec = codec;
        spec.pixelFormat = format;
        spec.audioCodec.clear();
        const auto input = clips() / (std::string("odd-") + codec + ".mkv");
        ASSERT_TRUE(test::writeTestClip(input, spec));
        for (const auto choice : {VideoCodecChoice::H264, VideoCodecChoice::Hevc}) {
            SCOPED_TRACE(std::string(codec) + " as " + videoCodecName(choice));
            VideoStampOptions options;
            options.codec = choice;
            auto result =
                stampVideo(input, {{filled(QSize(40, 30), QColor(255, 0, 255)), QRectF(10, 10, 40, 30)}},
                           destination(std::string("odd-") + codec), options);
            ASSERT_TRUE(result) << result.error().describe();
            const DecodedClip stamped = test::decodeClip(*result);
            // The odd size stays, neither padded nor cropped.
            EXPECT_EQ(stamped.storedSize, QSize(161, 91));
            ASSERT_EQ(stamped.frames.size(), 3u);
            // The element (10, 10, 40, 30) covers rows 91 − 10 − 30 = 51 to 70 and columns 10–49,
            // so (30, 65) lies inside it.
            EXPECT_TRUE(near(stamped.frames[0].pixel(30, 65), qRgb(255, 0, 255), 24));
        }
    }
}

// ---------------------------------------------------------------------------------------------------------
// Rotation: the display matrix is kept and the stamp lands where the upright picture shows it.

struct RotationCase {
    const char* name;
    // The 2 × 2 part of the display matrix in whole numbers; {1, 0, 0, 1} is the identity.
    std::array<int, 4> matrix; ///< a, b, c, d
    QSize displaySize;
    /// Where the stored top-left marker shows in the upright picture (as ffmpeg's player turns it).
    Qt::Corner marker;
};

// Returns the point `inset` pixels in from the given corner of a picture of `size`, keeping the
// sample off the outermost pixels.
QPoint cornerPoint(QSize size, Qt::Corner corner, int inset) {
    const int left = inset, right = size.width() - 1 - inset, top = inset, bottom = size.height() - 1 - inset;
    switch (corner) {
    case Qt::TopLeftCorner:
        return {left, top};
    case Qt::TopRightCorner:
        return {right, top};
    case Qt::BottomLeftCorner:
        return {left, bottom};
    case Qt::BottomRightCorner:
        return {right, bottom};
    }
    // Reached only for a value outside the four corners.
    return {};
}

class VideoStampRotation : public VideoStamperTest, public ::testing::WithParamInterface<RotationCase> {};

TEST_P(VideoStampRotation, StampShowsAtTheUprightBottomLeft) {
    const RotationCase& row = GetParam();
    TestClipSpec spec;
    // The default clip is 320 × 240 with 30 frames, as the checks below expect; only the matrix
    // changes per row.
    spec.displayMatrix = row.matrix;
    const auto input = clips() / "turned.mp4";
    ASSERT_TRUE(test::writeTestClip(input, spec));

    const QColor magenta(255, 0, 255);
    // Placed in the upright picture; the stamper must map it into stored pixels through the
    // matrix.
    const QRectF frame(10, 6, 60, 30); // displayed pixels, from the bottom-left corner
    auto result = stampVideo(input, {{filled(QSize(60, 30), magenta), frame}}, destination());
    ASSERT_TRUE(result) << result.error().describe();

    const DecodedClip stamped = test::decodeClip(*result);
    // An unturned clip carries no matrix (MP4 readers report none for the identity).
    EXPECT_EQ(stamped.displayMatrix.value_or(std::array<int, 4>{1, 0, 0, 1}), row.matrix);
    // The turn stays in metadata, so stored frames keep 320 × 240 in every row.
    EXPECT_EQ(stamped.storedSize, QSize(320, 240));
    ASSERT_EQ(stamped.frames.size(), 30u);
    for (const int index : {0, 29}) {
        SCOPED_TRACE("frame " + std::to_string(index));
        // Turned upright by test::uprightFrame so the stamp is checked where a viewer sees it.
        const QImage shown = test::uprightFrame(stamped.frames[index], row.matrix);
        ASSERT_EQ(shown.size(), row.displaySize);
        // The stored top-left marker must show at the row's corner, confirming both the kept
        // matrix and the test's own turning.
        EXPECT_TRUE(near(shown.pixel(cornerPoint(shown.size(), row.marker, 4)), qRgb(255, 255, 255), 24))
            << "the stored top-left marker";
        // The stamp's top row in the upright picture: 240 − 6 − 30 = 204 for landscape rows, 320 −
        // 36 = 284 for portrait ones; it spans columns 10–69.
        const int top = shown.height() - 6 - 30;
        for (const QPoint point : {QPoint(40, top + 15), QPoint(15, top + 5), QPoint(64, top + 24)})
            EXPECT_TRUE(near(shown.pixel(point), magenta.rgb(), 24))
                << "stamp at " << point.x() << "," << point.y();
        // 6 rows above and 7 columns right of the stamp must be far from magenta even at tolerance
        // 60, so a stamp drawn too large or shifted fails.
        EXPECT_FALSE(near(shown.pixel(40, top - 6), magenta.rgb(), 60)) << "above the stamp";
        EXPECT_FALSE(near(shown.pixel(76, top + 15), magenta.rgb(), 60)) << "right of the stamp";
    }
}

// The Mirrored row only flips left and right, so its marker shows top-right with no turn.
INSTANTIATE_TEST_SUITE_P(
    Matrices, VideoStampRotation,
    ::testing::Values(
        RotationCase{"None", {1, 0, 0, 1}, QSize(320, 240), Qt::TopLeftCorner},
        RotationCase{"QuarterCounterClockwise", {0, -1, 1, 0}, QSize(240, 320), Qt::BottomLeftCorner},
        RotationCase{"QuarterClockwisePortraitPhone", {0, 1, -1, 0}, QSize(240, 320), Qt::TopRightCorner},
        RotationCase{"HalfTurn", {-1, 0, 0, -1}, QSize(320, 240), Qt::BottomRightCorner},
        RotationCase{"Mirrored", {-1, 0, 0, 1}, QSize(320, 240), Qt::TopRightCorner}),
    [](const auto& info) { return std::string(info.param.name); });

// Pixels twice as wide as tall: a square element framed on the video as shown (320 × 120) covers half as
// many stored columns (of 160) as it is wide, so it shows square.
TEST_F(VideoStamperTest, NonSquarePixelsGetTheStampLaidOutAsShown) {
    TestClipSpec spec;
    spec.size = QSize(160, 120);
    // A 2:1 pixel aspect makes the 160 stored columns show as 320.
    spec.pixelAspect = AVRational{2, 1};
    const auto input = clips() / "wide-pixels.mp4";
    ASSERT_TRUE(test::writeTestClip(input, spec));

    const QColor magenta(255, 0, 255);
    // The 60 × 60 element at x 100, y 30 in displayed pixels covers stored columns 50–79 and rows
    // 120 − 30 − 60 = 30 to 89.
    auto result =
        stampVideo(input, {{filled(QSize(60, 60), magenta), QRectF(100, 30, 60, 60)}}, destination());
    ASSERT_TRUE(result) << result.error().describe();
    const DecodedClip stamped = test::decodeClip(*result);
    ASSERT_EQ(stamped.storedSize, QSize(160, 120));
    ASSERT_FALSE(stamped.frames.empty());
    const QImage& stored = stamped.frames[0];
    for (const QPoint point : {QPoint(52, 34), QPoint(65, 60), QPoint(77, 86)})
        EXPECT_TRUE(near(stored.pixel(point), magenta.rgb(), 24))
            << "stamp at " << point.x() << "," << point.y();
    // (44, 60) lies left and (86, 60) right of columns 50–79; (100, 60) is where the stamp would
    // begin if columns were not halved.
    for (const QPoint point : {QPoint(44, 60), QPoint(86, 60), QPoint(100, 60)})
        EXPECT_FALSE(near(stored.pixel(point), magenta.rgb(), 60)) << "beside the stamp at " << point.x();
}

// ---------------------------------------------------------------------------------------------------------
// Bad input: an error with a reason, and nothing left in the album.

struct BadInputCase {
    const char* name;
    ErrorCode code;
    // Writes whatever file the case needs at the given path; the Missing row writes nothing.
    std::function<void(const std::filesystem::path&)> make;
};

// Shortens the file to `share` of its size, the cast dropping any fraction of a byte; 0.6 keeps
// the first 60 %.
void truncate(const std::filesystem::path& path, double share) {
    std::filesystem::resize_file(path, static_cast<std::uintmax_t>(std::filesystem::file_size(path) * share));
}

class VideoStampBadInput : public VideoStamperTest, public ::testing::WithParamInterface<BadInputCase> {};

TEST_P(VideoStampBadInput, FailsWithAReasonAndLeavesNoFile) {
    const auto input = clips() / "input.mp4";
    // Every row uses input.mp4 as the name whatever its real content.
    GetParam().make(input);
    auto result = stampVideo(input, {{filled(QSize(40, 20), Qt::red), QRectF(4, 4, 40, 20)}}, destination());
    // The message dereferences result only on failure, that is when a path came back.
    ASSERT_FALSE(result) << "stamped into " << *result;
    EXPECT_EQ(result.error().code, GetParam().code) << result.error().describe();
    EXPECT_FALSE(result.error().message.empty());
    // The error names the input file, not the output.
    EXPECT_EQ(result.error().path, input.string());
    // A failure must leave no partial output in the album.
    EXPECT_TRUE(test::folderEntries(album()).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Files, VideoStampBadInput,
    ::testing::Values(
        BadInputCase{"NoVideoTrack", ErrorCode::Unsupported,
                     [](const auto& path) {
                         TestClipSpec spec;
                         // No video codec and one second of audio: a file with an audio track
                         // only.
                         spec.videoCodec.clear();
                         spec.audioSeconds = 1;
                         test::writeTestClip(path, spec);
                     }},
        BadInputCase{"TruncatedWithIndexFirst", ErrorCode::Corrupt,
                     [](const auto& path) {
                         test::writeTestClip(path, {});
                         // The index comes first, so the cut removes media the index still points
                         // to.
                         truncate(path, 0.6);
                     }},
        // Cut where a sample begins: everything before it reads without an error.
        BadInputCase{"TruncatedAtASampleBoundary", ErrorCode::Corrupt,
                     [](const auto& path) {
                         test::writeTestClip(path, {});
                         std::filesystem::resize_file(path, test::lastSampleOffset(path));
                     }},
        BadInputCase{"TruncatedWithIndexLast", ErrorCode::Corrupt,
                     [](const auto& path) {
                         TestClipSpec spec;
                         // The index is written at the end, so cutting the file's tail removes it.
                         spec.fastStart = false;
                         test::writeTestClip(path, spec);
                         truncate(path, 0.8);
                     }},
        BadInputCase{"VideoTrackWithoutFrames", ErrorCode::Corrupt,
                     [](const auto& path) {
                         // Matroska keeps a track without frames (MP4 drops it, leaving no video track).
                         TestClipSpec spec;
                         spec.container = "matroska";
                         // A video track with zero frames.
                         spec.frames = 0;
                         spec.audioSeconds = 1;
                         test::writeTestClip(path, spec);
                     }},
        BadInputCase{"FramesLargerThanH264Carries", ErrorCode::TooLarge,
                     [](const auto& path) {
                         TestClipSpec spec;
                         // One 9000 × 4000 mjpeg frame; the expected error is TooLarge rather than
                         // a codec failure.
                         spec.size = QSize(9000, 4000);
                         spec.frames = 1;
                         spec.container = "matroska";
                         spec.videoCodec = "mjpeg";
                         spec.pixelFormat = AV_PIX_FMT_YUVJ420P;
                         spec.audioCodec.clear();
                         test::writeTestClip(path, spec);
                     }},
        BadInputCase{"Text", ErrorCode::Corrupt,
                     [](const auto& path) { std::ofstream(path) << "this is not a video, only text\n"; }},
        BadInputCase{"Empty", ErrorCode::Corrupt, [](const auto& path) { std::ofstream(path).flush(); }},
        BadInputCase{"Missing", ErrorCode::NotFound, [](const auto&) {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(VideoStamperTest, RejectsBadOptionsBeforeReadingAnything) {
    const auto input = clips() / "clip.mp4";
    ASSERT_TRUE(test::writeTestClip(input, {}));
    VideoStampOptions badPreset;
    badPreset.preset = "warp";
    VideoStampOptions badCrf;
    // 52 lies above the 0–51 CRF scale of x264 and x265.
    badCrf.crf = 52;
    for (const auto& options : {badPreset, badCrf}) {
        // No elements and a valid input, so the error can come only from the options; the empty
        // album shows nothing was written.
        auto result = stampVideo(input, {}, destination(), options);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().code, ErrorCode::InvalidArgument);
    }
    EXPECT_TRUE(test::folderEntries(album()).empty());
}

// ---------------------------------------------------------------------------------------------------------
// Cancelling, saving next to an existing file, and the asynchronous form.

TEST_F(VideoStamperTest, CancellingStopsAndLeavesNoFile) {
    const auto input = clips() / "clip.mp4";
    ASSERT_TRUE(test::writeTestClip(input, {}));
    // The flag is passed by pointer and raised from inside the first progress report.
    std::atomic<bool> cancel = false;
    int reports = 0;
    auto result = stampVideo(
        input, {}, destination(), {},
        [&](const VideoStampProgress&) {
            ++reports;
            cancel = true;
        },
        &cancel);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, ErrorCode::Cancelled);
    // Exactly one report: no progress follows once the flag is up.
    EXPECT_EQ(reports, 1);
    EXPECT_TRUE(test::folderEntries(album()).empty());
}

TEST_F(VideoStamperTest, NeverReplacesAnExistingFile) {
    const auto input = clips() / "clip.mp4";
    ASSERT_TRUE(test::writeTestClip(input, {}));
    // A file already holds the default name; the result must take stamped_2.mp4 and the earlier
    // content must remain.
    std::ofstream(album() / "stamped.mp4") << "earlier";
    auto result = stampVideo(input, {}, destination());
    ASSERT_TRUE(result) << result.error().describe();
    EXPECT_EQ(*result, album() / "stamped_2.mp4");
    std::ifstream earlier(album() / "stamped.mp4");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(earlier), {}), "earlier");
    EXPECT_EQ(test::folderEntries(album()), (std::vector<std::string>{"stamped.mp4", "stamped_2.mp4"}));
}

TEST_F(VideoStamperTest, VariableFrameRateAndContainerMetadataStay) {
    TestClipSpec spec;
    // Uneven frame durations in milliseconds, so an output forced to a constant rate fails the
    // per-frame time check.
    spec.durationsMs = {40, 80, 40, 120, 33};
    // Container metadata written into the source and expected unchanged in the output.
    spec.metadata = {{"creation_time", "2024-05-01T10:20:30.000000Z"}, {"location", "+48.8584+002.2945/"}};
    const auto input = clips() / "vfr.mp4";
    ASSERT_TRUE(test::writeTestClip(input, spec));
    auto result = stampVideo(input, {}, destination());
    ASSERT_TRUE(result) << result.error().describe();
    const DecodedClip source = test::decodeClip(input);
    const DecodedClip stamped = test::decodeClip(*result);
    ASSERT_EQ(stamped.times.size(), source.times.size());
    // Absolute times are compared within 1 ms, so the start is kept as well as the spacing.
    for (std::size_t i = 0; i < source.times.size(); ++i)
        EXPECT_NEAR(stamped.times[i], source.times[i], 0.001) << "frame " << i;
    // MP4 readers give no frame durations at a variable rate, so the last frame's length is an estimate.
    EXPECT_NEAR(stamped.videoDuration, source.videoDuration, 0.12);
    EXPECT_EQ(stamped.metadata.at("creation_time"), "2024-05-01T10:20:30.000000Z");
    EXPECT_EQ(stamped.metadata.at("location"), "+48.8584+002.2945/");
}

TEST_F(VideoStamperTest, QuickTimeLocationBecomesTheMp4Location) {
    TestClipSpec spec;
    spec.container = "mov";
    // A location under the mov container's own key must come out under the MP4 location key.
    spec.metadata = {{"com.apple.quicktime.location.ISO6709", "+37.3349-122.0090+000.000/"}};
    const auto input = clips() / "phone.mov";
    ASSERT_TRUE(test::writeTestClip(input, spec));
    auto result = stampVideo(input, {}, destination());
    ASSERT_TRUE(result) << result.error().describe();
    // MP4 keeps latitude, longitude and altitude in numbers; read back, a zero altitude is left out.
    EXPECT_EQ(test::decodeClip(*result).metadata.at("location"), "+37.3349-122.0090/");
}

TEST_F(VideoStamperTest, AsynchronousFormReportsOnTheMainQueue) {
    const auto input = clips() / "clip.mp4";
    ASSERT_TRUE(test::writeTestClip(input, {}));
    // A manual queue replaces the shared main queue, so queued callbacks run only when runPending
    // is called on this thread.
    ManualMainQueue queue;
    MainQueue* previous = &MainQueue::shared();
    MainQueue::setShared(&queue);

    // Progress and completion must both run on this thread.
    const auto testThread = std::this_thread::get_id();
    std::optional<Result<std::filesystem::path>> outcome;
    std::vector<double> fractions;
    bool progressOnMainThread = true;
    stampVideoAsync(
        input, {{filled(QSize(30, 30), Qt::blue), QRectF(0, 0, 30, 30)}}, destination(), {},
        [&](const VideoStampProgress& progress) {
            progressOnMainThread = progressOnMainThread && std::this_thread::get_id() == testThread;
            fractions.push_back(progress.fraction);
        },
        [&](Result<std::filesystem::path> result) {
            EXPECT_EQ(std::this_thread::get_id(), testThread);
            outcome = std::move(result);
        });
    // Polls every 5 ms for up to a minute, running whatever the worker has queued, and stops once
    // completion has run.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!outcome && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        queue.runPending();
    }
    // Restored before any ASSERT can return early, because `queue` is destroyed when the test ends
    // and the shared pointer would be left pointing at it.
    MainQueue::setShared(previous);

    ASSERT_TRUE(outcome.has_value()) << "no completion within a minute";
    ASSERT_TRUE(*outcome) << outcome->error().describe();
    EXPECT_TRUE(std::filesystem::exists(**outcome));
    EXPECT_TRUE(progressOnMainThread);
    ASSERT_FALSE(fractions.empty());
    EXPECT_DOUBLE_EQ(fractions.back(), 1.0);
}

TEST_F(VideoStamperTest, AsynchronousCancelReportsCancelled) {
    const auto input = clips() / "clip.mp4";
    ASSERT_TRUE(test::writeTestClip(input, {}));
    ManualMainQueue queue;
    MainQueue* previous = &MainQueue::shared();
    MainQueue::setShared(&queue);
    // Raised before the call, so the job is cancelled when it first checks; held by shared_ptr so
    // the flag can outlive this scope.
    auto cancel = std::make_shared<std::atomic<bool>>(true);
    std::optional<Result<std::filesystem::path>> outcome;
    stampVideoAsync(
        input, {}, destination(), {}, {}, [&](auto result) { outcome = std::move(result); }, cancel);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!outcome && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        queue.runPending();
    }
    MainQueue::setShared(previous);
    ASSERT_TRUE(outcome.has_value());
    ASSERT_FALSE(*outcome);
    EXPECT_EQ(outcome->error().code, ErrorCode::Cancelled);
    // Cancelling before any output must leave the album empty.
    EXPECT_TRUE(test::folderEntries(album()).empty());
}

} // namespace
} // namespace qm
