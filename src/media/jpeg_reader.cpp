/*
 * Opens a JPEG under libjpeg's decompressor and decodes it into a QImage, either mixing CMYK inks
 * down to RGB or making a cheap picture at a reduced scale. open reads the header up front, so the
 * decoders begin on a stream that is already parsed. Every libjpeg call runs inside the error
 * state's guard; a false result is turned into an error against the path through errors_.error.
 * Both decoders share start, which configures the decompressor, starts it and allocates the image,
 * then read one scanline at a time and finish.
 */
#include "media/jpeg_reader.h"

#include "media/exif_orientation.h"

#include <cerrno>
#include <cstring>
#include <vector>

namespace qm {

namespace fs = std::filesystem;

Result<std::unique_ptr<JpegReader>> JpegReader::open(const fs::path& path, bool keepMarkers) {
    std::unique_ptr<JpegReader> reader(new JpegReader(path));
    // The trailing e is a glibc extension that opens the file with close-on-exec.
    reader->file_ = std::fopen(path.c_str(), "rbe");
    if (!reader->file_) {
        // errno is copied at once because strerror and the later calls may change it; any code
        // other than the four listed maps to Io.
        const int error = errno;
        const ErrorCode code = error == ENOENT || error == ENOTDIR ? ErrorCode::NotFound
                               : error == EACCES || error == EPERM ? ErrorCode::PermissionDenied
                                                                   : ErrorCode::Io;
        return fail(code, std::string("cannot open the photo: ") + std::strerror(error), path.string());
    }
    jpeg_decompress_struct* info = &reader->info_;
    std::FILE* file = reader->file_;
    JpegErrorState& errors = reader->errors_;
    // attach runs before jpeg_create_decompress so that a failure inside creation already goes
    // through errors_.
    errors.attach(*reinterpret_cast<jpeg_common_struct*>(info));
    const bool created = errors.guard([info] { jpeg_create_decompress(info); });
    if (!created)
        return std::unexpected(errors.error(path));
    // created_ is set only after a successful create, so the destructor never destroys a
    // decompressor that was never created; on the failure paths above, the unique_ptr still closes
    // the file.
    reader->created_ = true;
    // Keep the progress manager installed by attach: jpeg_create_decompress clears it.
    errors.attach(*reinterpret_cast<jpeg_common_struct*>(info));
    const bool read = errors.guard([info, file, keepMarkers] {
        jpeg_stdio_src(info, file);
        // jpeg_save_markers must run before jpeg_read_header, or the segments are skipped; 0xFFFF
        // keeps each payload whole.
        if (keepMarkers) {
            jpeg_save_markers(info, JPEG_COM, 0xFFFF);
            for (int n = 0; n < 16; ++n)
                jpeg_save_markers(info, JPEG_APP0 + n, 0xFFFF);
        } else {
            jpeg_save_markers(info, JPEG_APP0 + 1, 0xFFFF);
        }
        // TRUE makes a tables-only stream with no image an error.
        jpeg_read_header(info, TRUE);
    });
    if (!read)
        return std::unexpected(errors.error(path));
    return reader;
}

// The decompressor is released before the file it reads from is closed.
JpegReader::~JpegReader() {
    if (created_)
        jpeg_destroy_decompress(&info_);
    if (file_)
        std::fclose(file_);
}

int JpegReader::orientation() const {
    // Only APP1 segments whose payload begins with the six-byte Exif signature count, and the
    // first in file order wins, so a later EXIF segment is ignored.
    for (jpeg_saved_marker_ptr marker = info_.marker_list; marker; marker = marker->next) {
        if (marker->marker != JPEG_APP0 + 1)
            continue;
        const std::span<const std::uint8_t> payload(marker->data, marker->data_length);
        if (payload.size() >= 6 && std::memcmp(payload.data(), "Exif\0\0", 6) == 0)
            return ExifOrientation::fromApp1(payload);
    }
    return 1;
}

Result<QImage> JpegReader::start(const std::function<void(jpeg_decompress_struct&)>& configure) {
    jpeg_decompress_struct* info = &info_;
    if (!errors_.guard([info, &configure] {
            configure(*info);
            jpeg_start_decompress(info);
        }))
        return std::unexpected(errors_.error(path_));
    // output_width and output_height are known only after jpeg_start_decompress and already
    // include any scaling; a null image means the allocation failed.
    QImage image(int(info_.output_width), int(info_.output_height), QImage::Format_RGB32);
    if (image.isNull())
        return fail(ErrorCode::Io, "not enough memory for the picture", path_.string());
    return image;
}

Result<QImage> JpegReader::decodeCmyk() {
    jpeg_decompress_struct* info = &info_;
    auto started =
        start([](jpeg_decompress_struct& decompressor) { decompressor.out_color_space = JCS_CMYK; });
    if (!started)
        return started;
    QImage& image = *started;
    std::vector<JSAMPLE> row(std::size_t(info_.output_width) * 4);
    // Adobe's encoders (the usual source of CMYK JPEGs) store the inks inverted.
    const bool inverted = info_.saw_Adobe_marker;
    JSAMPROW rowPointer = row.data();
    for (int y = 0; y < image.height(); ++y) {
        if (!errors_.guard([info, &rowPointer] { jpeg_read_scanlines(info, &rowPointer, 1); }))
            return std::unexpected(errors_.error(path_));
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const JSAMPLE* ink = &row[std::size_t(x) * 4];
            const auto channel = [&](int i) {
                // The ink value is taken as stored when inverted, else as 255 minus it, and each
                // colour is c·k/255 rounded; for example, stored inverted c=200 and k=255 give
                // (200·255+127)/255 = 200.
                const int c = inverted ? ink[i] : 255 - ink[i];
                const int k = inverted ? ink[3] : 255 - ink[3];
                return (c * k + 127) / 255;
            };
            out[x] = qRgb(channel(0), channel(1), channel(2));
        }
    }
    if (!errors_.guard([info] { jpeg_finish_decompress(info); }))
        return std::unexpected(errors_.error(path_));
    return image;
}

Result<QImage> JpegReader::decodeReduced(QSize atLeast) {
    jpeg_decompress_struct* info = &info_;
    int eighths = 1;
    // eighths is the smallest n up to 8 with image·n/8 at least atLeast on both axes; for
    // 4000×3000 and atLeast 800×600, n=1 fails (4000 < 6400), n=2 passes (8000 ≥ 6400, 6000 ≥
    // 4800) and gives 1000×750. 64-bit products keep large sizes from overflowing.
    while (eighths < 8 && (std::int64_t(info_.image_width) * eighths < std::int64_t(atLeast.width()) * 8 ||
                           std::int64_t(info_.image_height) * eighths < std::int64_t(atLeast.height()) * 8))
        ++eighths;
    auto started = start([eighths](jpeg_decompress_struct& decompressor) {
        decompressor.scale_num = unsigned(eighths);
        decompressor.scale_denom = 8;
        decompressor.out_color_space = JCS_EXT_BGRX;
    });
    if (!started)
        return started;
    QImage& image = *started;
    for (int y = 0; y < image.height(); ++y) {
        // Each row is decoded straight into the image's own scanline, with no intermediate buffer.
        JSAMPROW row = image.scanLine(y);
        if (!errors_.guard([info, &row] { jpeg_read_scanlines(info, &row, 1); }))
            return std::unexpected(errors_.error(path_));
    }
    if (!errors_.guard([info] { jpeg_finish_decompress(info); }))
        return std::unexpected(errors_.error(path_));
    return image;
}

} // namespace qm
