/*
 * Stamps overlay elements onto a HEIF or AVIF photo and publishes the result through an AtomicFile
 * in the destination. When the codec can be encoded, a tiled grid is first spliced in place so
 * that only tiles under the stamp are coded again; otherwise the primary grid is decoded, bounded,
 * blended and either re-encoded with the source's metadata and about its bits a pixel, or written
 * as a JPEG when no encoder exists. Notes about data left out or changed go to options.note, and
 * only after a successful publish.
 */
#include "media/heif_stamper.h"

#include "media/heif_grid_splice.h"
#include "media/jpeg_writer.h"
#include "media/overlay_placement.h"
#include "media/photo_file.h"

#include <exiv2/exif.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>

namespace qm {

namespace fs = std::filesystem;

namespace {

constexpr int app1Marker = 0xE1;
// A JPEG segment's 16-bit length counts its own two bytes, leaving 65535 − 2 bytes of payload.
constexpr std::size_t maxSegmentPayload = 65533;
constexpr std::string_view exifHeader{"Exif\0\0", 6};
constexpr std::string_view xmpHeader{"http://ns.adobe.com/xap/1.0/\0", 29};

const char* formatName(HeifCodec codec) {
    return codec == HeifCodec::Av1 ? "avif" : "heic";
}

void tell(const PhotoStampOptions& options, const std::string& note) {
    if (options.note)
        options.note(note);
}

JpegSegment app1(std::string_view header, std::span<const std::uint8_t> data) {
    JpegSegment segment{app1Marker, std::vector<std::uint8_t>(header.begin(), header.end())};
    segment.payload.insert(segment.payload.end(), data.begin(), data.end());
    return segment;
}

// The HEIF's EXIF as a JPEG's, with `orientation` as its orientation tag (the JPEG has no other place for
// the transforms) and without its thumbnail when it does not fit a segment otherwise.
std::vector<std::uint8_t> jpegExif(std::span<const std::uint8_t> tiff, int orientation) {
    try {
        Exiv2::ExifData exif;
        const Exiv2::ByteOrder order = Exiv2::ExifParser::decode(exif, tiff.data(), tiff.size());
        // The decoded grid is unrotated, so the orientation tag is the JPEG's only way to keep the
        // HEIF's turns.
        exif["Exif.Image.Orientation"] = std::uint16_t(orientation);
        Exiv2::Blob blob;
        // The source's byte order is kept; when the parse yields none, little-endian is used.
        Exiv2::ExifParser::encode(blob, order == Exiv2::invalidByteOrder ? Exiv2::littleEndian : order, exif);
        // A thumbnail is dropped only when the full block would not fit one APP1 segment with its
        // header; if it still does not fit, the JPEG gets no EXIF.
        if (blob.size() + exifHeader.size() > maxSegmentPayload) {
            Exiv2::ExifThumb(exif).erase();
            blob.clear();
            Exiv2::ExifParser::encode(blob, order == Exiv2::invalidByteOrder ? Exiv2::littleEndian : order,
                                      exif);
        }
        if (blob.size() + exifHeader.size() > maxSegmentPayload)
            return {};
        return std::vector<std::uint8_t>(blob.begin(), blob.end());
    } catch (const std::exception&) {
        return {};
    }
}

// Writes until every byte is out, continuing after partial writes and writes interrupted by a
// signal.
Result<void> writeAll(int fd, std::span<const std::uint8_t> bytes, const fs::path& path) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail(ErrorCode::Io, std::string("cannot write the file: ") + std::strerror(errno),
                        path.string());
        done += std::size_t(n);
    }
    return {};
}

Result<fs::path> writeFallbackJpeg(const HeifReader& reader, const QImage& image,
                                   const PhotoDestination& destination, const PhotoStampOptions& options) {
    std::vector<JpegSegment> segments;
    const std::vector<std::uint8_t> tiff = reader.exif();
    // With no EXIF and orientation 1 there is nothing to record; an orientation other than 1 makes
    // an EXIF block even without a source one.
    const std::vector<std::uint8_t> exif = tiff.empty() && reader.orientation() == 1
                                               ? std::vector<std::uint8_t>()
                                               : jpegExif(tiff, reader.orientation());
    if (!exif.empty())
        segments.push_back(app1(exifHeader, exif));
    // An XMP packet too large for one segment is dropped rather than split.
    if (const std::vector<std::uint8_t> xmp = reader.xmp();
        !xmp.empty() && xmp.size() + xmpHeader.size() <= maxSegmentPayload)
        segments.push_back(app1(xmpHeader, xmp));
    const std::vector<std::uint8_t> icc = reader.iccProfile();

    auto file = AtomicFile::create(destination.directory);
    if (!file)
        return std::unexpected(file.error());
    // The duplicate descriptor is what fclose closes, so the AtomicFile keeps its own descriptor
    // open for publishing.
    const int fd = ::dup(file->descriptor());
    std::FILE* stream = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
    if (!stream) {
        if (fd >= 0)
            ::close(fd);
        return fail(ErrorCode::Io, std::string("cannot write the file: ") + std::strerror(errno),
                    file->temporaryPath().string());
    }
    auto written =
        writeJpeg(image, options.fallbackJpegQuality, segments, icc, stream, file->temporaryPath());
    // A close error is reported only when writing succeeded, so an earlier error from writeJpeg is
    // the one returned.
    if (std::fclose(stream) != 0 && written)
        return fail(ErrorCode::Io, std::string("cannot write the file: ") + std::strerror(errno),
                    file->temporaryPath().string());
    if (!written)
        return std::unexpected(written.error());
    return file->publish(destination.name, ".jpg");
}

// Fills in the input path only when the error names no path of its own.
Error withPath(Error error, const fs::path& input) {
    if (error.path.empty())
        error.path = input.string();
    return error;
}

// The whole file, read into memory (a file that changes meanwhile is an error of that file, never a signal).
Result<std::vector<std::uint8_t>> wholeFile(const fs::path& path) {
    const auto file = PhotoFile::open(path);
    if (!file)
        return std::unexpected(file.error());
    auto bytes = file->readAt(0, std::size_t(file->size()));
    if (!bytes)
        return std::unexpected(withPath(bytes.error(), path));
    // The size is taken when the file is opened, so a shorter read means the file shrank
    // meanwhile; it is reported as truncated.
    if (bytes->size() != file->size())
        return fail(ErrorCode::Corrupt, "the picture is truncated: the file got shorter while it was read",
                    path.string());
    return bytes;
}

Result<fs::path> publishBytes(std::span<const std::uint8_t> bytes, const PhotoDestination& destination,
                              HeifCodec codec) {
    auto file = AtomicFile::create(destination.directory);
    if (!file)
        return std::unexpected(file.error());
    if (auto written = writeAll(file->descriptor(), bytes, file->temporaryPath()); !written)
        return std::unexpected(written.error());
    return file->publish(destination.name, std::string(".") + formatName(codec));
}

} // namespace

bool isHeifFile(const fs::path& input) {
    const int fd = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // 64 bytes is enough for isHeif, which needs at least 12; a shorter file is judged on what was
    // read.
    std::uint8_t head[64] = {};
    const ssize_t got = ::read(fd, head, sizeof head);
    ::close(fd);
    return got > 0 && HeifReader::isHeif(std::span<const std::uint8_t>(head, std::size_t(got)));
}

// Probing opens the reader only, so it reads boxes and applies the pixel cap without decoding.
Result<PhotoInfo> probeHeif(const fs::path& input, const PhotoStampOptions& options) {
    auto reader = HeifReader::open(input, options.maxPixels);
    if (!reader)
        return std::unexpected(reader.error());
    const HeifReader& heif = **reader;
    return PhotoInfo{heif.displaySize(), heif.storedSize(), heif.orientation(),
                     QString::fromLatin1(formatName(heif.codec()))};
}

Result<fs::path> stampHeif(const fs::path& input, const std::vector<OverlayElement>& elements,
                           const PhotoDestination& destination, const PhotoStampOptions& options,
                           const HeifEncoderCheck& canEncode) {
    auto reader = HeifReader::open(input, options.maxPixels);
    if (!reader)
        return std::unexpected(reader.error());
    const HeifReader& heif = **reader;
    std::error_code sizeError;
    // The file size feeds both the decode bound and the target bits a pixel, so failing to get it
    // stops the stamp.
    const std::uint64_t fileSize = fs::file_size(input, sizeError);
    if (sizeError)
        return fail(ErrorCode::Io, "cannot read the photo: " + sizeError.message(), input.string());

    // A grid of tiles is stamped in place: only the tiles under the stamp are coded again.
    if (canEncode(heif.codec())) {
        auto bytes = wholeFile(input);
        if (!bytes)
            return std::unexpected(bytes.error());
        // An empty optional means the file was not spliced in place, and the whole-picture path
        // below takes over.
        auto spliced = spliceHeifGrid(*bytes, heif, elements);
        if (!spliced)
            return std::unexpected(withPath(spliced.error(), input));
        if (*spliced) {
            // A stamp that re-encoded no tile landed nowhere on the picture, which is reported as
            // too small for the stamp.
            if (!elements.empty() && (*spliced)->reencoded == 0)
                return std::unexpected(tooSmallForTheStamp(input.string()));
            auto published = publishBytes((*spliced)->file, destination, heif.codec());
            if (published && (*spliced)->thumbnailsKept > 0)
                tell(options,
                     input.filename().string() +
                         ": its thumbnail was kept without the stamp (a kind this program cannot code "
                         "again)");
            return published;
        }
    }

    // Never 0, since open refuses a stored size with a zero side; this also keeps the division for
    // quality well defined.
    const std::int64_t pixels = std::int64_t(heif.storedSize().width()) * heif.storedSize().height();
    if (auto bounded = checkDecodeBound(pixels, fileSize); !bounded)
        return std::unexpected(withPath(bounded.error(), input));
    auto image = heif.decode();
    if (!image)
        return std::unexpected(image.error());
    // The decoded grid is the stored one, so the orientation lets placement put the stamp where it
    // shows upright.
    auto placed = placeOverlays(elements, image->size(), heif.orientation());
    if (!placed)
        return std::unexpected(placed.error());
    if (!elements.empty() && placed->empty())
        return std::unexpected(tooSmallForTheStamp(input.string()));
    blendOverlays(*image, *placed);

    // Checked again because the splice path may have declined a file even when an encoder exists.
    if (!canEncode(heif.codec())) {
        tell(options, std::string(heif.codec() == HeifCodec::Av1 ? "AVIF" : "HEIC") +
                          " photos are saved as JPEG (quality " +
                          std::to_string(options.fallbackJpegQuality) + "): this system's libheif has no " +
                          (heif.codec() == HeifCodec::Av1 ? "AV1" : "HEVC") + " encoder");
        return writeFallbackJpeg(heif, *image, destination, options);
    }

    HeifEncoding encoding;
    encoding.codec = heif.codec();
    encoding.bitDepth = HeifWriter::writableDepth(heif.codec(), heif.bitDepth());
    // The transforms are written back as the output's orientation, since the stamped grid is still
    // unrotated.
    encoding.orientation = heif.orientation();
    encoding.exif = heif.exif();
    encoding.xmp = heif.xmp();
    encoding.iccProfile = heif.iccProfile();
    encoding.nclx = heif.nclx();
    encoding.thumbnailSide = heif.thumbnailSide();
    // One encode, at the quality that spends about the source's bits a pixel.
    encoding.quality = HeifWriter::qualityFor(heif.codec(), 8.0 * double(fileSize) / double(pixels));
    auto bytes = HeifWriter::encode(*image, encoding);
    if (!bytes)
        return std::unexpected(Error{bytes.error().code, bytes.error().message, input.string()});
    auto published = publishBytes(*bytes, destination, heif.codec());
    if (!published)
        return published;
    // These notes come only after publishing, so a failed write never reports data left out of a
    // file that was not made.
    if (const int depth = heif.depthImages(); depth > 0)
        tell(options, input.filename().string() + ": its depth image" + (depth > 1 ? "s were" : " was") +
                          " left out (libheif cannot write depth images)");
    // writableDepth may lower the depth for the codec, and the note is given only when it did.
    if (encoding.bitDepth != heif.bitDepth())
        tell(options, std::to_string(heif.bitDepth()) + "-bit AVIF photos are written with " +
                          std::to_string(encoding.bitDepth) +
                          " bits: this system's AV1 encoder cannot write " + std::to_string(heif.bitDepth()) +
                          "-bit pictures");
    for (const std::string& type : heif.auxiliaryTypes())
        tell(options, input.filename().string() + ": its auxiliary image " +
                          (type.empty() ? "" : "(" + type + ") ") + "was left out (libheif cannot write it)");
    return published;
}

} // namespace qm
