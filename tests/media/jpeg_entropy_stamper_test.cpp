#include "media/jpeg_coefficient_stamper.h"
#include "media/jpeg_entropy_stamper.h"
#include "media/jpeg_progressive_stamper.h"
#include "media/jpeg_reader.h"
#include "media/overlay_placement.h"
#include "support/photo_fixtures.h"

#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <random>

namespace qm {
namespace {

namespace fs = std::filesystem;
using test::JpegContent;
using test::JpegFixture;
using Bytes = std::vector<std::uint8_t>;

// A placed stamp: a translucent panel with opaque white bars and a transparent margin, premultiplied.
PlacedOverlay stampAt(const QRect& rect, QColor panel = QColor(220, 30, 30, 102)) {
    QImage image(rect.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.fillRect(QRect(QPoint(1, 1), rect.size() - QSize(2, 2)), panel);
    for (int x = 3; x + 2 < rect.width() - 1; x += 7)
        painter.fillRect(QRect(x, 2, 2, std::max(1, rect.height() - 4)), Qt::white);
    return {image, rect};
}

std::vector<JpegSegment> savedSegments(const jpeg_decompress_struct& info) {
    std::vector<JpegSegment> segments;
    for (jpeg_saved_marker_ptr marker = info.marker_list; marker; marker = marker->next)
        segments.push_back({marker->marker, Bytes(marker->data, marker->data + marker->data_length)});
    return segments;
}

// Runs `stamper` (either path's `stamp`) on `input` with `overlays`, writing `out`.
template <typename Stamper>
auto stampWith(Stamper stamper, const fs::path& input, const std::vector<PlacedOverlay>& overlays,
               const fs::path& out) {
    auto reader = JpegReader::open(input, true);
    EXPECT_TRUE(reader) << reader.error().describe();
    const auto segments = savedSegments((*reader)->info());
    std::FILE* stream = std::fopen(out.c_str(), "wb");
    auto result = stamper(
        **reader, [&] { return Result<std::vector<PlacedOverlay>>(overlays); }, segments, stream, out);
    std::fclose(stream);
    EXPECT_TRUE(result) << result.error().describe();
    return result;
}

// The entropy path with the segments given up front, as the coefficient path takes them; with
// `eighth` it keeps the eighth-size picture there. `damaged` is told how many intervals were carried
// damaged; without it, none may be.
auto entropyStamper(QImage* eighth = nullptr, int* damaged = nullptr) {
    return [eighth, damaged](JpegReader& source, const JpegCoefficientStamper::Placement& place,
                             std::span<const JpegSegment> segments, std::FILE* out, const fs::path& outPath) {
        JpegEntropyStamper::Carried carried;
        auto result = JpegEntropyStamper::stamp(
            source, place,
            [&](const JpegEntropyStamper::Eighth& picture) {
                if (eighth)
                    *eighth = picture();
                return std::vector<JpegSegment>(segments.begin(), segments.end());
            },
            eighth != nullptr, out, outPath, &carried);
        if (damaged)
            *damaged = carried.damagedIntervals;
        else
            EXPECT_EQ(carried.damagedIntervals, 0) << "a whole file was said to be damaged";
        return result;
    };
}

// Stamps through the entropy path; false when it declined.
bool stampCarried(const fs::path& input, const std::vector<PlacedOverlay>& overlays, const fs::path& out) {
    const auto carried = stampWith(entropyStamper(), input, overlays, out);
    return carried && *carried;
}

void stampCoefficients(const fs::path& input, const std::vector<PlacedOverlay>& overlays,
                       const fs::path& out) {
    stampWith(JpegCoefficientStamper::stamp, input, overlays, out);
}

// Every whole marker segment from the start of image up to and with the start of scan.
std::vector<Bytes> headerSegments(const Bytes& jpeg, bool withMetadata) {
    std::vector<Bytes> segments;
    for (std::size_t at = 2; at + 4 <= jpeg.size();) {
        const int marker = jpeg[at + 1];
        const std::size_t end = at + 2 + (std::size_t(jpeg[at + 2]) << 8 | jpeg[at + 3]);
        const bool metadata = (marker >= 0xE0 && marker <= 0xEF) || marker == 0xFE;
        if (withMetadata || !metadata)
            segments.emplace_back(jpeg.begin() + std::ptrdiff_t(at), jpeg.begin() + std::ptrdiff_t(end));
        if (marker == 0xDA)
            break;
        at = end;
    }
    return segments;
}

// What djpeg says on its error stream when decoding `path` (empty for a clean file).
std::string djpegComplaints(const fs::path& path) {
    QProcess djpeg;
    djpeg.start("djpeg", {"-outfile", "/dev/null", QString::fromStdString(path.string())});
    if (!djpeg.waitForFinished(30000))
        return "djpeg did not run";
    const std::string errors = djpeg.readAllStandardError().toStdString();
    return djpeg.exitCode() == 0 ? errors : "exit " + std::to_string(djpeg.exitCode()) + ": " + errors;
}

// Both stamped files decode to the same coefficients.
void expectSameCoefficients(const fs::path& a, const fs::path& b, const std::string& what) {
    const JpegContent left = test::readJpegContent(a);
    const JpegContent right = test::readJpegContent(b);
    ASSERT_EQ(left.components.size(), right.components.size()) << what;
    ASSERT_FALSE(left.components.empty()) << what;
    for (std::size_t ci = 0; ci < left.components.size(); ++ci)
        ASSERT_EQ(left.components[ci].coefficients, right.components[ci].coefficients)
            << what << ": component " << ci << " differs";
    EXPECT_EQ(left.segments, right.segments) << what;
    EXPECT_EQ(left.restartInterval, right.restartInterval) << what;
}

// Checks that `carried` (stamped with `stamps`) keeps every block of `input` outside the stamps' MCUs, and
// gives the PSNR of its blocks inside them against `reference` (the coefficient path's exact coding): the
// transform is orthonormal, so the squared error of the dequantised coefficients is that of the samples.
// 99 when they are the same.
double stampedBlocksPsnr(const fs::path& input, const fs::path& carried, const fs::path& reference,
                         const std::vector<QRect>& stamps) {
    const JpegContent source = test::readJpegContent(input), stamped = test::readJpegContent(carried),
                      exact = test::readJpegContent(reference);
    EXPECT_EQ(source.components.size(), stamped.components.size());
    EXPECT_EQ(source.components.size(), exact.components.size());
    if (source.components.size() != stamped.components.size() ||
        source.components.size() != exact.components.size())
        return 0;
    const int mcuWidth = 8 * source.maxH, mcuHeight = 8 * source.maxV;
    const auto underStamp = [&](int mx, int my) {
        return std::any_of(stamps.begin(), stamps.end(), [&](const QRect& stamp) {
            return QRect(QPoint(stamp.left() / mcuWidth, stamp.top() / mcuHeight),
                         QPoint(stamp.right() / mcuWidth, stamp.bottom() / mcuHeight))
                .contains(mx, my);
        });
    };
    double error = 0;
    std::int64_t samples = 0;
    for (std::size_t ci = 0; ci < source.components.size(); ++ci) {
        const JpegContent::Component& a = source.components[ci];
        const JpegContent::Component& b = stamped.components[ci];
        const JpegContent::Component& e = exact.components[ci];
        for (int by = 0; by < a.heightInBlocks; ++by)
            for (int bx = 0; bx < a.widthInBlocks; ++bx) {
                if (!underStamp(bx / a.h, by / a.v)) {
                    EXPECT_TRUE(std::equal(a.block(bx, by), a.block(bx, by) + 64, b.block(bx, by)))
                        << "component " << ci << " block " << bx << ", " << by
                        << " outside the stamp changed";
                    if (!std::equal(a.block(bx, by), a.block(bx, by) + 64, b.block(bx, by)))
                        return 0;
                    continue;
                }
                samples += 64;
                for (std::size_t k = 0; k < 64; ++k) {
                    const double d =
                        double(b.block(bx, by)[k] - e.block(bx, by)[k]) * source.quantTables[ci][k];
                    error += d * d;
                }
            }
    }
    EXPECT_GT(samples, 0);
    return error == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * double(samples) / error);
}

struct EntropyCase {
    const char* name;
    JpegFixture fixture;
    std::vector<QRect> stamps;
};

void PrintTo(const EntropyCase& c, std::ostream* out) {
    *out << c.name;
}

class EntropyStampTest : public testing::TestWithParam<EntropyCase> {
protected:
    QTemporaryDir dir;
    fs::path root() const { return dir.path().toStdString(); }
};

// 301 × 203 pixels: with 4:2:0 sampling 19 MCU columns, the last partly outside, and 13 MCU rows, the last
// 11 pixels high.
TEST_P(EntropyStampTest, DecodesToTheCoefficientPathsResultWithTheSourcesMarkers) {
    const EntropyCase& c = GetParam();
    const fs::path input = root() / "in.jpg";
    test::writeJpegFixture(input, test::photoLikeImage(301, 203, 7), c.fixture);
    std::vector<PlacedOverlay> overlays;
    for (const QRect& rect : c.stamps)
        overlays.push_back(stampAt(rect));

    const fs::path carried = root() / "carried.jpg", reference = root() / "reference.jpg";
    ASSERT_TRUE(stampCarried(input, overlays, carried)) << "the entropy path declined";
    stampCoefficients(input, overlays, reference);
    expectSameCoefficients(carried, reference, c.name);

    const Bytes source = test::fileBytes(input), ours = test::fileBytes(carried);
    EXPECT_NE(ours, source) << "nothing was stamped";
    EXPECT_EQ(headerSegments(ours, false), headerSegments(source, false))
        << "tables, frame or scan header differ";
    if (!c.fixture.longCommonCodes) {
        EXPECT_EQ(headerSegments(ours, true), headerSegments(test::fileBytes(reference), true))
            << "the marker segments differ from the coefficient path's";
    }
    ASSERT_GE(ours.size(), 2u);
    EXPECT_EQ(ours[ours.size() - 2], 0xFF);
    EXPECT_EQ(ours.back(), 0xD9);
    EXPECT_EQ(djpegComplaints(carried), "");
}

JpegFixture with(auto change) {
    JpegFixture fixture;
    change(fixture);
    return fixture;
}

const QRect middle(37, 101, 150, 64);

INSTANTIATE_TEST_SUITE_P(
    Kinds, EntropyStampTest,
    testing::Values(
        EntropyCase{"sampling420", JpegFixture{}, {middle}},
        EntropyCase{"sampling422", with([](JpegFixture& f) { f.lumaH = 2, f.lumaV = 1; }), {middle}},
        EntropyCase{"sampling444", with([](JpegFixture& f) { f.lumaH = f.lumaV = 1; }), {middle}},
        EntropyCase{"sampling440", with([](JpegFixture& f) { f.lumaH = 1, f.lumaV = 2; }), {middle}},
        EntropyCase{"greyscale", with([](JpegFixture& f) { f.grayscale = true; }), {middle}},
        EntropyCase{"restartEveryMcu", with([](JpegFixture& f) { f.restartInterval = 1; }), {middle}},
        EntropyCase{"restartStraddled", with([](JpegFixture& f) { f.restartInterval = 7; }), {middle}},
        EntropyCase{"restartOfARowAndAHalf",
                    with([](JpegFixture& f) { f.restartInterval = 28; }),
                    {QRect(200, 40, 101, 60)}},
        EntropyCase{"firstColumn", JpegFixture{}, {QRect(0, 60, 70, 40)}},
        EntropyCase{"lastColumn", JpegFixture{}, {QRect(250, 60, 51, 40)}},
        EntropyCase{"wholeWidth", JpegFixture{}, {QRect(0, 80, 301, 20)}},
        EntropyCase{"wholeWidthWithRestarts",
                    with([](JpegFixture& f) { f.restartInterval = 5; }),
                    {QRect(0, 80, 301, 40)}},
        EntropyCase{"lastPartialRow", JpegFixture{}, {QRect(100, 195, 80, 8)}},
        EntropyCase{"greyscaleLastPartialRow",
                    with([](JpegFixture& f) { f.grayscale = true; }),
                    {QRect(290, 199, 11, 4)}},
        EntropyCase{"twoStampsInOneRow", JpegFixture{}, {QRect(10, 20, 40, 30), QRect(120, 25, 60, 20)}},
        EntropyCase{"wholePicture", JpegFixture{}, {QRect(0, 0, 301, 203)}},
        // At quality 100 many blocks hold their last coefficient and end without an end-of-block code: the
        // rows above the stamp are moved over several codes at a time, never across a block's end.
        EntropyCase{"blocksEndingWithoutEndOfBlock",
                    with([](JpegFixture& f) { f.quality = 100; }),
                    {QRect(37, 150, 150, 40)}},
        EntropyCase{"stuffedSeams",
                    with([](JpegFixture& f) { f.longCommonCodes = true; }),
                    {middle, QRect(0, 180, 301, 23)}},
        EntropyCase{"stuffedSeamsWithRestarts",
                    with([](JpegFixture& f) {
                        f.longCommonCodes = true;
                        f.restartInterval = 3;
                    }),
                    {middle}}),
    [](const testing::TestParamInfo<EntropyCase>& info) { return std::string(info.param.name); });

// The picture at an eighth of its size comes from the coefficients read while stamping, every interval
// included: it is the picture libjpeg decodes at 1/8, pixel for pixel, with every sampling (subsampled
// chroma comes from libjpeg's 2 × 2 reduced transform of each block there), so the EXIF thumbnail made from
// it is the one the coefficient path makes. Keeping it changes nothing in the stamped file.
TEST(EntropyStamp, KeepsTheEighthSizePictureAsLibjpegDecodesIt) {
    QTemporaryDir dir;
    const fs::path root = dir.path().toStdString();
    const std::pair<const char*, JpegFixture> kinds[] = {
        {"sampling420", JpegFixture{}},
        {"sampling444", with([](JpegFixture& f) { f.lumaH = f.lumaV = 1; })},
        {"sampling422", with([](JpegFixture& f) { f.lumaH = 2, f.lumaV = 1; })},
        {"sampling440", with([](JpegFixture& f) { f.lumaH = 1, f.lumaV = 2; })},
        {"sampling4x2", with([](JpegFixture& f) { f.lumaH = 4, f.lumaV = 2; })},
        {"sampling2x4", with([](JpegFixture& f) { f.lumaH = 2, f.lumaV = 4; })},
        {"greyscale", with([](JpegFixture& f) { f.grayscale = true; })},
        {"restarts", with([](JpegFixture& f) { f.restartInterval = 7; })},
        {"quality100", with([](JpegFixture& f) { f.quality = 100; })},
    };
    for (const auto& [name, fixture] : kinds) {
        SCOPED_TRACE(name);
        const fs::path input = root / "in.jpg";
        test::writeJpegFixture(input, test::photoLikeImage(301, 203, 7), fixture);
        const std::vector<PlacedOverlay> overlays = {stampAt(middle)};
        QImage eighth;
        const auto carried = stampWith(entropyStamper(&eighth), input, overlays, root / "kept.jpg");
        ASSERT_TRUE(carried && *carried);
        ASSERT_TRUE(stampCarried(input, overlays, root / "plain.jpg"));
        EXPECT_EQ(test::fileBytes(root / "kept.jpg"), test::fileBytes(root / "plain.jpg"));

        auto reader = JpegReader::open(input, false);
        ASSERT_TRUE(reader);
        const auto reduced = (*reader)->decodeReduced(QSize(1, 1));
        ASSERT_TRUE(reduced);
        ASSERT_EQ(eighth.size(), reduced->size());
        int differing = 0;
        QPoint first;
        for (int y = 0; y < eighth.height(); ++y)
            for (int x = 0; x < eighth.width(); ++x)
                if (eighth.pixel(x, y) != reduced->pixel(x, y) && differing++ == 0)
                    first = QPoint(x, y);
        EXPECT_EQ(differing, 0) << "first at " << first.x() << ", " << first.y() << ": " << std::hex
                                << eighth.pixel(first) << " against " << reduced->pixel(first);
    }
}

// A photo read ahead (as the command line does for a lone photo) is stamped to the same bytes from the
// stamp's first row; a file changed after its read ahead began is read anew.
TEST(EntropyStamp, AReadAheadGivesTheSameFile) {
    QTemporaryDir dir;
    const fs::path root = dir.path().toStdString();
    const fs::path input = root / "in.jpg";
    const std::vector<PlacedOverlay> overlays = {stampAt(QRect(37, 131, 150, 40))};
    for (const auto& [name, fixture] :
         {std::pair{"sampling420", JpegFixture{}},
          std::pair{"greyscale", with([](JpegFixture& f) { f.grayscale = true; })},
          std::pair{"restarts", with([](JpegFixture& f) { f.restartInterval = 7; })}}) {
        SCOPED_TRACE(name);
        test::writeJpegFixture(input, test::photoLikeImage(301, 203, 7), fixture);
        ASSERT_TRUE(stampCarried(input, overlays, root / "plain.jpg"));
        JpegEntropyStamper::readAhead(input);
        ASSERT_TRUE(stampCarried(input, overlays, root / "ahead.jpg"));
        EXPECT_EQ(test::fileBytes(root / "ahead.jpg"), test::fileBytes(root / "plain.jpg"));
    }

    // Large enough that the stamp asks for its row while the read ahead is on its way: the data above the
    // stamp is written meanwhile.
    test::writeJpegFixture(input, test::photoLikeImage(2400, 1800, 3), JpegFixture{});
    const std::vector<PlacedOverlay> low = {stampAt(QRect(100, 1700, 900, 80))};
    ASSERT_TRUE(stampCarried(input, low, root / "plain.jpg"));
    JpegEntropyStamper::readAhead(input);
    ASSERT_TRUE(stampCarried(input, low, root / "ahead.jpg"));
    EXPECT_EQ(test::fileBytes(root / "ahead.jpg"), test::fileBytes(root / "plain.jpg"));

    test::writeJpegFixture(input, test::photoLikeImage(301, 203, 7), JpegFixture{});
    JpegEntropyStamper::readAhead(input);
    JpegFixture other;
    other.quality = 60;
    test::writeJpegFixture(input, test::photoLikeImage(301, 203, 9), other);
    ASSERT_TRUE(stampCarried(input, overlays, root / "changed.jpg"));
    ASSERT_TRUE(stampCarried(input, overlays, root / "fresh.jpg"));
    EXPECT_EQ(test::fileBytes(root / "changed.jpg"), test::fileBytes(root / "fresh.jpg"));
    expectSameCoefficients(root / "changed.jpg", root / "fresh.jpg", "changed");
}

// Random rectangles, several to a picture, on small files of each structure: both paths agree every time.
TEST(EntropyStamp, RandomRectanglesGiveTheCoefficientPathsCoefficients) {
    QTemporaryDir dir;
    const fs::path root = dir.path().toStdString();
    const std::vector<std::pair<JpegFixture, QSize>> files = {
        {JpegFixture{}, QSize(97, 75)},
        {with([](JpegFixture& f) { f.lumaH = 2, f.lumaV = 1, f.restartInterval = 3; }), QSize(130, 41)},
        {with([](JpegFixture& f) { f.grayscale = true, f.restartInterval = 1; }), QSize(70, 66)},
        {with([](JpegFixture& f) { f.lumaH = f.lumaV = 1, f.longCommonCodes = true; }), QSize(83, 90)},
        {with([](JpegFixture& f) { f.longCommonCodes = true, f.restartInterval = 2, f.quality = 97; }),
         QSize(120, 88)},
    };
    std::mt19937 random(20261216);
    int carriedCount = 0;
    for (std::size_t file = 0; file < files.size(); ++file) {
        const auto& [fixture, size] = files[file];
        const fs::path input = root / ("in" + std::to_string(file) + ".jpg");
        test::writeJpegFixture(input, test::photoLikeImage(size.width(), size.height(), int(file) + 3),
                               fixture);
        for (int round = 0; round < 30; ++round) {
            std::vector<PlacedOverlay> overlays;
            const int count = 1 + int(random() % 3);
            for (int i = 0; i < count; ++i) {
                const int x = int(random() % unsigned(size.width())),
                          y = int(random() % unsigned(size.height()));
                const int w = 1 + int(random() % unsigned(size.width() - x));
                const int h = 1 + int(random() % unsigned(size.height() - y));
                overlays.push_back(stampAt(QRect(x, y, w, h), QColor::fromRgb(random() | 0xFF000000u)));
            }
            const std::string what = "file " + std::to_string(file) + " round " + std::to_string(round);
            const fs::path carried = root / "carried.jpg", reference = root / "reference.jpg";
            if (!stampCarried(input, overlays, carried))
                continue;
            ++carriedCount;
            stampCoefficients(input, overlays, reference);
            expectSameCoefficients(carried, reference, what);
            ASSERT_EQ(djpegComplaints(carried), "") << what;
            if (HasFatalFailure())
                return;
        }
    }
    EXPECT_EQ(carriedCount, int(files.size()) * 30) << "the entropy path declined some";
}

// Declined files: nothing is written and the reader is left for the coefficient path.
TEST(EntropyStamp, LeavesProgressiveArithmeticAndDamagedFilesToTheCoefficientPath) {
    QTemporaryDir dir;
    const fs::path root = dir.path().toStdString();
    const QImage picture = test::photoLikeImage(120, 90, 2);
    const std::vector<PlacedOverlay> overlays = {stampAt(QRect(10, 10, 60, 30))};

    const fs::path truncated = root / "truncated.jpg";
    test::writeJpegFixture(truncated, picture, JpegFixture{});
    Bytes bytes = test::fileBytes(truncated);
    bytes.resize(bytes.size() * 2 / 3);
    test::writeBytes(truncated, bytes);
    const fs::path badCode = root / "bad-code.jpg";
    test::writeJpegFixture(badCode, picture, with([](JpegFixture& f) { f.richMetadata = false; }));
    bytes = test::fileBytes(badCode);
    // All ones is no code of the standard tables.
    std::fill(bytes.end() - 40, bytes.end() - 10, 0xFF);
    for (auto at = bytes.end() - 39; at < bytes.end() - 10; at += 2)
        *at = 0x00;
    test::writeBytes(badCode, bytes);
    const fs::path progressive = root / "progressive.jpg", arithmetic = root / "arithmetic.jpg";
    test::writeJpegFixture(progressive, picture, with([](JpegFixture& f) { f.progressive = true; }));
    test::writeJpegFixture(arithmetic, picture, with([](JpegFixture& f) { f.arithmetic = true; }));

    for (const fs::path& input : {progressive, arithmetic, truncated, badCode}) {
        const fs::path out = root / "out.jpg";
        EXPECT_FALSE(stampCarried(input, overlays, out)) << input;
        EXPECT_EQ(fs::file_size(out), 0u) << input;
    }
}

// The source's bytes are copied by the kernel from file to file; into a stream that is no file they are
// written, to the same bytes.
TEST(EntropyStamp, WritesTheSameBytesToAStreamThatIsNoFile) {
    QTemporaryDir dir;
    const fs::path root = dir.path().toStdString();
    const fs::path input = root / "in.jpg";
    test::writeJpegFixture(input, test::photoLikeImage(301, 203, 7),
                           with([](JpegFixture& f) { f.restartInterval = 7; }));
    const std::vector<PlacedOverlay> overlays = {stampAt(middle)};
    ASSERT_TRUE(stampCarried(input, overlays, root / "file.jpg"));

    auto reader = JpegReader::open(input, true);
    ASSERT_TRUE(reader) << reader.error().describe();
    const auto segments = savedSegments((*reader)->info());
    char* memory = nullptr;
    std::size_t size = 0;
    std::FILE* stream = open_memstream(&memory, &size);
    ASSERT_NE(stream, nullptr);
    const auto stamped = entropyStamper()(
        **reader, [&] { return Result<std::vector<PlacedOverlay>>(overlays); }, segments, stream,
        root / "memory.jpg");
    std::fclose(stream);
    const Bytes written(memory, memory + size);
    std::free(memory);
    ASSERT_TRUE(stamped && *stamped);
    EXPECT_EQ(written, test::fileBytes(root / "file.jpg"));
}

// The Huffman tables of `jpeg` by class (0 DC, 1 AC) and slot: the 16 counts, then the symbols.
std::map<int, Bytes> huffmanTables(const Bytes& jpeg) {
    std::map<int, Bytes> tables;
    for (std::size_t at = 2; jpeg[at + 1] != 0xDA;
         at += 2 + (std::size_t(jpeg[at + 2]) << 8 | jpeg[at + 3])) {
        if (jpeg[at + 1] != 0xC4)
            continue;
        const std::size_t end = at + 2 + (std::size_t(jpeg[at + 2]) << 8 | jpeg[at + 3]);
        for (std::size_t t = at + 4; t + 17 <= end;) {
            std::size_t symbols = 0;
            for (std::size_t length = 1; length <= 16; ++length)
                symbols += jpeg[t + length];
            tables[(jpeg[t] >> 4) * 16 + (jpeg[t] & 15)] =
                Bytes(jpeg.begin() + std::ptrdiff_t(t + 1), jpeg.begin() + std::ptrdiff_t(t + 17 + symbols));
            t += 17 + symbols;
        }
    }
    return tables;
}

// `jpeg` with every AC table replaced by one with no room left: end of block at 1 bit, then one symbol at
// each length to 16 (sizes 1 to 10 after no zeros, sizes 1 to 5 after one), so that only the all-ones code
// is free. The data must use end of block alone (a flat picture).
Bytes withFullAcTables(const Bytes& jpeg) {
    Bytes out(jpeg.begin(), jpeg.begin() + 2);
    for (std::size_t at = 2;;) {
        const std::size_t end = at + 2 + (std::size_t(jpeg[at + 2]) << 8 | jpeg[at + 3]);
        if (jpeg[at + 1] != 0xC4) {
            out.insert(out.end(), jpeg.begin() + std::ptrdiff_t(at),
                       jpeg.begin() + std::ptrdiff_t(jpeg[at + 1] == 0xDA ? jpeg.size() : end));
            if (jpeg[at + 1] == 0xDA)
                return out;
            at = end;
            continue;
        }
        Bytes segment = {0xFF, 0xC4, 0, 0};
        for (std::size_t t = at + 4; t + 17 <= end;) {
            std::size_t symbols = 0;
            for (std::size_t length = 1; length <= 16; ++length)
                symbols += jpeg[t + length];
            if (jpeg[t] >> 4) {
                segment.push_back(jpeg[t]);
                segment.insert(segment.end(), 16, 1);
                for (const int symbol : {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A,
                                         0x11, 0x12, 0x13, 0x14, 0x15})
                    segment.push_back(std::uint8_t(symbol));
            } else {
                segment.insert(segment.end(), jpeg.begin() + std::ptrdiff_t(t),
                               jpeg.begin() + std::ptrdiff_t(t + 17 + symbols));
            }
            t += 17 + symbols;
        }
        segment[2] = std::uint8_t((segment.size() - 2) >> 8);
        segment[3] = std::uint8_t(segment.size() - 2);
        out.insert(out.end(), segment.begin(), segment.end());
        at = end;
    }
}

// Photos whose Huffman tables hold only the symbols their pictures used (optimised tables, as editors
// write) are stamped in their entropy-coded data too. A table with room gets the symbols it lacks as longer
// codes (every code it had keeps its bits); where the stamp still needs a code a full table lacks, its
// blocks take the nearest values the table has codes for, as long as their samples stay within 40 dB PSNR
// of the exact coding, else the file is declined. Every block outside the stamp's MCUs keeps its
// coefficients and the file decodes without a warning.
TEST(EntropyStamp, OptimisedTablesCarryTheStamp) {
    QTemporaryDir dir;
    const fs::path root = dir.path().toStdString();
    QImage flat(96, 64, QImage::Format_RGB32);
    flat.fill(QColor(128, 128, 128));
    const struct {
        const char* name;
        QImage picture;
        JpegFixture fixture;
        bool fullAcTables, carried;
    } cases[] = {
        {"4:2:0 quality 92", test::photoLikeImage(1200, 900, 7),
         with([](JpegFixture& f) { f.optimizeHuffman = true, f.quality = 92; }), false, true},
        {"4:4:4 quality 92", test::photoLikeImage(1200, 900, 7),
         with([](JpegFixture& f) { f.optimizeHuffman = true, f.quality = 92, f.lumaH = f.lumaV = 1; }), false,
         true},
        {"restart markers", test::photoLikeImage(1200, 900, 7),
         with([](JpegFixture& f) { f.optimizeHuffman = true, f.restartInterval = 7; }), false, true},
        {"grey", test::photoLikeImage(1200, 900, 7),
         with([](JpegFixture& f) { f.optimizeHuffman = true, f.grayscale = true; }), false, true},
        {"small", test::photoLikeImage(301, 203, 7), with([](JpegFixture& f) { f.optimizeHuffman = true; }),
         false, true},
        {"flat", flat, with([](JpegFixture& f) { f.optimizeHuffman = true; }), false, true},
        {"flat, full AC tables", flat, with([](JpegFixture& f) { f.optimizeHuffman = true; }), true, false},
    };
    const QRect stamp(9, 13, 70, 40);
    const std::vector<PlacedOverlay> overlays = {stampAt(stamp)};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path input = root / "in.jpg", carried = root / "carried.jpg",
                       reference = root / "reference.jpg";
        test::writeJpegFixture(input, c.picture, c.fixture);
        if (c.fullAcTables)
            test::writeBytes(input, withFullAcTables(test::fileBytes(input)));
        ASSERT_EQ(djpegComplaints(input), "");
        if (!stampCarried(input, overlays, carried)) {
            EXPECT_FALSE(c.carried) << "the entropy path declined";
            EXPECT_EQ(fs::file_size(carried), 0u);
            // Read ahead, the head is written before the scan is read: declined, the file is cut back.
            JpegEntropyStamper::readAhead(input);
            EXPECT_FALSE(stampCarried(input, overlays, carried));
            EXPECT_EQ(fs::file_size(carried), 0u);
            continue;
        }
        stampCoefficients(input, overlays, reference);
        EXPECT_EQ(djpegComplaints(carried), "");

        // Every code of the source's tables is in the stamped file's, with the same bits.
        const std::map<int, Bytes> before = huffmanTables(test::fileBytes(input));
        const std::map<int, Bytes> after = huffmanTables(test::fileBytes(carried));
        ASSERT_EQ(before.size(), after.size());
        for (const auto& [slot, table] : before) {
            const Bytes& grown = after.at(slot);
            int longest = 16;
            while (longest > 1 && table[std::size_t(longest - 1)] == 0)
                --longest;
            EXPECT_TRUE(std::equal(table.begin(), table.begin() + longest - 1, grown.begin())) << slot;
            for (int length = longest; length <= 16; ++length)
                EXPECT_GE(grown[std::size_t(length - 1)], table[std::size_t(length - 1)]) << slot;
            EXPECT_TRUE(std::equal(table.begin() + 16, table.end(), grown.begin() + 16)) << slot;
        }

        const double psnr = stampedBlocksPsnr(input, carried, reference, {stamp});
        EXPECT_GE(psnr, 40.0);
        EXPECT_TRUE(c.carried) << "carried at " << psnr << " dB";
    }
}

// Where the data of each restart interval starts in `jpeg` (the first just after the scan header, the others
// just after their markers), and where the last ends (its end-of-image marker).
std::vector<std::size_t> intervalStarts(const Bytes& jpeg) {
    std::size_t at = 2;
    while (jpeg[at + 1] != 0xDA)
        at += 2 + (std::size_t(jpeg[at + 2]) << 8 | jpeg[at + 3]);
    std::vector<std::size_t> starts = {at + 2 + (std::size_t(jpeg[at + 2]) << 8 | jpeg[at + 3])};
    for (std::size_t i = starts.front(); i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] >= 0xD0 && jpeg[i + 1] <= 0xD9)
            starts.push_back(jpeg[i + 1] == 0xD9 ? i : i + 2);
    return starts;
}

// A restart interval already damaged (cut short, a bad Huffman code, stray bytes before its marker) is
// copied as it was when the stamp does not reach it, and counted; under the stamp the file is declined.
TEST(EntropyStamp, CarriesDamageAwayFromTheStampAsItWasAndCountsIt) {
    QTemporaryDir dir;
    const fs::path root = dir.path().toStdString();
    const fs::path whole = root / "whole.jpg";
    // 20 × 15 MCUs, intervals of 4: the third interval holds MCUs 8 to 11 of the first row.
    test::writeJpegFixture(whole, test::photoLikeImage(320, 240, 4), with([](JpegFixture& f) {
                               f.restartInterval = 4;
                               f.richMetadata = false;
                           }));
    const Bytes source = test::fileBytes(whole);
    const std::vector<std::size_t> starts = intervalStarts(source);
    ASSERT_EQ(starts.size(), 76u);
    const std::size_t begin = starts[2], end = starts[3] - 2; // the third interval's data
    ASSERT_GT(end - begin, 20u);

    const std::pair<const char*, std::function<Bytes()>> damages[] = {
        {"cut short",
         [&] {
             Bytes bytes = source;
             bytes.erase(bytes.begin() + std::ptrdiff_t((begin + end) / 2),
                         bytes.begin() + std::ptrdiff_t(end));
             return bytes;
         }},
        {"a bad code",
         [&] {
             Bytes bytes = source;
             // All ones is no code of the standard tables.
             for (std::size_t i = begin + 4; i + 1 < end - 2; i += 2)
                 bytes[i] = 0xFF, bytes[i + 1] = 0x00;
             return bytes;
         }},
        {"stray bytes",
         [&] {
             Bytes bytes = source;
             bytes.insert(bytes.begin() + std::ptrdiff_t(end), {0x12, 0x34, 0x56});
             return bytes;
         }},
    };
    for (const auto& [what, damage] : damages) {
        SCOPED_TRACE(what);
        const Bytes damaged = damage();
        const fs::path input = root / "damaged.jpg", out = root / "out.jpg";
        test::writeBytes(input, damaged);
        const std::size_t damagedEnd = intervalStarts(damaged)[3];

        int count = -1;
        const auto below =
            stampWith(entropyStamper(nullptr, &count), input, {stampAt(QRect(10, 150, 200, 60))}, out);
        ASSERT_TRUE(below && *below);
        EXPECT_EQ(count, 1);
        const Bytes stamped = test::fileBytes(out);
        ASSERT_GT(stamped.size(), damagedEnd);
        EXPECT_TRUE(
            std::equal(damaged.begin(), damaged.begin() + std::ptrdiff_t(damagedEnd), stamped.begin()))
            << "the data above the stamp, the damaged interval with it, is not the source's";
        EXPECT_NE(stamped, damaged);

        const auto over =
            stampWith(entropyStamper(nullptr, &count), input, {stampAt(QRect(10, 4, 300, 20))}, out);
        ASSERT_TRUE(over);
        EXPECT_FALSE(*over) << "damage under the stamp was carried";
    }
}

// A file declined after the blending thread has begun (a bad code below a stamp of many rows) is declined
// again and again, the thread done before anything it blends with goes: under the address sanitizer a
// thread still blending with freed overlays shows here.
TEST(EntropyStamp, DeclinesWhileBlendingManyTimesOver) {
    QTemporaryDir dir;
    const fs::path root = dir.path().toStdString();
    const fs::path input = root / "bad-below.jpg", out = root / "out.jpg";
    test::writeJpegFixture(input, test::photoLikeImage(640, 480, 6),
                           with([](JpegFixture& f) { f.richMetadata = false; }));
    Bytes bytes = test::fileBytes(input);
    std::fill(bytes.end() - 40, bytes.end() - 10, 0xFF);
    for (auto at = bytes.end() - 39; at < bytes.end() - 10; at += 2)
        *at = 0x00;
    test::writeBytes(input, bytes);
    const std::vector<PlacedOverlay> overlays = {stampAt(QRect(0, 16, 640, 440))};
    for (int round = 0; round < 60; ++round) {
        ASSERT_FALSE(stampCarried(input, overlays, out)) << "round " << round;
        ASSERT_EQ(fs::file_size(out), 0u);
    }
}

} // namespace
} // namespace qm

namespace qm {
namespace {

// The progressive path with the segments given up front; false when it declined.
bool stampProgressive(const fs::path& input, const std::vector<PlacedOverlay>& overlays,
                      const fs::path& out) {
    const auto carried = stampWith(
        [](JpegReader& source, const JpegCoefficientStamper::Placement& place,
           std::span<const JpegSegment> segments, std::FILE* stream, const fs::path& outPath) {
            return JpegProgressiveStamper::stamp(
                source, place,
                [&](const JpegEntropyStamper::Eighth&) {
                    return std::vector<JpegSegment>(segments.begin(), segments.end());
                },
                stream, outPath);
        },
        input, overlays, out);
    return carried && *carried;
}

JpegFixture progressiveWith(auto change) {
    JpegFixture fixture;
    fixture.progressive = true;
    change(fixture);
    return fixture;
}

// Stamps `input` both ways and checks the progressive path's file: it decodes without a warning, keeps
// every block outside the stamps' MCUs and is within 40 dB of the coefficient path's inside them. Whether
// the stamp's blocks came out exactly as the coefficient path's.
bool expectCarriedProgressive(const fs::path& input, const std::vector<QRect>& stamps, const fs::path& root,
                              const std::string& what) {
    std::vector<PlacedOverlay> overlays;
    for (std::size_t i = 0; i < stamps.size(); ++i)
        overlays.push_back(stampAt(stamps[i], QColor::fromHsv(int(i * 97) % 360, 230, 200, 150)));
    const fs::path carried = root / "carried.jpg", reference = root / "reference.jpg";
    EXPECT_TRUE(stampProgressive(input, overlays, carried)) << what << ": the progressive path declined";
    stampCoefficients(input, overlays, reference);
    EXPECT_EQ(djpegComplaints(carried), "") << what;
    // The segments before the first scan are the source's, but Huffman tables grown into their free codes.
    const auto withoutTables = [](std::vector<Bytes> segments) {
        std::erase_if(segments, [](const Bytes& segment) { return segment[1] == 0xC4; });
        return segments;
    };
    EXPECT_EQ(withoutTables(headerSegments(test::fileBytes(carried), true)),
              withoutTables(headerSegments(test::fileBytes(input), true)))
        << what;
    const double psnr = stampedBlocksPsnr(input, carried, reference, stamps);
    EXPECT_GE(psnr, 40.0) << what;
    return psnr == 99;
}

// Progressive files of each sampling and scan script, spectral selection and successive approximation: the
// scans are carried with only the stamp's blocks coded anew, end-of-band runs split at the stamp's edges.
TEST(ProgressiveStamp, CarriesEveryScanAndCodesOnlyTheStampsBlocks) {
    QTemporaryDir dir;
    const fs::path root = dir.path().toStdString();
    const struct {
        const char* name;
        JpegFixture fixture;
        QSize size;
        std::vector<QRect> stamps;
    } cases[] = {
        {"4:2:0", progressiveWith([](JpegFixture&) {}), {301, 203}, {middle}},
        {"4:2:2", progressiveWith([](JpegFixture& f) { f.lumaV = 1; }), {301, 203}, {middle}},
        {"4:4:4", progressiveWith([](JpegFixture& f) { f.lumaH = f.lumaV = 1; }), {301, 203}, {middle}},
        {"4:4:0", progressiveWith([](JpegFixture& f) { f.lumaH = 1, f.lumaV = 2; }), {301, 203}, {middle}},
        {"grey", progressiveWith([](JpegFixture& f) { f.grayscale = true; }), {301, 203}, {middle}},
        {"a DC and an AC scan for each component",
         with([](JpegFixture& f) { f.componentScans = true; }),
         {301, 203},
         {middle}},
        {"an uneven scan script, 4:2:2",
         with([](JpegFixture& f) { f.unevenScans = true, f.lumaV = 1; }),
         {301, 203},
         {middle}},
        {"corners",
         progressiveWith([](JpegFixture&) {}),
         {301, 203},
         {QRect(0, 0, 40, 20), QRect(250, 180, 51, 23)}},
        {"two stamps in one row",
         progressiveWith([](JpegFixture&) {}),
         {301, 203},
         {QRect(10, 20, 40, 30), QRect(120, 25, 60, 20)}},
        {"whole width", progressiveWith([](JpegFixture&) {}), {301, 203}, {QRect(0, 80, 301, 20)}},
        {"whole picture", progressiveWith([](JpegFixture&) {}), {301, 203}, {QRect(0, 0, 301, 203)}},
        {"quality 98", progressiveWith([](JpegFixture& f) { f.quality = 98; }), {301, 203}, {middle}},
        {"a photo",
         progressiveWith([](JpegFixture& f) { f.quality = 92; }),
         {1200, 900},
         {QRect(80, 760, 700, 110)}},
    };
    int exact = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path input = root / "in.jpg";
        test::writeJpegFixture(input, test::photoLikeImage(c.size.width(), c.size.height(), 7), c.fixture);
        exact += expectCarriedProgressive(input, c.stamps, root, c.name);
    }
    EXPECT_GT(exact, 0) << "no stamp was coded exactly";
}

// Stamps at random places, one to three at a time: the seams between carried and coded data fall on every
// kind of block and run.
TEST(ProgressiveStamp, RandomRectanglesKeepEveryOtherBlock) {
    QTemporaryDir dir;
    const fs::path root = dir.path().toStdString();
    const std::vector<std::pair<JpegFixture, QSize>> files = {
        {progressiveWith([](JpegFixture&) {}), QSize(97, 75)},
        {progressiveWith([](JpegFixture& f) { f.lumaV = 1, f.quality = 95; }), QSize(130, 41)},
        {progressiveWith([](JpegFixture& f) { f.grayscale = true; }), QSize(70, 66)},
        {with([](JpegFixture& f) { f.componentScans = true, f.lumaH = f.lumaV = 1; }), QSize(83, 90)},
        {with([](JpegFixture& f) { f.unevenScans = true; }), QSize(91, 67)},
    };
    std::mt19937 random(20261217);
    for (std::size_t file = 0; file < files.size(); ++file) {
        const auto& [fixture, size] = files[file];
        const fs::path input = root / ("in" + std::to_string(file) + ".jpg");
        test::writeJpegFixture(input, test::photoLikeImage(size.width(), size.height(), int(file) + 3),
                               fixture);
        for (int round = 0; round < 25; ++round) {
            std::vector<QRect> stamps;
            const int count = 1 + int(random() % 3);
            for (int i = 0; i < count; ++i) {
                const int x = int(random() % unsigned(size.width())),
                          y = int(random() % unsigned(size.height()));
                stamps.emplace_back(x, y, 1 + int(random() % unsigned(size.width() - x)),
                                    1 + int(random() % unsigned(size.height() - y)));
            }
            expectCarriedProgressive(input, stamps, root,
                                     "file " + std::to_string(file) + " round " + std::to_string(round));
            if (HasFailure())
                return;
        }
    }
}

// Where the first scan's data ends in `jpeg`: the marker after it.
std::size_t firstScanEnd(const Bytes& jpeg) {
    std::size_t at = 0;
    for (const Bytes& segment : headerSegments(jpeg, true))
        at += segment.size();
    for (at += 2; at + 1 < jpeg.size(); ++at)
        if (jpeg[at] == 0xFF && jpeg[at + 1] != 0x00)
            return at;
    return jpeg.size();
}

// Files the progressive path leaves to the coefficient path, with nothing written.
TEST(ProgressiveStamp, LeavesOtherFilesToTheCoefficientPath) {
    QTemporaryDir dir;
    const fs::path root = dir.path().toStdString();
    const QImage picture = test::photoLikeImage(120, 90, 2);
    const std::vector<PlacedOverlay> overlays = {stampAt(QRect(10, 10, 60, 30))};
    const auto unchanged = [](Bytes&) {};
    const JpegFixture progressive = progressiveWith([](JpegFixture&) {});
    const struct {
        const char* name;
        JpegFixture fixture;
        std::function<void(Bytes&)> change;
    } kinds[] = {
        {"sequential", JpegFixture{}, unchanged},
        {"arithmetic", progressiveWith([](JpegFixture& f) { f.arithmetic = true; }), unchanged},
        {"restart markers", progressiveWith([](JpegFixture& f) { f.restartInterval = 4; }), unchanged},
        {"excessive scans", with([](JpegFixture& f) { f.excessiveScans = true; }), unchanged},
        {"cut short", progressive, [](Bytes& bytes) { bytes.resize(bytes.size() * 2 / 3); }},
        // A valid file whose tables are defined again and again before its second scan (the first DC table,
        // which no later scan uses): what is kept of them must not grow with the file.
        {"thousands of table segments", progressive,
         [](Bytes& bytes) {
             const std::size_t second = firstScanEnd(bytes);
             Bytes tables;
             for (int i = 0; i < 5000; ++i)
                 tables.insert(tables.end(), {0xFF, 0xC4, 0x00, 0x14, 0x00, 0x01, 0, 0, 0, 0, 0,
                                              0,    0,    0,    0,    0,    0,    0, 0, 0, 0, 0x00});
             bytes.insert(bytes.begin() + std::ptrdiff_t(second), tables.begin(), tables.end());
         }},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        const fs::path input = root / "in.jpg", out = root / "out.jpg";
        test::writeJpegFixture(input, picture, kind.fixture);
        Bytes bytes = test::fileBytes(input);
        kind.change(bytes);
        test::writeBytes(input, bytes);
        auto reader = JpegReader::open(input, true);
        ASSERT_TRUE(reader);
        std::FILE* stream = std::fopen(out.c_str(), "wb");
        const auto result = JpegProgressiveStamper::stamp(
            **reader, [&] { return Result<std::vector<PlacedOverlay>>(overlays); },
            [](const JpegEntropyStamper::Eighth&) { return std::vector<JpegSegment>(); }, stream, out);
        std::fclose(stream);
        ASSERT_TRUE(result) << result.error().describe();
        EXPECT_FALSE(*result);
        EXPECT_EQ(fs::file_size(out), 0u);
    }
}

} // namespace
} // namespace qm
