#include "media/exif_thumbnail.h"

#include "media/jpeg_error_state.h"

#include <exiv2/exif.hpp>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

namespace qm {

namespace {

constexpr std::size_t maxSegmentPayload = 65533;
constexpr std::string_view exifHeader{"Exif\0\0", 6};

// The most pixels a thumbnail made again can have. It is written with the standard Huffman tables and 2 × 2
// chroma, where no 16 × 16 pixels take fewer than 32 bits (four luma blocks of a zero DC difference and an
// end of block, 6 bits each, two chroma blocks of 4): more pixels than this could never fit the one APP1
// segment an EXIF thumbnail lives in, whatever its header claims, and are not rendered to find that out.
constexpr std::int64_t maxThumbnailPixels = std::int64_t(maxSegmentPayload) * 8 / 32 * 16 * 16;

// What a JPEG thumbnail is: its size and its first two quantisation tables (luma, chroma).
struct ThumbnailFormat {
    QSize size;
    std::array<std::array<unsigned, DCTSIZE2>, 2> tables{};
    int tableCount = 0;
};

std::optional<ThumbnailFormat> readFormat(const std::uint8_t* jpeg, std::size_t size) {
    JpegErrorState errors;
    jpeg_decompress_struct info{};
    errors.attach(*reinterpret_cast<jpeg_common_struct*>(&info));
    bool created = false;
    ThumbnailFormat format;
    const bool read = errors.guard([&] {
        jpeg_create_decompress(&info);
        created = true;
        jpeg_mem_src(&info, jpeg, static_cast<unsigned long>(size));
        jpeg_read_header(&info, TRUE);
        format.size = QSize(int(info.image_width), int(info.image_height));
        for (int t = 0; t < 2 && info.quant_tbl_ptrs[t]; ++t, ++format.tableCount)
            for (int i = 0; i < DCTSIZE2; ++i)
                format.tables[t][i] = info.quant_tbl_ptrs[t]->quantval[i];
    });
    if (created)
        jpeg_destroy_decompress(&info);
    if (!read || format.size.isEmpty() || format.tableCount == 0 ||
        std::int64_t(format.size.width()) * format.size.height() > maxThumbnailPixels)
        return std::nullopt;
    return format;
}

// `image` as a baseline JPEG with `format`'s tables, or nothing.
std::vector<std::uint8_t> encode(const QImage& image, const ThumbnailFormat& format) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    JpegErrorState errors;
    jpeg_compress_struct info{};
    errors.attach(*reinterpret_cast<jpeg_common_struct*>(&info));
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    bool created = false;
    const bool written = errors.guard([&] {
        jpeg_create_compress(&info);
        created = true;
        jpeg_mem_dest(&info, &buffer, &size);
        info.image_width = JDIMENSION(rgb.width());
        info.image_height = JDIMENSION(rgb.height());
        info.input_components = 4;
        info.in_color_space = JCS_EXT_BGRX;
        jpeg_set_defaults(&info);
        info.write_JFIF_header = FALSE;
        for (int t = 0; t < format.tableCount; ++t)
            jpeg_add_quant_table(&info, t, format.tables[t].data(), 100, TRUE);
        if (format.tableCount == 1)
            jpeg_add_quant_table(&info, 1, format.tables[0].data(), 100, TRUE);
        jpeg_start_compress(&info, TRUE);
        for (int y = 0; y < rgb.height(); ++y) {
            auto row = const_cast<JSAMPROW>(rgb.constScanLine(y));
            jpeg_write_scanlines(&info, &row, 1);
        }
        jpeg_finish_compress(&info);
    });
    if (created)
        jpeg_destroy_compress(&info);
    std::vector<std::uint8_t> out;
    if (written && buffer)
        out.assign(buffer, buffer + size);
    std::free(buffer);
    return out;
}

std::vector<std::uint8_t> withHeader(const std::uint8_t* tiff, std::size_t size) {
    std::vector<std::uint8_t> out(exifHeader.size() + size);
    std::memcpy(out.data(), exifHeader.data(), exifHeader.size());
    std::copy_n(tiff, size, out.begin() + std::ptrdiff_t(exifHeader.size()));
    return out;
}

// `exif` written over a copy of `original` (the TIFF structure it was read from): in place where Exiv2 can,
// else anew; nothing when the result does not fit a segment.
std::optional<std::vector<std::uint8_t>>
encodeExif(const Exiv2::ExifData& exif, std::vector<std::uint8_t> original, Exiv2::ByteOrder order) {
    Exiv2::Blob blob;
    Exiv2::ExifParser::encode(blob, original.data(), std::uint32_t(original.size()), order, exif);
    const std::vector<std::uint8_t> out =
        blob.empty() ? withHeader(original.data(), original.size()) : withHeader(blob.data(), blob.size());
    if (out.size() > maxSegmentPayload)
        return std::nullopt;
    return out;
}

bool hasExifHeader(std::span<const std::uint8_t> app1) {
    return app1.size() > exifHeader.size() &&
           std::memcmp(app1.data(), exifHeader.data(), exifHeader.size()) == 0;
}

// False when the TIFF structure plainly holds no thumbnail: the thumbnail lives in IFD1, and IFD0 links to no
// further directory. Exiv2 is loaded on its first call, so a photo whose EXIF carries only a few tags is
// passed on without loading it. Anything unusual (an unknown byte order, a link outside the structure) is
// left for Exiv2 to judge.
bool mayHoldThumbnail(std::span<const std::uint8_t> tiff) {
    if (tiff.size() < 8)
        return true;
    const bool little = tiff[0] == 'I' && tiff[1] == 'I';
    if (!little && !(tiff[0] == 'M' && tiff[1] == 'M'))
        return true;
    auto read = [&](std::size_t at, int bytes) {
        std::uint32_t value = 0;
        for (int i = 0; i < bytes; ++i)
            value |= std::uint32_t(tiff[at + std::size_t(little ? i : bytes - 1 - i)]) << (8 * i);
        return value;
    };
    if (read(2, 2) != 42)
        return true;
    const std::size_t ifd0 = read(4, 4);
    if (ifd0 < 8 || ifd0 + 2 > tiff.size())
        return true;
    const std::size_t link = ifd0 + 2 + 12 * std::size_t(read(ifd0, 2));
    return link + 4 > tiff.size() || read(link, 4) != 0;
}

} // namespace

namespace {

// The EXIF of an APP1 payload that holds a thumbnail, decoded by Exiv2.
struct DecodedExif {
    std::vector<std::uint8_t> tiff; // the TIFF structure it was read from
    Exiv2::ExifData exif;
    Exiv2::ByteOrder order = Exiv2::invalidByteOrder;
    std::optional<ThumbnailFormat>
        format; // of the thumbnail, none when it is not a JPEG this code makes again
};

// `app1` decoded, when it holds a thumbnail. Throws what Exiv2 throws.
std::optional<DecodedExif> decodeWithThumbnail(std::span<const std::uint8_t> app1) {
    if (!hasExifHeader(app1) || !mayHoldThumbnail(app1.subspan(exifHeader.size())))
        return std::nullopt;
    DecodedExif decoded;
    decoded.tiff.assign(app1.begin() + std::ptrdiff_t(exifHeader.size()), app1.end());
    decoded.order =
        Exiv2::ExifParser::decode(decoded.exif, decoded.tiff.data(), std::uint32_t(decoded.tiff.size()));
    const Exiv2::DataBuf old = Exiv2::ExifThumb(decoded.exif).copy();
    if (old.size_ <= 0)
        return std::nullopt;
    decoded.format = readFormat(old.pData_, std::size_t(old.size_));
    return decoded;
}

} // namespace

std::optional<QSize> ExifThumbnail::thumbnailSize(std::span<const std::uint8_t> app1) {
    try {
        if (const auto decoded = decodeWithThumbnail(app1); decoded && decoded->format)
            return decoded->format->size;
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

std::vector<std::uint8_t> ExifThumbnail::refresh(std::span<const std::uint8_t> app1, const Render& render) {
    const std::vector<std::uint8_t> unchanged(app1.begin(), app1.end());
    try {
        auto decoded = decodeWithThumbnail(app1);
        if (!decoded)
            return unchanged;
        Exiv2::ExifThumb thumbnail(decoded->exif);
        std::vector<std::uint8_t> fresh;
        if (decoded->format) {
            const QImage image = render(decoded->format->size);
            if (image.size() == decoded->format->size)
                fresh = encode(image, *decoded->format);
        }
        if (!fresh.empty()) {
            thumbnail.setJpegThumbnail(fresh.data(), long(fresh.size()));
            if (auto replaced = encodeExif(decoded->exif, decoded->tiff, decoded->order))
                return *replaced;
        }
        // The thumbnail could not be made or does not fit: better none than one without the stamp.
        thumbnail.erase();
        if (auto dropped = encodeExif(decoded->exif, decoded->tiff, decoded->order))
            return *dropped;
        return unchanged;
    } catch (const std::exception&) {
        return unchanged;
    }
}

} // namespace qm
