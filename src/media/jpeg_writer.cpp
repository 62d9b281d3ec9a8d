/*
 * Encodes a QImage into a JPEG on a stdio stream through libjpeg. The picture is first made opaque
 * 32-bit RGB. Each libjpeg call then runs inside the error state's guard, and a false result ends
 * the encoding with that state's error for `outPath`. The calls keep libjpeg's order: create,
 * destination and parameters, start, the extra segments and ICC profile, the rows top to bottom,
 * finish.
 */
#include "media/jpeg_writer.h"

#include "media/jpeg_error_state.h"

#include <QPainter>
#include <QSysInfo>

#include <memory>

namespace qm {

namespace {

// With alpha, the picture is painted with QPainter's default source-over onto white, so a
// transparent pixel comes out white and a half-transparent one is blended toward white.
QImage opaqueRgb32(const QImage& image) {
    if (!image.hasAlphaChannel())
        return image.convertToFormat(QImage::Format_RGB32);
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(0, 0, image);
    return flat;
}

struct CompressDeleter {
    void operator()(jpeg_compress_struct* info) const {
        jpeg_destroy_compress(info);
        delete info;
    }
};

} // namespace

Result<void> writeJpeg(const QImage& image, int quality, std::span<const JpegSegment> segments,
                       std::span<const std::uint8_t> icc, std::FILE* out,
                       const std::filesystem::path& outPath) {
    const QImage rgb = opaqueRgb32(image);
    if (rgb.isNull())
        return fail(ErrorCode::Io, "not enough memory for the picture", outPath.string());
    auto errors = std::make_unique<JpegErrorState>();
    auto* raw = new jpeg_compress_struct{};
    errors->attach(*reinterpret_cast<jpeg_common_struct*>(raw));
    // The deleter is attached only once creation has succeeded, so a failed create frees the
    // struct without running jpeg_destroy_compress on it.
    if (!errors->guard([raw] { jpeg_create_compress(raw); })) {
        delete raw;
        return std::unexpected(errors->error(outPath));
    }
    // Declared after `errors`, so it is destroyed first and the error state attached to the struct
    // outlives it on every return.
    const std::unique_ptr<jpeg_compress_struct, CompressDeleter> info(raw);
    const bool started = errors->guard([raw, out, &rgb, quality] {
        jpeg_stdio_dest(raw, out);
        raw->image_width = JDIMENSION(rgb.width());
        raw->image_height = JDIMENSION(rgb.height());
        raw->input_components = 4;
        // RGB32 is 0xffRRGGBB: B, G, R, X in memory on the little-endian machines Qt runs on here.
        raw->in_color_space = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? JCS_EXT_BGRX : JCS_EXT_XRGB;
        jpeg_set_defaults(raw);
        jpeg_set_quality(raw, quality, TRUE);
        raw->optimize_coding = TRUE;
        jpeg_start_compress(raw, TRUE);
    });
    if (!started)
        return std::unexpected(errors->error(outPath));
    for (const JpegSegment& segment : segments) {
        // 65533 is the 65535 a segment length can hold less its own two length bytes; a longer
        // payload is left out without an error.
        if (segment.payload.size() > 65533)
            continue;
        const bool written = errors->guard([raw, &segment] {
            jpeg_write_marker(raw, segment.marker, segment.payload.data(), unsigned(segment.payload.size()));
        });
        if (!written)
            return std::unexpected(errors->error(outPath));
    }
    if (!icc.empty() &&
        !errors->guard([raw, icc] { jpeg_write_icc_profile(raw, icc.data(), unsigned(icc.size())); }))
        return std::unexpected(errors->error(outPath));
    for (int y = 0; y < rgb.height(); ++y) {
        auto row = const_cast<JSAMPROW>(rgb.constScanLine(y));
        if (!errors->guard([raw, &row] { jpeg_write_scanlines(raw, &row, 1); }))
            return std::unexpected(errors->error(outPath));
    }
    if (!errors->guard([raw] { jpeg_finish_compress(raw); }))
        return std::unexpected(errors->error(outPath));
    return {};
}

} // namespace qm
