/*
 * Writes HEIF and AVIF test fixtures and reads them back. writeHeifFixture encodes one picture
 * with libheif, or hands 10-bit and deeper AVIF to the avifenc tool, and attaches EXIF and XMP.
 * writeHeifGridFixture encodes each tile as its own single-picture file through libheif. It pulls
 * the codec configuration box and coded bytes out of that output with a small box reader, then
 * assembles the ftyp, meta and mdat boxes of a grid file by hand. heifItems lists item types and
 * bytes from any file, and decodeHeifDisplayed decodes the primary picture into a QImage.
 */
#include "support/heif_fixtures.h"

#include <QColorSpace>
#include <QProcess>
#include <QRgba64>

#include <gtest/gtest.h>
#include <libheif/heif.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

namespace qm::test {

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Deleter that lets Context free its heif_context on every return path, including the early
// returns in decodeHeifDisplayed.
struct ContextFree {
    void operator()(heif_context* c) const { heif_context_free(c); }
};
using Context = std::unique_ptr<heif_context, ContextFree>;

// Fails the test with libheif's own message when a call returns anything but heif_error_Ok.
void check(const heif_error& error) {
    ASSERT_EQ(error.code, heif_error_Ok) << error.message;
}

// Builds an interleaved RGB heif_image from `image`. Depths of 8 or less use one byte per channel;
// deeper ones use 16-bit little-endian samples that hold values up to 2^bitDepth − 1. Alpha is
// dropped.
heif_image* toHeif(const QImage& image, int bitDepth) {
    const bool deep = bitDepth > 8;
    heif_image* out = nullptr;
    heif_image_create(image.width(), image.height(), heif_colorspace_RGB,
                      deep ? heif_chroma_interleaved_RRGGBB_LE : heif_chroma_interleaved_RGB, &out);
    heif_image_add_plane(out, heif_channel_interleaved, image.width(), image.height(), deep ? bitDepth : 8);
    int stride = 0;
    std::uint8_t* plane = heif_image_get_plane(out, heif_channel_interleaved, &stride);
    const QImage source = image.convertToFormat(deep ? QImage::Format_RGBX64 : QImage::Format_RGB32);
    // The largest sample at this depth, for example 1023 at 10 bits. Adding 32767 before dividing
    // by 65535 rounds to nearest: 65535 maps to 1023 and 32768 maps to 512.
    const int top = (1 << bitDepth) - 1;
    for (int y = 0; y < source.height(); ++y) {
        // Rows are addressed through libheif's stride, because a plane row may be longer than
        // three samples per pixel.
        std::uint8_t* row = plane + std::size_t(y) * std::size_t(stride);
        for (int x = 0; x < source.width(); ++x) {
            if (deep) {
                // After the RGBX64 conversion each pixel is one QRgba64; only its red, green and
                // blue are written.
                const QRgba64 p = reinterpret_cast<const QRgba64*>(source.constScanLine(y))[x];
                auto* o = reinterpret_cast<std::uint16_t*>(row) + 3 * x;
                o[0] = std::uint16_t((p.red() * top + 32767) / 65535);
                o[1] = std::uint16_t((p.green() * top + 32767) / 65535);
                o[2] = std::uint16_t((p.blue() * top + 32767) / 65535);
            } else {
                const QRgb p = reinterpret_cast<const QRgb*>(source.constScanLine(y))[x];
                row[3 * x] = std::uint8_t(qRed(p));
                row[3 * x + 1] = std::uint8_t(qGreen(p));
                row[3 * x + 2] = std::uint8_t(qBlue(p));
            }
        }
    }
    return out;
}

// Encodes `image` into a new context; returns the primary handle through `handle`.
Context encode(const QImage& image, const HeifFixture& fixture, heif_image_handle** handle, int orientation) {
    Context context(heif_context_alloc());
    heif_encoder* encoder = nullptr;
    check(heif_context_get_encoder_for_format(
        context.get(), fixture.avif ? heif_compression_AV1 : heif_compression_HEVC, &encoder));
    // Speed and preset are encoder-specific parameter names, so the AV1 and HEVC encoders are
    // configured separately.
    heif_encoder_set_lossy_quality(encoder, fixture.quality);
    if (fixture.avif)
        heif_encoder_set_parameter_integer(encoder, "speed", 8);
    else
        heif_encoder_set_parameter_string(encoder, "preset", "fast");
    heif_image* picture = toHeif(image, fixture.bitDepth);
    // The ICC bytes go in as a raw "prof" colour profile attached to the picture before encoding.
    if (!fixture.icc.empty())
        heif_image_set_raw_color_profile(picture, "prof", fixture.icc.data(), fixture.icc.size());
    heif_encoding_options* options = heif_encoding_options_alloc();
    // An EXIF-style orientation from 1 to 8 is handed to libheif as part of the encoding options.
    options->image_orientation = heif_orientation(orientation);
    check(heif_context_encode_image(context.get(), picture, encoder, options, handle));
    if (fixture.thumbnail > 0) {
        heif_image_handle* thumb = nullptr;
        // The thumbnail is encoded from the same picture, bounded by fixture.thumbnail. Its handle
        // is released at once, and the item stays in the context.
        check(heif_context_encode_thumbnail(context.get(), picture, *handle, encoder, options,
                                            fixture.thumbnail, &thumb));
        if (thumb)
            heif_image_handle_release(thumb);
    }
    // The options, picture and encoder are freed here. The returned context owns the encoded
    // items, and the caller must release the primary handle left in *handle.
    heif_encoding_options_free(options);
    heif_image_release(picture);
    heif_encoder_release(encoder);
    return context;
}

// Writer callback: appends each chunk libheif produces to the Bytes passed as userdata. Returning
// an Ok error lets the write continue.
heif_error collect(heif_context*, const void* data, size_t size, void* userdata) {
    auto* out = static_cast<Bytes*>(userdata);
    out->insert(out->end(), static_cast<const std::uint8_t*>(data),
                static_cast<const std::uint8_t*>(data) + size);
    return {heif_error_Ok, heif_suberror_Unspecified, ""};
}

Bytes bytesOf(heif_context* context) {
    Bytes bytes;
    // Writer struct version 1 with collect as its write function.
    heif_writer writer{1, collect};
    check(heif_context_write(context, &writer, &bytes));
    return bytes;
}

// --- a small ISOBMFF writer and reader, enough for one grid file

std::uint32_t be32(const std::uint8_t* p) {
    // Reads four bytes big-endian, the byte order of every ISOBMFF size and field.
    return std::uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}

void put16(Bytes& out, std::uint32_t v) {
    out.push_back(std::uint8_t(v >> 8));
    out.push_back(std::uint8_t(v));
}
void put32(Bytes& out, std::uint32_t v) {
    put16(out, v >> 16);
    put16(out, v & 0xFFFF);
}
void append(Bytes& out, const Bytes& more) {
    out.insert(out.end(), more.begin(), more.end());
}

// An ISOBMFF box is a 32-bit size that counts its own 8-byte header, then a four-character type,
// then the payload. An empty payload gives size 8, and `type` is expected to be exactly four
// characters.
Bytes box(std::string_view type, const Bytes& payload) {
    Bytes out;
    put32(out, std::uint32_t(payload.size() + 8));
    out.insert(out.end(), type.begin(), type.end());
    append(out, payload);
    return out;
}

// A full box puts a version byte and 24 bits of flags before the payload. For example, version 2
// with flags 1 gives the bytes 02 00 00 01.
Bytes fullBox(std::string_view type, int version, std::uint32_t flags, const Bytes& payload) {
    Bytes body{std::uint8_t(version), std::uint8_t(flags >> 16), std::uint8_t(flags >> 8),
               std::uint8_t(flags)};
    append(body, payload);
    return box(type, body);
}

struct Found {
    std::string type;
    Bytes whole;   // header and payload
    Bytes payload; // after the header
};

// Walks sibling boxes from offset `from`. It stops at a size below 8, which covers both size 0
// (box runs to end) and size 1 (64-bit size), and at a box that runs past the data. Everything
// after the stop is ignored.
std::vector<Found> childrenOf(const Bytes& data, std::size_t from = 0) {
    std::vector<Found> out;
    for (std::size_t at = from; at + 8 <= data.size();) {
        const std::uint32_t size = be32(data.data() + at);
        if (size < 8 || at + size > data.size())
            break;
        out.push_back(
            {std::string(reinterpret_cast<const char*>(data.data() + at + 4), 4),
             Bytes(data.begin() + std::ptrdiff_t(at), data.begin() + std::ptrdiff_t(at + size)),
             Bytes(data.begin() + std::ptrdiff_t(at + 8), data.begin() + std::ptrdiff_t(at + size))});
        at += size;
    }
    return out;
}

// Returns the first box of that type, or nullptr when there is none.
const Found* child(const std::vector<Found>& boxes, std::string_view type) {
    for (const Found& f : boxes)
        if (f.type == type)
            return &f;
    return nullptr;
}

// Reads `size` bytes big-endian and advances `at`. A size of 0 reads nothing and yields 0, which
// matches iloc fields declared zero bytes wide.
std::uint64_t readSized(const Bytes& p, std::size_t& at, int size) {
    std::uint64_t v = 0;
    for (int i = 0; i < size; ++i)
        v = v << 8 | p[at++];
    return v;
}

// The `hvcC` property and coded data of a single-picture HEIC file libheif wrote.
struct Tile {
    Bytes hvcC;
    Bytes data;
};

// Goes from meta to iprp/ipco to take the whole hvcC box, or av1C for AVIF, and then reads iloc to
// copy the coded bytes. Offsets are taken as file positions, and only the first extent met is
// kept. A missing meta or iloc returns whatever was filled so far.
Tile tileOf(const Bytes& file) {
    Tile tile;
    const auto top = childrenOf(file);
    const Found* meta = child(top, "meta");
    if (!meta)
        return tile;
    // meta is a full box, so its children start after 4 bytes of version and flags.
    const auto inMeta = childrenOf(meta->payload, 4);
    const Found* iprp = child(inMeta, "iprp");
    const Found* iloc = child(inMeta, "iloc");
    const auto properties = iprp ? childrenOf(iprp->payload) : std::vector<Found>();
    if (const Found* ipco = child(properties, "ipco")) {
        const auto inIpco = childrenOf(ipco->payload);
        if (const Found* hvcC = child(inIpco, "hvcC"))
            tile.hvcC = hvcC->whole;
        else if (const Found* av1C = child(inIpco, "av1C"))
            tile.hvcC = av1C->whole;
    }
    if (!iloc)
        return tile;
    const Bytes& p = iloc->payload;
    const int version = p[0];
    std::size_t at = 4;
    // Byte 4 holds the offset and length widths in bytes; byte 5 holds the base-offset width and,
    // from version 1 on, the index width.
    const int offsetSize = p[at] >> 4, lengthSize = p[at] & 15;
    const int baseSize = p[at + 1] >> 4, indexSize = version >= 1 ? (p[at + 1] & 15) : 0;
    at += 2;
    const std::uint32_t items =
        version < 2 ? std::uint32_t(readSized(p, at, 2)) : std::uint32_t(readSized(p, at, 4));
    for (std::uint32_t i = 0; i < items; ++i) {
        // Skips the item id, then in version 1 and later the construction-method field, then the
        // data-reference index at 474.
        readSized(p, at, version < 2 ? 2 : 4);
        if (version >= 1)
            at += 2;
        at += 2;
        const std::uint64_t base = readSized(p, at, baseSize);
        const std::uint64_t extents = readSized(p, at, 2);
        for (std::uint64_t e = 0; e < extents; ++e) {
            readSized(p, at, indexSize);
            const std::uint64_t offset = readSized(p, at, offsetSize);
            const std::uint64_t length = readSized(p, at, lengthSize);
            // Only the first extent is copied; later extents and items are read only to keep `at`
            // in step.
            if (tile.data.empty())
                tile.data.assign(file.begin() + std::ptrdiff_t(base + offset),
                                 file.begin() + std::ptrdiff_t(base + offset + length));
        }
    }
    return tile;
}

// infe version 2: item id, protection index 0, four-character type, then an empty NUL-terminated
// name. Flag 1 marks the item hidden, as the tiles and the EXIF are.
Bytes infe(std::uint16_t id, std::string_view type, bool hidden) {
    Bytes p;
    put16(p, id);
    put16(p, 0);
    p.insert(p.end(), type.begin(), type.end());
    p.push_back(0);
    return fullBox("infe", 2, hidden ? 1 : 0, p);
}

// ispe carries the width and height as 32-bit values after its full-box header.
Bytes ispe(int width, int height) {
    Bytes p;
    put32(p, std::uint32_t(width));
    put32(p, std::uint32_t(height));
    return fullBox("ispe", 0, 0, p);
}

// The irot and imir properties (in that order) that show the stored picture with EXIF `orientation`.
std::vector<Bytes> transformsFor(int orientation) {
    // Anticlockwise quarter turns, then a left-right mirror: 2 = mirror; 5 = turn 3, mirror; …
    static const int turns[9] = {0, 0, 0, 2, 2, 3, 3, 1, 1};
    // Indexed by orientation 1–8; entry 0 is never used. Orientation 1 yields no boxes, 6 yields
    // irot 3 alone, and 5 yields irot 3 followed by imir.
    static const bool mirror[9] = {false, false, true, false, true, true, false, true, false};
    std::vector<Bytes> out;
    if (turns[orientation])
        out.push_back(box("irot", Bytes{std::uint8_t(turns[orientation])}));
    // Axis 1 mirrors left and right (axis 0 would exchange top and bottom).
    if (mirror[orientation])
        out.push_back(box("imir", Bytes{1}));
    return out;
}

// libheif 1.15's AV1 encoder aborts on 10-bit pictures; libavif's avifenc writes them.
void writeWithAvifenc(const fs::path& path, const QImage& image, const HeifFixture& fixture) {
    // avifenc reads a PNG placed next to the output, written at 16 bits per channel so deep
    // samples survive.
    const fs::path png = path.string() + ".png";
    ASSERT_TRUE(
        image.convertToFormat(QImage::Format_RGBX64).save(QString::fromStdString(png.string()), "png"));
    // -d sets the bit depth, -y 420 the chroma subsampling, and --min/--max bound the quantizer.
    QStringList arguments{"-d", QString::number(fixture.bitDepth), "-y", "420", "--min", "8", "--max", "12"};
    // Writes non-empty metadata to a sidecar file with the given suffix and passes it with its
    // option; empty metadata adds no option.
    auto attach = [&](const char* option, const Bytes& bytes, const char* suffix) {
        if (bytes.empty())
            return;
        const fs::path file = path.string() + suffix;
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        arguments << option << QString::fromStdString(file.string());
    };
    // avifenc takes the EXIF from its TIFF header on.
    attach("--exif", fixture.exif.size() > 6 ? Bytes(fixture.exif.begin() + 6, fixture.exif.end()) : Bytes(),
           ".exif");
    attach("--xmp", fixture.xmp, ".xmp");
    attach("--icc", fixture.icc, ".icc");
    // The input PNG comes before the output path in avifenc's arguments.
    arguments << QString::fromStdString(png.string()) << QString::fromStdString(path.string());
    QProcess avifenc;
    avifenc.start("avifenc", arguments);
    // Waits up to 60 s, then requires exit code 0 and prints avifenc's stderr when it fails.
    ASSERT_TRUE(avifenc.waitForFinished(60000));
    ASSERT_EQ(avifenc.exitCode(), 0) << avifenc.readAllStandardError().toStdString();
}

} // namespace

void writeHeifFixture(const fs::path& path, const QImage& image, const HeifFixture& fixture) {
    // Deep AVIF goes through avifenc, which gets no orientation, so these fixtures must be
    // upright.
    if (fixture.avif && fixture.bitDepth > 8) {
        ASSERT_EQ(fixture.orientation, 1) << "avifenc fixtures are written upright";
        writeWithAvifenc(path, image, fixture);
        return;
    }
    heif_image_handle* handle = nullptr;
    // The orientation is stored by libheif in the single-picture file itself.
    Context context = encode(image, fixture, &handle, fixture.orientation);
    ASSERT_TRUE(handle);
    // EXIF and XMP are attached to the primary item exactly as the fixture holds them.
    if (!fixture.exif.empty())
        check(heif_context_add_exif_metadata(context.get(), handle, fixture.exif.data(),
                                             int(fixture.exif.size())));
    if (!fixture.xmp.empty())
        check(heif_context_add_XMP_metadata(context.get(), handle, fixture.xmp.data(),
                                            int(fixture.xmp.size())));
    // The handle can be released before writing because the context still holds the image.
    heif_image_handle_release(handle);
    check(heif_context_write_to_file(context.get(), path.c_str()));
}

void writeHeifGridFixture(const fs::path& path, const QImage& image, int tile, const HeifFixture& fixture) {
    // Rounds up to whole tiles: a width of 1000 with 512-pixel tiles gives 2 columns.
    const int columns = (image.width() + tile - 1) / tile, rows = (image.height() + tile - 1) / tile;
    const bool repeated = fixture.repeat != HeifFixture::Repeat::None;
    // The picture padded to whole tiles by repeating its last row and column (only the first tile when it is
    // repeated).
    const QImage source = image.convertToFormat(QImage::Format_RGB32);
    // When the grid repeats a tile, only one tile-sized picture is needed. Otherwise the canvas
    // covers every tile.
    QImage padded(repeated ? tile : columns * tile, repeated ? tile : rows * tile, QImage::Format_RGB32);
    // Clamping repeats the edge pixels: with width 1000, column 1020 copies column 999.
    for (int y = 0; y < padded.height(); ++y)
        for (int x = 0; x < padded.width(); ++x)
            padded.setPixel(x, y,
                            source.pixel(std::min(x, image.width() - 1), std::min(y, image.height() - 1)));
    // Only quality and codec are copied, so tiles and the thumbnail carry no ICC, EXIF or
    // thumbnail of their own, and take HeifFixture's default depth.
    HeifFixture plain;
    plain.quality = fixture.quality;
    plain.avif = fixture.avif;
    const std::string_view codedType = fixture.avif ? "av01" : "hvc1";
    std::vector<Tile> coded; // one a tile, or only the first when it is repeated
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            // This break leaves only the inner loop, but every later pass breaks at once too, so a
            // repeating grid encodes just the first tile.
            if (repeated && !coded.empty())
                break;
            heif_image_handle* handle = nullptr;
            // Tiles are encoded upright; the fixture's orientation is applied to the grid through
            // irot/imir further down.
            Context context = encode(padded.copy(c * tile, r * tile, tile, tile), plain, &handle, 1);
            heif_image_handle_release(handle);
            coded.push_back(tileOf(bytesOf(context.get())));
            ASSERT_FALSE(coded.back().hvcC.empty());
            ASSERT_FALSE(coded.back().data.empty());
        }
    Tile thumbnail;
    QSize thumbnailSize;
    if (fixture.thumbnail > 0) {
        // The thumbnail fits inside a square of side fixture.thumbnail with the aspect kept, for
        // example 1000×600 bounded by 256 becomes 256 wide.
        thumbnailSize = image.size().scaled(fixture.thumbnail, fixture.thumbnail, Qt::KeepAspectRatio);
        heif_image_handle* handle = nullptr;
        Context context = encode(
            source.scaled(thumbnailSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation), plain, &handle, 1);
        heif_image_handle_release(handle);
        thumbnail = tileOf(bytesOf(context.get()));
    }
    const auto count = std::uint16_t(rows * columns);
    // Items: the tiles 1…count (only 1 when the grid repeats one item), the grid, the EXIF, the depth image,
    // the thumbnail.
    const std::uint16_t tileItems = fixture.repeat == HeifFixture::Repeat::SameItem ? 1 : count;
    // Ids after the tiles stay fixed even when SameItem leaves ids 2…count unused. A 2×2 grid
    // gives tiles 1–4, grid 5, EXIF 6, depth 7 and thumbnail 8.
    const std::uint16_t grid = count + 1, exifItem = count + 2, depthItem = count + 3, thumbItem = count + 4;
    const bool exif = !fixture.exif.empty();
    const bool depth = fixture.depth;
    const bool thumb = fixture.thumbnail > 0;
    // Tile item i uses coded[i − 1]. With any repeat mode, every item uses coded[0], so separate
    // items can still share one coded tile.
    const auto codedOf = [&](std::uint16_t item) -> const Tile& { return coded[repeated ? 0 : item - 1]; };

    // Major brand, minor version 0, then the compatible brands mif1 and the major brand again.
    Bytes ftypPayload = fixture.avif
                            ? Bytes{'a', 'v', 'i', 'f', 0, 0, 0, 0, 'm', 'i', 'f', '1', 'a', 'v', 'i', 'f'}
                            : Bytes{'h', 'e', 'i', 'c', 0, 0, 0, 0, 'm', 'i', 'f', '1', 'h', 'e', 'i', 'c'};
    const Bytes ftyp = box("ftyp", ftypPayload);
    // hdlr: 4 zero bytes, the handler "pict", then 12 reserved zero bytes and the empty name's
    // NUL, which together make the 13 bytes added at 620.
    Bytes hdlrPayload(4, 0);
    for (char c : std::string_view("pict"))
        hdlrPayload.push_back(std::uint8_t(c));
    hdlrPayload.resize(hdlrPayload.size() + 13, 0);
    // The grid is the primary item.
    Bytes pitmPayload;
    put16(pitmPayload, grid);
    Bytes iinfPayload;
    // iinf version 0 keeps a 16-bit entry count, which must match the infe boxes appended below.
    put16(iinfPayload, std::uint16_t(tileItems + 1 + (exif ? 1 : 0) + (depth ? 1 : 0) + (thumb ? 1 : 0)));
    for (std::uint16_t i = 1; i <= tileItems; ++i)
        append(iinfPayload, infe(i, codedType, true));
    // The grid is the only visible item besides the thumbnail.
    append(iinfPayload, infe(grid, "grid", false));
    if (exif)
        append(iinfPayload, infe(exifItem, "Exif", true));
    // The depth image is the first tile's picture again: only its being there matters.
    if (depth)
        append(iinfPayload, infe(depthItem, codedType, true));
    if (thumb)
        append(iinfPayload, infe(thumbItem, codedType, false));
    // dimg lists the grid's tiles in row-major order. Under SameItem every slot names item 1: a
    // 2×2 grid gives 1, 1, 1, 1.
    Bytes dimg;
    put16(dimg, grid);
    put16(dimg, count);
    for (std::uint16_t i = 1; i <= count; ++i)
        put16(dimg, i <= tileItems ? i : 1);
    Bytes irefPayload = box("dimg", dimg);
    // Adds one reference from `from` to the grid: cdsc for the EXIF, auxl for the depth image,
    // thmb for the thumbnail.
    const auto reference = [&](const char* type, std::uint16_t from) {
        Bytes entry;
        put16(entry, from);
        put16(entry, 1);
        put16(entry, grid);
        append(irefPayload, box(type, entry));
    };
    if (exif)
        reference("cdsc", exifItem);
    if (depth)
        reference("auxl", depthItem);
    if (thumb)
        reference("thmb", thumbItem);

    // Properties: one hvcC a coded tile, the tile size, the grid size, the ICC profile, the transforms, the
    // thumbnail's hvcC and size.
    Bytes ipcoPayload;
    // ipco properties are numbered from 1 in append order. Unrepeated 2×2 example: hvcC 1–4, tile
    // ispe 5, grid ispe 6, then colr, auxC, transforms and the thumbnail's hvcC and ispe, each
    // only if present.
    for (const Tile& t : coded)
        append(ipcoPayload, t.hvcC);
    const int codedCount = int(coded.size());
    // Tile item i uses the i-th hvcC, or hvcC 1 when the tiles repeat.
    const auto hvcCIndex = [&](std::uint16_t item) { return repeated ? 1 : int(item); };
    append(ipcoPayload, ispe(tile, tile));
    append(ipcoPayload, ispe(image.width(), image.height()));
    const int tileIspe = codedCount + 1, gridIspe = codedCount + 2;
    int next = codedCount + 3;
    int iccIndex = 0;
    if (!fixture.icc.empty()) {
        // A colr box of type "prof" carries the raw ICC profile.
        Bytes colr{'p', 'r', 'o', 'f'};
        append(colr, fixture.icc);
        append(ipcoPayload, box("colr", colr));
        iccIndex = next++;
    }
    int auxCIndex = 0;
    if (depth) {
        // The auxC type is a NUL-terminated URN string in a full box; it marks the depth item as
        // auxiliary.
        const std::string_view urn("urn:mpeg:hevc:2015:auxid:2");
        Bytes auxC(urn.begin(), urn.end());
        auxC.push_back(0);
        append(ipcoPayload, fullBox("auxC", 0, 0, auxC));
        auxCIndex = next++;
    }
    std::vector<int> transformIndices;
    for (const Bytes& transform : transformsFor(fixture.orientation)) {
        append(ipcoPayload, transform);
        transformIndices.push_back(next++);
    }
    int thumbHvcC = 0, thumbIspe = 0;
    if (thumb) {
        append(ipcoPayload, thumbnail.hvcC);
        thumbHvcC = next++;
        append(ipcoPayload, ispe(thumbnailSize.width(), thumbnailSize.height()));
        thumbIspe = next++;
    }
    // ipma version 0, flags 0: a 32-bit entry count, then per item a 16-bit id, a one-byte count
    // and one byte per property. Its top bit marks the property essential and its low 7 bits hold
    // the index, so indices must stay at or below 127 (0x80|3 is 0x83).
    Bytes ipmaPayload;
    // Only the tiles, grid, depth and thumbnail get properties; the EXIF item has none.
    put32(ipmaPayload, std::uint32_t(tileItems + 1 + (depth ? 1 : 0) + (thumb ? 1 : 0)));
    for (std::uint16_t i = 1; i <= tileItems; ++i) {
        put16(ipmaPayload, i);
        ipmaPayload.push_back(2);
        // The codec configuration is essential; the size is not.
        ipmaPayload.push_back(std::uint8_t(0x80 | hvcCIndex(i)));
        ipmaPayload.push_back(std::uint8_t(tileIspe));
    }
    put16(ipmaPayload, grid);
    // The grid's size is non-essential, while its colour profile and transforms are marked
    // essential.
    Bytes gridProperties{std::uint8_t(gridIspe)};
    if (iccIndex)
        gridProperties.push_back(std::uint8_t(0x80 | iccIndex));
    for (const int index : transformIndices)
        gridProperties.push_back(std::uint8_t(0x80 | index));
    ipmaPayload.push_back(std::uint8_t(gridProperties.size()));
    append(ipmaPayload, gridProperties);
    if (depth) {
        put16(ipmaPayload, depthItem);
        ipmaPayload.push_back(3);
        // The depth item reuses hvcC 1 and the tile size, since its bytes are the first coded
        // tile's.
        ipmaPayload.push_back(std::uint8_t(0x80 | 1));
        ipmaPayload.push_back(std::uint8_t(tileIspe));
        ipmaPayload.push_back(std::uint8_t(0x80 | auxCIndex));
    }
    if (thumb) {
        // The thumbnail gets the same transforms so it shows the same way up as the grid.
        Bytes thumbProperties{std::uint8_t(0x80 | thumbHvcC), std::uint8_t(thumbIspe)};
        for (const int index : transformIndices)
            thumbProperties.push_back(std::uint8_t(0x80 | index));
        put16(ipmaPayload, thumbItem);
        ipmaPayload.push_back(std::uint8_t(thumbProperties.size()));
        append(ipmaPayload, thumbProperties);
    }
    Bytes properties = box("ipco", ipcoPayload);
    append(properties, fullBox("ipma", 0, 0, ipmaPayload));
    const Bytes iprp = box("iprp", properties);

    // Grid descriptor: version 0 and flags 0, which select 16-bit output sizes, then rows − 1 and
    // columns − 1 in one byte each. So at most 256 rows and columns, and sizes below 65536.
    Bytes gridDescriptor{0, 0, std::uint8_t(rows - 1), std::uint8_t(columns - 1)};
    put16(gridDescriptor, std::uint16_t(image.width()));
    put16(gridDescriptor, std::uint16_t(image.height()));
    // EXIF items start with the offset of the TIFF header after the "Exif\0\0" they carry.
    Bytes exifData;
    // The offset 6 skips the "Exif\0\0" that fixture.exif begins with.
    if (exif) {
        put32(exifData, 6);
        append(exifData, fixture.exif);
    }

    // mdat: the coded tiles, the EXIF, the thumbnail; the grid descriptor in idat.
    std::vector<std::uint32_t> tileAt;
    // Tile offsets are relative to the start of mdat's payload; the EXIF follows the tiles and the
    // thumbnail follows the EXIF.
    std::uint32_t mdatSize = 0;
    for (const Tile& t : coded) {
        tileAt.push_back(mdatSize);
        mdatSize += std::uint32_t(t.data.size());
    }
    const std::uint32_t exifAt = mdatSize;
    const std::uint32_t thumbAt = exifAt + std::uint32_t(exifData.size());
    // iloc: version 1, 4-byte offsets and lengths.
    auto ilocFor = [&](std::uint32_t mdatStart) {
        // 0x44 sets 4-byte offsets and lengths; 0x00 makes base offsets and extent indices zero
        // bytes wide. Each entry is item, construction method, data reference 0, one extent,
        // offset, length.
        Bytes p{0x44, 0x00};
        put16(p, std::uint16_t(tileItems + 1 + (exif ? 1 : 0) + (depth ? 1 : 0) + (thumb ? 1 : 0)));
        const auto entry = [&](std::uint16_t item, int method, std::uint32_t offset, std::size_t length) {
            put16(p, item);
            put16(p, std::uint16_t(method));
            put16(p, 0);
            put16(p, 1);
            put32(p, offset);
            put32(p, std::uint32_t(length));
        };
        for (std::uint16_t i = 1; i <= tileItems; ++i)
            entry(i, 0, mdatStart + tileAt[repeated ? 0 : i - 1], codedOf(i).data.size());
        // Construction method 1 points into idat: the descriptor is the whole idat payload, so its
        // offset is 0.
        entry(grid, 1, 0, gridDescriptor.size());
        if (exif)
            entry(exifItem, 0, mdatStart + exifAt, exifData.size());
        if (depth)
            entry(depthItem, 0, mdatStart, coded[0].data.size());
        if (thumb)
            entry(thumbItem, 0, mdatStart + thumbAt, thumbnail.data.size());
        return fullBox("iloc", 1, 0, p);
    };
    auto metaFor = [&](std::uint32_t mdatStart) {
        Bytes p = fullBox("hdlr", 0, 0, hdlrPayload);
        append(p, fullBox("pitm", 0, 0, pitmPayload));
        append(p, fullBox("iinf", 0, 0, iinfPayload));
        append(p, fullBox("iref", 0, 0, irefPayload));
        append(p, iprp);
        append(p, box("idat", gridDescriptor));
        append(p, ilocFor(mdatStart));
        return fullBox("meta", 0, 0, p);
    };
    // Offsets are fixed 4-byte fields, so meta's size does not depend on mdatStart. It is measured
    // once with 0, then rebuilt with the real start: ftyp (24 bytes) + meta + mdat's 8-byte
    // header.
    const std::uint32_t metaSize = std::uint32_t(metaFor(0).size());
    const std::uint32_t mdatStart = std::uint32_t(ftyp.size()) + metaSize + 8;
    Bytes mdat;
    for (const Tile& t : coded)
        append(mdat, t.data);
    append(mdat, exifData);
    append(mdat, thumbnail.data);
    Bytes file = ftyp;
    append(file, metaFor(mdatStart));
    append(file, box("mdat", mdat));
    // Replaces any earlier file at the path.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
}

// Reads item types from iinf and item bytes from iloc in any file, returning empty maps when meta
// or iloc is missing.
HeifItems heifItems(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    HeifItems items;
    const auto top = childrenOf(file);
    const Found* meta = child(top, "meta");
    if (!meta)
        return items;
    const auto inMeta = childrenOf(meta->payload, 4);
    // Skips iinf's 4 version/flag bytes and its 16-bit count, so the version-0 layout is assumed.
    if (const Found* iinf = child(inMeta, "iinf"))
        for (const Found& entry : childrenOf(iinf->payload, 6)) {
            // infe version 2: id (2), protection (2), type (4).
            const Bytes& e = entry.payload;
            // Only infe version 2 entries of at least 12 bytes are read: id at payload bytes 4–5
            // and type at 8–11, after the 4 version/flag bytes.
            if (e.size() >= 12 && e[0] == 2)
                items.types[std::uint32_t(e[4] << 8 | e[5])] = std::string(e.begin() + 8, e.begin() + 12);
        }
    const Found* iloc = child(inMeta, "iloc");
    const Found* idat = child(inMeta, "idat");
    if (!iloc)
        return items;
    const Bytes& p = iloc->payload;
    const int version = p[0];
    std::size_t at = 4;
    const int offsetSize = p[at] >> 4, lengthSize = p[at] & 15;
    const int baseSize = p[at + 1] >> 4, indexSize = version >= 1 ? (p[at + 1] & 15) : 0;
    at += 2;
    const std::uint32_t count =
        version < 2 ? std::uint32_t(readSized(p, at, 2)) : std::uint32_t(readSized(p, at, 4));
    for (std::uint32_t i = 0; i < count; ++i) {
        const auto item = std::uint32_t(readSized(p, at, version < 2 ? 2 : 4));
        // The construction method is the low 4 bits of a 16-bit field present from version 1 on;
        // version 0 always reads from the file.
        const int method = version >= 1 ? int(readSized(p, at, 2) & 15) : 0;
        at += 2;
        const std::uint64_t base = readSized(p, at, baseSize);
        const std::uint64_t extents = readSized(p, at, 2);
        // operator[] creates the entry, so an item whose extents all fall outside the data still
        // appears with no bytes.
        Bytes& data = items.data[item];
        for (std::uint64_t e = 0; e < extents; ++e) {
            readSized(p, at, indexSize);
            const std::uint64_t offset = base + readSized(p, at, offsetSize);
            const std::uint64_t length = readSized(p, at, lengthSize);
            // Method 1 offsets count from idat's payload, all others from the start of the file.
            // Extents that run past their source are skipped.
            const Bytes& from = method == 1 && idat ? idat->payload : file;
            if (offset + length <= from.size())
                data.insert(data.end(), from.begin() + std::ptrdiff_t(offset),
                            from.begin() + std::ptrdiff_t(offset + length));
        }
    }
    return items;
}

// Decodes the primary picture with libheif's default options, so the file's rotation and mirror
// are applied. Any read, handle or decode error returns a null QImage.
QImage decodeHeifDisplayed(const fs::path& path) {
    Context context(heif_context_alloc());
    if (heif_context_read_from_file(context.get(), path.c_str(), nullptr).code != heif_error_Ok)
        return {};
    heif_image_handle* handle = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &handle).code != heif_error_Ok)
        return {};
    // Pictures deeper than 8 bits decode to 16-bit samples and fill an RGBX64 image; all others
    // fill RGB32.
    const bool deep = heif_image_handle_get_luma_bits_per_pixel(handle) > 8;
    heif_image* image = nullptr;
    const heif_error error =
        heif_decode_image(handle, &image, heif_colorspace_RGB,
                          deep ? heif_chroma_interleaved_RRGGBB_LE : heif_chroma_interleaved_RGB, nullptr);
    heif_image_handle_release(handle);
    if (error.code != heif_error_Ok)
        return {};
    int stride = 0;
    const std::uint8_t* plane = heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
    const int width = heif_image_get_width(image, heif_channel_interleaved);
    const int height = heif_image_get_height(image, heif_channel_interleaved);
    // The sample range actually used, for example 10, which is needed to widen the samples.
    const int bits = heif_image_get_bits_per_pixel_range(image, heif_channel_interleaved);
    QImage out(width, height, deep ? QImage::Format_RGBX64 : QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = plane + std::size_t(y) * std::size_t(stride);
        for (int x = 0; x < width; ++x) {
            if (deep) {
                const auto* s = reinterpret_cast<const std::uint16_t*>(row) + 3 * x;
                // Widens to 16 bits by repeating the top bits in the low bits. At 10 bits, 1023
                // becomes 65472|63 = 65535 and 512 becomes 32768|32 = 32800.
                auto widen = [bits](std::uint16_t v) {
                    return std::uint16_t(v << (16 - bits) | v >> (2 * bits - 16));
                };
                reinterpret_cast<QRgba64*>(out.scanLine(y))[x] =
                    QRgba64::fromRgba64(widen(s[0]), widen(s[1]), widen(s[2]), 65535);
            } else {
                reinterpret_cast<QRgb*>(out.scanLine(y))[x] =
                    qRgb(row[3 * x], row[3 * x + 1], row[3 * x + 2]);
            }
        }
    }
    heif_image_release(image);
    return out;
}

// Qt's ICC bytes for sRGB, ready to go in HeifFixture::icc.
std::vector<std::uint8_t> srgbProfile() {
    const QByteArray icc = QColorSpace(QColorSpace::SRgb).iccProfile();
    return std::vector<std::uint8_t>(icc.begin(), icc.end());
}

} // namespace qm::test
