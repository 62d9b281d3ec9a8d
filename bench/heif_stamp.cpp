// HEIC stamping speed. Without arguments: Google Benchmark runs on a generated 12-megapixel phone-style grid
// HEIC and on the same picture as one coded image. As a driver for bench/compare-heif-grid.sh:
//   bench_heif_stamp grid IN OUT.heic [QUALITY]   IN (any picture Qt reads) as a HEIC the way phones write
//                                                  one: 512 × 512 HEVC tiles of a grid, EXIF, a 512 × 384
//                                                  depth image and a 320-pixel thumbnail
//   bench_heif_stamp single IN OUT.heic [QUALITY]  IN as one coded HEVC picture with EXIF

#include "bench_main.h"
#include "media/coded_tile.h"
#include "media/heif_writer.h"
#include "media/iso_boxes.h"
#include "media/photo_stamper.h"

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Side of each square grid tile in pixels. A picture takes ceil(width / 512) columns and
// ceil(height / 512) rows, so 4032 × 3024 gives 8 × 6 = 48 tiles.
constexpr int tileSide = 512;

// A big-endian TIFF with the orientation (1) and the camera's make: a phone's EXIF in miniature.
Bytes exifTiff() {
    // Layout: an 8-byte header, then an IFD of two 12-byte entries plus a 4-byte next-IFD link (8
    // + 2 + 24 + 4 = 38), then the make's text. That is why the Make entry points at offset 38 and
    // counts 6 bytes: "Bench" and its closing zero.
    qm::IsoWriter tiff;
    tiff.put("MM");
    tiff.put(42, 2);
    tiff.put(8, 4);
    tiff.put(2, 2);
    tiff.put(0x010F, 2); // Make, ASCII, 6 bytes at offset 38
    tiff.put(2, 2);
    tiff.put(6, 4);
    tiff.put(38, 4);
    tiff.put(0x0112, 2); // Orientation, SHORT, 1
    tiff.put(3, 2);
    tiff.put(1, 4);
    // A value shorter than four bytes sits left-aligned in the value field, so the SHORT 1 is
    // written as 1 << 16 to land in the field's first two big-endian bytes.
    tiff.put(1u << 16, 4);
    // A next-IFD offset of 0 ends the chain, so this is the only IFD.
    tiff.put(0, 4);
    tiff.put("Bench");
    tiff.put(0, 1);
    return tiff.bytes();
}

// One HEIF item. Its id is its 1-based place in the items vector passed to heifFile.
struct Item {
    std::string type;
    // Becomes flag 1 of the item's infe box. It is set on the tiles, the EXIF and the depth image,
    // and left clear on the grid and thumbnail.
    bool hidden = false;
    Bytes data;
    std::vector<int> properties; // 1-based indices, essential first when marked negative
};

// Writes `items` (ids 1…) with `properties` (whole boxes) and `references` (type, from, to…) as a HEIF file:
// the grid descriptor of item `grid` in idat, every other item's data in mdat.
Bytes heifFile(std::uint32_t primary, const std::vector<Item>& items, const std::vector<Bytes>& properties,
               const std::vector<std::pair<std::string, std::vector<std::uint32_t>>>& references) {
    // Builds every box before mdat. mdatStart is the file offset of the first mdat payload byte,
    // which the iloc extents count from.
    const auto build = [&](std::uint64_t mdatStart) {
        qm::IsoWriter out;
        const std::size_t ftyp = out.open("ftyp");
        out.put("heic");
        out.put(0, 4);
        out.put("mif1heic");
        out.close(ftyp);
        const std::size_t meta = out.openFull("meta", 0, 0);
        const std::size_t hdlr = out.openFull("hdlr", 0, 0);
        out.put(0, 4);
        out.put("pict");
        // Twelve reserved bytes and the empty handler name's terminating zero.
        out.put(0, 13);
        out.close(hdlr);
        const std::size_t pitm = out.openFull("pitm", 0, 0);
        out.put(primary, 2);
        out.close(pitm);
        const std::size_t iinf = out.openFull("iinf", 0, 0);
        out.put(items.size(), 2);
        for (std::size_t i = 0; i < items.size(); ++i) {
            const std::size_t infe = out.openFull("infe", 2, items[i].hidden ? 1 : 0);
            out.put(i + 1, 2);
            out.put(0, 2);
            out.put(items[i].type);
            out.put(0, 1);
            out.close(infe);
        }
        out.close(iinf);
        const std::size_t iref = out.openFull("iref", 0, 0);
        for (const auto& [type, ids] : references) {
            const std::size_t reference = out.open(type);
            out.put(ids[0], 2);
            out.put(ids.size() - 1, 2);
            for (std::size_t i = 1; i < ids.size(); ++i)
                out.put(ids[i], 2);
            out.close(reference);
        }
        out.close(iref);
        const std::size_t iprp = out.open("iprp");
        const std::size_t ipco = out.open("ipco");
        for (const Bytes& property : properties)
            out.put(property);
        out.close(ipco);
        // Above 127 properties the 7-bit index no longer fits, so flag 1 switches every
        // association to 2 bytes with the essential bit at 0x8000. The 4032 × 3024 fixture uses 55
        // properties and stays at one byte.
        const std::size_t ipma = out.openFull("ipma", 0, properties.size() > 127 ? 1 : 0);
        out.put(items.size(), 4);
        for (std::size_t i = 0; i < items.size(); ++i) {
            out.put(i + 1, 2);
            out.put(items[i].properties.size(), 1);
            // Each entry is the property's 1-based index, with the essential bit set when the
            // index is negative. For example, -3 in one-byte mode becomes 0x83.
            for (const int index : items[i].properties)
                out.put(std::uint64_t(std::abs(index)) |
                            (index < 0 ? (properties.size() > 127 ? 0x8000 : 0x80) : 0),
                        properties.size() > 127 ? 2 : 1);
        }
        out.close(ipma);
        out.close(iprp);
        // Only the primary item's data goes in idat, so the primary must be an item held inline,
        // here the grid descriptor.
        const std::size_t idat = out.open("idat");
        out.put(items[primary - 1].data);
        out.close(idat);
        const std::size_t iloc = out.openFull("iloc", 1, 0);
        // Offset and length fields are 4 bytes each with no base offset. With fixed widths the box
        // keeps the same size whatever offsets it holds, which the two-pass build relies on.
        out.put(0x4400, 2);
        out.put(items.size(), 2);
        std::uint64_t at = mdatStart;
        for (std::size_t i = 0; i < items.size(); ++i) {
            out.put(i + 1, 2);
            // Construction method 1 reads the primary's extent from idat, starting at 0. Every
            // other item uses method 0, a file offset into mdat.
            out.put(i + 1 == primary ? 1 : 0, 2);
            out.put(0, 2);
            out.put(1, 2);
            out.put(i + 1 == primary ? 0 : at, 4);
            out.put(items[i].data.size(), 4);
            if (i + 1 != primary)
                at += items[i].data.size();
        }
        out.close(iloc);
        out.close(meta);
        return std::move(out.bytes());
    };
    // The first pass only measures the header. The second writes real offsets, starting after the
    // header and the mdat box's 8-byte size and type. Both passes give the same length because
    // every iloc field has a fixed width.
    Bytes file = build(0);
    file = build(file.size() + 8);
    qm::IsoWriter mdat;
    const std::size_t box = mdat.open("mdat");
    // mdat holds each non-primary item's data in item order, matching the offsets the iloc loop
    // accumulated.
    for (std::size_t i = 0; i < items.size(); ++i)
        if (i + 1 != primary)
            mdat.put(items[i].data);
    mdat.close(box);
    file.insert(file.end(), mdat.bytes().begin(), mdat.bytes().end());
    return file;
}

// The ispe full box holds the width, then the height, as 4-byte fields.
Bytes ispe(QSize size) {
    qm::IsoWriter out;
    const std::size_t box = out.openFull("ispe", 0, 0);
    out.put(std::uint64_t(size.width()), 4);
    out.put(std::uint64_t(size.height()), 4);
    out.close(box);
    return out.bytes();
}

bool writeFile(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // Reports the stream's state right after the write. The file is closed when out leaves scope.
    return bool(out);
}

bool writeGrid(const QImage& source, const fs::path& out, int quality) {
    const QImage picture = source.convertToFormat(QImage::Format_RGB32);
    // Rounding up gives the partial tiles at the right and bottom edges a tile of their own. The
    // grid descriptor's output size crops them back to the picture.
    const int columns = (picture.width() + tileSide - 1) / tileSide;
    const int rows = (picture.height() + tileSide - 1) / tileSide;
    std::vector<Item> items;
    std::vector<Bytes> properties;
    // Properties 1 and 2 are shared: every tile refers to 1, and the grid item refers to 2.
    properties.push_back(ispe({tileSide, tileSide})); // 1
    properties.push_back(ispe(picture.size()));       // 2
    const auto code = [&](const QImage& image) -> std::optional<qm::CodedTile> {
        auto tile = qm::CodedTile::encode(qm::HeifCodec::Hevc, image, 1, 8, std::nullopt, quality);
        if (!tile) {
            std::fprintf(stderr, "%s\n", tile.error().describe().c_str());
            return std::nullopt;
        }
        return std::move(*tile);
    };
    // The dimg reference's first id is its source, the grid. Its id will be rows × columns + 1
    // because all tiles are pushed before it. The tile ids follow in row-major order.
    std::vector<std::uint32_t> dimg{std::uint32_t(rows * columns + 1)};
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            // The last row and column repeat the picture's edge.
            QImage area(tileSide, tileSide, QImage::Format_RGB32);
            QPainter painter(&area);
            // The copy is always 512 × 512, even past the picture's edge, so it covers the whole
            // freshly made area.
            painter.drawImage(0, 0, picture.copy(c * tileSide, r * tileSide, tileSide, tileSide));
            painter.end();
            auto tile = code(area);
            if (!tile)
                return false;
            // Each tile gets its own configuration property, so the property count grows by one
            // per tile. The tile lists it as essential (negative), plus the shared tile size.
            properties.push_back(tile->configuration);
            items.push_back({"hvc1", true, std::move(tile->data), {-int(properties.size()), 1}});
            dimg.push_back(std::uint32_t(items.size()));
        }
    qm::IsoWriter grid;
    grid.put(0, 2);
    // Version and flags are zero, so the output width and height that follow are 16-bit. Rows and
    // columns are stored minus one.
    grid.put(std::uint64_t(rows - 1), 1);
    grid.put(std::uint64_t(columns - 1), 1);
    grid.put(std::uint64_t(picture.width()), 2);
    grid.put(std::uint64_t(picture.height()), 2);
    items.push_back({"grid", false, grid.bytes(), {2}});
    const auto gridId = std::uint32_t(items.size());

    // A HEIF Exif item starts with a 4-byte offset to the TIFF header. It is 0 here because the
    // TIFF follows at once.
    Bytes exif{0, 0, 0, 0};
    const Bytes tiff = exifTiff();
    exif.insert(exif.end(), tiff.begin(), tiff.end());
    items.push_back({"Exif", true, exif, {}});
    const auto exifId = std::uint32_t(items.size());

    // A horizontal ramp of grey x / 2, running from 0 to 255 across the 512 columns.
    QImage depthMap(512, 384, QImage::Format_RGB32);
    for (int y = 0; y < depthMap.height(); ++y)
        for (int x = 0; x < depthMap.width(); ++x)
            depthMap.setPixel(x, y, qRgb(x / 2, x / 2, x / 2));
    auto depth = code(depthMap);
    if (!depth)
        return false;
    properties.push_back(depth->configuration);
    const int depthHvcC = int(properties.size());
    properties.push_back(ispe(depthMap.size()));
    const int depthIspe = int(properties.size());
    {
        qm::IsoWriter auxC;
        const std::size_t box = auxC.openFull("auxC", 0, 0);
        auxC.put("urn:mpeg:hevc:2015:auxid:2");
        auxC.put(0, 1);
        auxC.close(box);
        properties.push_back(auxC.bytes());
    }
    // The depth item's configuration and auxC are marked essential; its size is not. The auxl
    // reference below ties it to the grid.
    items.push_back({"hvc1", true, std::move(depth->data), {-depthHvcC, depthIspe, -int(properties.size())}});
    const auto depthId = std::uint32_t(items.size());

    // Fits inside 320 × 320 keeping the aspect ratio, so the 4032 × 3024 fixture gets a 320 × 240
    // thumbnail.
    const QImage small = picture.scaled(320, 320, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    auto thumbnail = code(small);
    if (!thumbnail)
        return false;
    properties.push_back(thumbnail->configuration);
    properties.push_back(ispe(small.size()));
    items.push_back(
        {"hvc1", false, std::move(thumbnail->data), {-int(properties.size() - 1), int(properties.size())}});
    const auto thumbnailId = std::uint32_t(items.size());

    // The grid is the primary item. cdsc, auxl and thmb each point from the extra item to the
    // grid.
    return writeFile(out, heifFile(gridId, items, properties,
                                   {{"dimg", dimg},
                                    {"cdsc", {exifId, gridId}},
                                    {"auxl", {depthId, gridId}},
                                    {"thmb", {thumbnailId, gridId}}}));
}

bool writeSingle(const QImage& source, const fs::path& out, int quality) {
    qm::HeifEncoding encoding;
    encoding.quality = quality;
    encoding.exif = exifTiff();
    // Unlike writeGrid, the whole picture goes to the writer as one image, with the same EXIF.
    auto bytes = qm::HeifWriter::encode(source.convertToFormat(QImage::Format_RGB32), encoding);
    if (!bytes) {
        std::fprintf(stderr, "%s\n", bytes.error().describe().c_str());
        return false;
    }
    return writeFile(out, *bytes);
}

// A photo-like 12 MP picture: gradients, edges and grain.
QImage phonePicture() {
    QImage image(4032, 3024, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // A per-pixel hash of the coordinates gives grain from -4 to 4 with no visible
            // pattern.
            std::uint32_t n = std::uint32_t(x) * 2654435761u ^ std::uint32_t(y) * 40503u;
            n ^= n >> 15;
            n *= 0x2c1b3c6d;
            n ^= n >> 12;
            const int grain = int(n % 9) - 4;
            // Blocks of 400 × 300 pixels on every fifth diagonal get a flat green of 200, which
            // gives hard edges.
            const bool edge = ((x / 400) + (y / 300)) % 5 == 0;
            row[x] = qRgb(std::clamp(80 + 100 * x / image.width() + grain, 0, 255),
                          std::clamp((edge ? 200 : 60 + 120 * y / image.height()) + grain, 0, 255),
                          std::clamp(170 - 90 * (x + y) / (image.width() + image.height()) + grain, 0, 255));
        }
    }
    return image;
}

QImage stampOverlay() {
    // The same size as the frame the benchmarks place it in.
    QImage overlay(1800, 360, QImage::Format_ARGB32_Premultiplied);
    overlay.fill(QColor(0, 0, 0, 110));
    QPainter painter(&overlay);
    painter.setPen(Qt::white);
    painter.setFont(QFont("DejaVu Sans", 120));
    painter.drawText(overlay.rect(), Qt::AlignCenter, "Quillmark");
    return overlay;
}

// Built once by fixture() on first use. Both files come from the same picture at quality 50, so
// the two benchmarks differ in how that picture is stored. The destructor removes the folder when
// the program ends.
struct Fixture {
    fs::path dir = fs::temp_directory_path() / "quillmark-bench-heif";
    QImage overlay = stampOverlay();
    Fixture() {
        fs::create_directories(dir / "out");
        const QImage picture = phonePicture();
        if (!writeGrid(picture, dir / "grid.heic", 50) || !writeSingle(picture, dir / "single.heic", 50))
            std::abort();
    }
    ~Fixture() { fs::remove_all(dir); }
};

Fixture& fixture() {
    static Fixture instance;
    return instance;
}

// Each stamp writes a new file under out, and the file is removed again so iterations do not fill
// the folder. A failure stops the benchmark with the error's text.
void stampEachIteration(benchmark::State& state, const fs::path& input) {
    Fixture& f = fixture();
    for (auto _ : state) {
        // On the 4032 × 3024 picture this frame spans y 2580 to 2940, inside the bottom edge.
        const auto written = qm::stampPhoto(input, {{f.overlay, QRectF(80, 2580, 1800, 360)}},
                                            {f.dir / "out", qm::numberedName("stamped")});
        if (!written)
            state.SkipWithError(written.error().describe().c_str());
        else
            fs::remove(*written);
    }
}

void BM_StampGridHeic12Mp(benchmark::State& state) {
    stampEachIteration(state, fixture().dir / "grid.heic");
}
BENCHMARK(BM_StampGridHeic12Mp)->Unit(benchmark::kMillisecond);

void BM_StampSingleHeic12Mp(benchmark::State& state) {
    stampEachIteration(state, fixture().dir / "single.heic");
}
// Runs exactly two iterations instead of letting Google Benchmark choose the count.
BENCHMARK(BM_StampSingleHeic12Mp)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

// Works like runGuiBenchmarks, but checks the driver modes first. The application object exists
// before any drawing because text drawing needs a QGuiApplication.
int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    const std::string mode = argc > 1 ? argv[1] : "";
    // With fewer than three operands the mode is not taken, and the arguments go to Google
    // Benchmark.
    if ((mode == "grid" || mode == "single") && argc >= 4) {
        const QImage picture(argv[2]);
        if (picture.isNull()) {
            std::fprintf(stderr, "cannot read %s\n", argv[2]);
            return 1;
        }
        // A missing QUALITY means 50, the value the fixture also uses.
        const int quality = argc > 4 ? std::atoi(argv[4]) : 50;
        return (mode == "grid" ? writeGrid(picture, argv[3], quality)
                               : writeSingle(picture, argv[3], quality))
                   ? 0
                   : 1;
    }
    return runBenchmarks(argc, argv);
}
