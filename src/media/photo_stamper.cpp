/*
 * Stamps overlay elements onto a photo and writes the result to a new file, choosing a path by
 * content rather than by name. A file that starts like a JPEG goes through libjpeg: its
 * coefficients or entropy data are kept where the stampers allow, and a CMYK file is decoded in
 * full and re-encoded as RGB. HEIF goes to its own stamper, and anything else is decoded by Qt,
 * blended, and written as PNG when it came as PNG or as JPEG otherwise. Output goes to an
 * AtomicFile's temporary file and is published under the destination name only once all data,
 * trailer included, is written. probePhoto follows the same routing but reads only headers, and
 * stampPhotoAsync runs stampPhoto on a thread pool and delivers the result on the main queue.
 */
#include "media/photo_stamper.h"

#include "media/exif_orientation.h"
#include "media/exif_thumbnail.h"
#include "media/heif_stamper.h"
#include "media/jpeg_coefficient_stamper.h"
#include "media/jpeg_entropy_stamper.h"
#include "media/jpeg_progressive_stamper.h"
#include "media/jpeg_reader.h"
#include "media/jpeg_trailer.h"
#include "media/jpeg_writer.h"
#include "media/overlay_placement.h"
#include "media/photo_metadata.h"
#include "media/png_chunks.h"
#include "platform/main_queue.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QThreadPool>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace qm {

namespace fs = std::filesystem;

namespace {

// ENOENT and ENOTDIR become NotFound, EACCES and EPERM become PermissionDenied, and any other
// errno becomes Io; the message carries the system's text for the error.
Error openError(int error, const fs::path& path) {
    const ErrorCode code = error == ENOENT || error == ENOTDIR ? ErrorCode::NotFound
                           : error == EACCES || error == EPERM ? ErrorCode::PermissionDenied
                                                               : ErrorCode::Io;
    return {code, std::string("cannot open the photo: ") + std::strerror(error), path.string()};
}

// Opens the input once to tell missing, unreadable, empty and JPEG files apart before any decoder runs.
Result<bool> sniffJpeg(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::unexpected(openError(errno, path));
    struct stat info {};
    const bool statted = ::fstat(fd, &info) == 0;
    unsigned char head[3] = {};
    // Only a regular file is read; for a directory or device, got is -1, which the check below
    // reports as Unsupported rather than as a read error.
    const ssize_t got = statted && S_ISREG(info.st_mode) ? ::read(fd, head, sizeof head) : -1;
    // errno is saved before close, which could overwrite it.
    const int error = errno;
    ::close(fd);
    // A failed fstat or read gives Io with the saved errno text; a successful fstat of a file that
    // isn't regular gives Unsupported.
    if (!statted || got < 0)
        return statted && !S_ISREG(info.st_mode)
                   ? fail(ErrorCode::Unsupported, "not a photo file", path.string())
                   : std::unexpected(Error{ErrorCode::Io,
                                           std::string("cannot read the photo: ") + std::strerror(error),
                                           path.string()});
    if (got == 0)
        return fail(ErrorCode::Corrupt, "the file is empty", path.string());
    // The JPEG start-of-image marker followed by the 0xFF of the next marker; a file of one or two
    // bytes reads fewer than 3 and goes to the other decoders.
    return got == 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF;
}

Result<void> checkPixelCap(QSize size, const PhotoStampOptions& options, const fs::path& path) {
    // The product is taken in 64 bits: 50000 × 50000 = 2500000000 would overflow an int.
    const std::int64_t pixels = std::int64_t(size.width()) * size.height();
    if (pixels > options.maxPixels)
        return fail(ErrorCode::TooLarge,
                    "the photo has " + std::to_string(size.width()) + " × " + std::to_string(size.height()) +
                        " pixels, more than the limit of " + std::to_string(options.maxPixels),
                    path.string());
    return {};
}

// Maps Qt's transformation to the EXIF orientation value that produces it; the flags are cast to
// int so that each combination can be a case, and no transformation, or any combination not
// listed, gives 1.
int exifOrientation(QImageIOHandler::Transformations transform) {
    switch (int(transform)) {
    case QImageIOHandler::TransformationMirror:
        return 2;
    case QImageIOHandler::TransformationRotate180:
        return 3;
    case QImageIOHandler::TransformationFlip:
        return 4;
    case QImageIOHandler::TransformationFlipAndRotate90:
        return 5;
    case QImageIOHandler::TransformationRotate90:
        return 6;
    case QImageIOHandler::TransformationMirrorAndRotate90:
        return 7;
    case QImageIOHandler::TransformationRotate270:
        return 8;
    default:
        return 1;
    }
}

// Formats with more than 8 bits in a channel, which are blended in a 16-bit format so that their
// depth is not cut to 8 bits.
bool hasWideChannels(QImage::Format format) {
    switch (format) {
    case QImage::Format_Grayscale16:
    case QImage::Format_RGBX64:
    case QImage::Format_RGBA64:
    case QImage::Format_RGBA64_Premultiplied:
    case QImage::Format_BGR30:
    case QImage::Format_A2BGR30_Premultiplied:
    case QImage::Format_RGB30:
    case QImage::Format_A2RGB30_Premultiplied:
    case QImage::Format_RGBX16FPx4:
    case QImage::Format_RGBA16FPx4:
    case QImage::Format_RGBA16FPx4_Premultiplied:
    case QImage::Format_RGBX32FPx4:
    case QImage::Format_RGBA32FPx4:
    case QImage::Format_RGBA32FPx4_Premultiplied:
        return true;
    default:
        return false;
    }
}

// The blending formats: 8 or 16 bits a channel, straight alpha when there is any.
void prepareForBlending(QImage& image) {
    const bool alpha = image.hasAlphaChannel();
    // For example, Grayscale16 without alpha becomes RGBX64, and an 8-bit indexed image with
    // transparency becomes ARGB32.
    if (hasWideChannels(image.format()))
        image.convertTo(alpha ? QImage::Format_RGBA64 : QImage::Format_RGBX64);
    else
        image.convertTo(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
}

// A writable stdio stream on the temporary file; closing it flushes the data the encoder buffered.
struct StreamCloser {
    void operator()(std::FILE* stream) const { std::fclose(stream); }
};
using Stream = std::unique_ptr<std::FILE, StreamCloser>;

Result<Stream> openStream(const AtomicFile& file) {
    // The stream gets a duplicate of the descriptor, so fclose closes only the copy and the
    // AtomicFile's own descriptor stays open for the trailer append and publish that follow.
    const int fd = ::dup(file.descriptor());
    std::FILE* stream = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
    if (!stream) {
        // When fdopen fails, the duplicate is still ours to close.
        if (fd >= 0)
            ::close(fd);
        return fail(ErrorCode::Io, std::string("cannot write the file: ") + std::strerror(errno),
                    file.temporaryPath().string());
    }
    return Stream(stream);
}

Result<void> closeStream(Stream stream, const AtomicFile& file) {
    // release hands the stream to fclose so the unique_ptr does not close it again; fclose
    // flushes, so a write error held in the buffer surfaces here.
    if (std::fclose(stream.release()) != 0)
        return fail(ErrorCode::Io, std::string("cannot write the file: ") + std::strerror(errno),
                    file.temporaryPath().string());
    return {};
}

// The source's APPn and COM segments to write, in order, copied out of the decompressor (whose image pool
// frees them once the data is read). A CMYK JPEG's RGB re-encoding (`cmyk`) leaves out its JFIF and Adobe
// segments (the encoder writes its own header) and its ICC profile, which describes inks the new file no
// longer has.
std::vector<JpegSegment> carriedSegments(const jpeg_decompress_struct& info, bool cmyk) {
    std::vector<JpegSegment> segments;
    // libjpeg's saved markers are walked in file order, so the written segments keep the source's
    // order.
    for (jpeg_saved_marker_ptr marker = info.marker_list; marker; marker = marker->next) {
        const bool icc = marker->marker == JPEG_APP0 + 2 && marker->data_length >= 12 &&
                         std::memcmp(marker->data, "ICC_PROFILE\0", 12) == 0;
        // JPEG_APP0 is the JFIF segment and JPEG_APP0 + 14 the Adobe one; an ICC profile is
        // recognised by its 12-byte ICC_PROFILE tag in an APP2.
        if (cmyk && (marker->marker == JPEG_APP0 || marker->marker == JPEG_APP0 + 14 || icc))
            continue;
        segments.push_back(
            {marker->marker, std::vector<std::uint8_t>(marker->data, marker->data + marker->data_length)});
    }
    return segments;
}

bool isExif(const JpegSegment& segment) {
    // An XMP APP1 has a different header, so only EXIF matches.
    return segment.marker == JPEG_APP0 + 1 && segment.payload.size() >= 6 &&
           std::memcmp(segment.payload.data(), "Exif\0\0", 6) == 0;
}

// `segments` with the first EXIF segment's thumbnail made again by `thumbnail`.
std::vector<JpegSegment> withFreshThumbnail(std::vector<JpegSegment> segments,
                                            const ExifThumbnail::Render& thumbnail) {
    const auto exif =
        std::find_if(segments.begin(), segments.end(), [](const JpegSegment& s) { return isExif(s); });
    // With no EXIF segment, the segments come back unchanged; only the first EXIF segment is
    // changed.
    if (exif != segments.end())
        exif->payload = ExifThumbnail::refresh(exif->payload, thumbnail);
    return segments;
}

// The stamped photo at `size` (stored pixels), for its EXIF thumbnail: `reduced` (the source decoded at a
// reduced scale, at least `size`) resampled, with the elements drawn at that scale.
QImage stampedThumbnail(const QImage& reduced, const std::vector<OverlayElement>& elements, QSize stored,
                        int orientation, QSize size) {
    if (reduced.isNull())
        return {};
    // Stretched to exactly the thumbnail size, ignoring aspect ratio.
    QImage image = reduced.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                       .convertToFormat(QImage::Format_RGB32);
    const QSize shown = ExifOrientation::displayedSize(stored, orientation);
    const QSize small = ExifOrientation::displayedSize(size, orientation);
    // Frames are in displayed coordinates, so the scale factors come from the displayed sizes:
    // shown 4000 × 3000 and small 160 × 120 give sx = sy = 0.04, so a frame at x = 2000 lands at x
    // = 80.
    const double sx = double(small.width()) / shown.width(), sy = double(small.height()) / shown.height();
    std::vector<OverlayElement> scaled;
    for (const OverlayElement& element : elements) {
        const QRectF& f = element.frame;
        scaled.push_back(
            {element.image, QRectF(f.x() * sx, f.y() * sy, f.width() * sx, f.height() * sy), element.render});
    }
    // A failed placement yields a null image, so no thumbnail is drawn rather than an unstamped
    // one.
    auto placed = placeOverlays(scaled, size, orientation);
    if (!placed)
        return {};
    blendOverlays(image, *placed);
    return image;
}

// The source decoded at the smallest scale that is at least `size`; null when it cannot be.
QImage decodedReduced(const fs::path& input, QSize size) {
    // Opens the file again with a reader of its own.
    auto reader = JpegReader::open(input, false);
    if (!reader)
        return {};
    auto reduced = (*reader)->decodeReduced(size);
    return reduced ? *reduced : QImage();
}

Result<fs::path> stampJpeg(const fs::path& input, const std::vector<OverlayElement>& elements,
                           const PhotoDestination& destination, const PhotoStampOptions& options) {
    auto reader = JpegReader::open(input, true);
    if (!reader)
        return std::unexpected(reader.error());
    jpeg_decompress_struct& info = (*reader)->info();
    const QSize stored(int(info.image_width), int(info.image_height));
    // The pixel cap is checked from the header, before any pixel data is decoded.
    if (auto capped = checkPixelCap(stored, options, input); !capped)
        return std::unexpected(capped.error());
    const bool coefficients = JpegCoefficientStamper::canStamp(info);
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    // A JPEG is stamped only when its coefficients can be stamped or it is CMYK or YCCK, which is
    // decoded and re-encoded in full.
    if (!coefficients && !cmyk)
        return fail(ErrorCode::Unsupported, "a kind of JPEG this program cannot read", input.string());
    const int orientation = (*reader)->orientation();
    // The CMYK re-encoding leaves out the JFIF, Adobe and ICC segments, so the flag is set exactly
    // when the coefficient path is not taken.
    const std::vector<JpegSegment> carried = carriedSegments(info, !coefficients);
    // The EXIF thumbnail shows the stamp: drawn on the source decoded at a reduced scale.
    const auto segmentsFrom = [&](const std::function<QImage(QSize)>& reduced) {
        return withFreshThumbnail(carried, [&](QSize size) {
            return stampedThumbnail(reduced(size), elements, stored, orientation, size);
        });
    };
    const auto decoded = [&](QSize size) { return decodedReduced(input, size); };
    const auto exif =
        std::find_if(carried.begin(), carried.end(), [](const JpegSegment& s) { return isExif(s); });
    // The thumbnail size is that of the thumbnail already in the source's EXIF; none when there is
    // no EXIF or no thumbnail. For a 4000 × 3000 source, the eighth-size picture is 500 × 375,
    // which covers a 160 × 120 thumbnail.
    const std::optional<QSize> thumbnail =
        exif != carried.end() ? ExifThumbnail::thumbnailSize(exif->payload) : std::nullopt;
    // The entropy path reads every block's DC coefficient anyway: an eighth-size picture large enough for
    // the thumbnail comes from those, not from a decode of its own.
    const bool eighthWillDo = thumbnail && (int(info.image_width) + 7) / 8 >= thumbnail->width() &&
                              (int(info.image_height) + 7) / 8 >= thumbnail->height();
    // Overlays are painted once the picture's data has been read: a damaged file costs no stamp.
    // Painted once, though a baseline file the entropy path declines asks again from the coefficient path.
    std::optional<Result<std::vector<PlacedOverlay>>> placement;
    // Placement is computed on the first call and cached, so a second path gets the same result,
    // error included.
    auto place = [&]() -> Result<std::vector<PlacedOverlay>> {
        if (!placement) {
            placement = placeOverlays(elements, stored, orientation);
            // Elements that all fail to place count as a stamp too small for the photo, not as a
            // stamp with nothing in it.
            if (*placement && !elements.empty() && (*placement)->empty())
                placement = std::unexpected(tooSmallForTheStamp(input.string()));
        }
        return *placement;
    };

    // The temporary file is created in the destination directory and becomes visible under its
    // final name only at publish.
    auto file = AtomicFile::create(destination.directory);
    if (!file)
        return std::unexpected(file.error());
    auto stream = openStream(*file);
    if (!stream)
        return std::unexpected(stream.error());
    // Where the source's primary image ends, when the entropy path found it: the trailer after it is then
    // found without a search of its own.
    std::optional<std::uint64_t> imageEnd;
    // The number of restart intervals the entropy path found damaged and kept as they were,
    // reported through the note after publishing.
    int damagedIntervals = 0;
    if (coefficients) {
        JpegEntropyStamper::Carried carried;
        // The entropy stampers hand over an accessor for the eighth-size picture; it is used only
        // when it covers the thumbnail and is not null, otherwise the source is decoded again at a
        // reduced scale.
        const auto segments = [&](const JpegEntropyStamper::Eighth& eighth) {
            return segmentsFrom([&](QSize size) {
                const QImage picture = eighthWillDo ? eighth() : QImage();
                return picture.isNull() ? decoded(size) : picture;
            });
        };
        // Progressive files go to their own stamper; others go to the baseline entropy stamper,
        // which also gets eighthWillDo.
        auto entropy = JpegProgressiveStamper::canStamp(info)
                           ? JpegProgressiveStamper::stamp(**reader, place, segments, stream->get(),
                                                           file->temporaryPath(), &carried)
                           : JpegEntropyStamper::stamp(**reader, place, segments, eighthWillDo, stream->get(),
                                                       file->temporaryPath(), &carried);
        if (!entropy)
            return std::unexpected(entropy.error());
        // True means the entropy path wrote the file; false means it declined, and the coefficient
        // stamper writes it instead, with no image end, so JpegTrailer finds the trailer on its
        // own.
        if (*entropy) {
            imageEnd = carried.imageEnd;
            damagedIntervals = carried.damagedIntervals;
        } else if (auto done = JpegCoefficientStamper::stamp(**reader, place, segmentsFrom(decoded),
                                                             stream->get(), file->temporaryPath());
                   !done)
            return std::unexpected(done.error());
    } else {
        // The CMYK file is decoded to pixels, since its coefficients cannot be stamped.
        auto image = (*reader)->decodeCmyk();
        if (!image)
            return std::unexpected(image.error());
        auto placed = place();
        if (!placed)
            return std::unexpected(placed.error());
        blendOverlays(*image, *placed);
        // Written with no ICC profile, since the source's profile describes inks.
        if (auto done = writeJpeg(*image, options.fallbackJpegQuality, segmentsFrom(decoded), {},
                                  stream->get(), file->temporaryPath());
            !done)
            return std::unexpected(done.error());
    }
    // The stream is closed, and so flushed, before the trailer is appended, so every byte of the
    // image precedes the trailer.
    if (auto closed = closeStream(std::move(*stream), *file); !closed)
        return std::unexpected(closed.error());
    // The trailer read from the source is appended through the AtomicFile's descriptor, which
    // stays open because the stream used a duplicate.
    const auto trailer = JpegTrailer::read(input, imageEnd);
    if (!trailer)
        return std::unexpected(trailer.error());
    if (auto appended = trailer->appendTo(file->descriptor(), file->temporaryPath()); !appended)
        return std::unexpected(appended.error());
    auto published = file->publish(destination.name, ".jpg");
    // The note goes out only for a published file: one damaged interval reads as a restart
    // interval, and 3 read as 3 restart intervals.
    if (published && damagedIntervals > 0 && options.note)
        options.note(input.filename().string() + ": the photo was already damaged (" +
                     (damagedIntervals == 1 ? std::string("a restart interval")
                                            : std::to_string(damagedIntervals) + " restart intervals") +
                     " away from the stamp cannot be read whole); the damaged data was kept as it was");
    return published;
}

// A QImageReader that decides by content, with the probe's checks done.
struct QtSource {
    std::unique_ptr<QImageReader> reader;
    PhotoInfo info;
    /// A PNG's `eXIf` chunk, carried into the stamped PNG.
    std::vector<std::uint8_t> pngExif;
};

Result<QtSource> openWithQt(const fs::path& input, const PhotoStampOptions& options) {
    // The reader is held by pointer so that QtSource can be moved and returned while keeping the
    // open reader.
    QtSource source{std::make_unique<QImageReader>(QString::fromStdString(input.string())), {}, {}};
    QImageReader& reader = *source.reader;
    // Qt chooses the decoder from the file's bytes, not its extension.
    reader.setDecideFormatFromContent(true);
    const QByteArray format = reader.format().toLower();
    // An empty format means Qt recognised nothing; SVG is rejected as a vector format.
    if (format.isEmpty() || format == "svg" || format == "svgz")
        return fail(ErrorCode::Unsupported, "not a picture format this program reads", input.string());
    // Qt does not keep a PNG's eXIf chunk, so the chunks are read separately and kept for the
    // stamped PNG.
    if (format == "png") {
        auto chunks = readPngChunks(input);
        if (!chunks)
            return std::unexpected(chunks.error());
        source.pngExif = std::move(chunks->exif);
    }
    // The size comes from the header alone; an invalid size means the header could not be read.
    const QSize size = reader.size();
    if (!size.isValid())
        return fail(ErrorCode::Corrupt,
                    "cannot read the picture's header: " + reader.errorString().toStdString(),
                    input.string());
    if (auto capped = checkPixelCap(size, options, input); !capped)
        return std::unexpected(capped.error());
    int orientation = exifOrientation(reader.transformation());
    // Qt's PNG reader does not read the eXIf chunk's orientation; it counts as a JPEG's EXIF would.
    if (orientation == 1 && !source.pngExif.empty())
        orientation = ExifOrientation::fromTiff(source.pngExif);
    // PhotoInfo holds the displayed size, the stored size, the orientation and the format name.
    source.info = {ExifOrientation::displayedSize(size, orientation), size, orientation,
                   QString::fromLatin1(format)};
    return source;
}

Error qtReadError(const QImageReader& reader, const fs::path& input) {
    const std::string detail = reader.errorString().toStdString();
    // A device error becomes Io and an unsupported format Unsupported; every other reader error
    // counts as a damaged picture.
    switch (reader.error()) {
    case QImageReader::DeviceError:
        return {ErrorCode::Io, "cannot read the photo: " + detail, input.string()};
    case QImageReader::UnsupportedFormatError:
        return {ErrorCode::Unsupported, "not a picture format this program reads", input.string()};
    default:
        return {ErrorCode::Corrupt, "the picture is damaged: " + detail, input.string()};
    }
}

// Writes `image` as a PNG carrying the source's `exif` chunk (none when empty).
Result<void> writePng(const QImage& image, std::span<const std::uint8_t> exif, const AtomicFile& file) {
    QFile out;
    // DontCloseHandle leaves the descriptor open and owned by the AtomicFile, which still has to
    // publish it.
    if (!out.open(file.descriptor(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
        return fail(ErrorCode::Io, "cannot write the file: " + out.errorString().toStdString(),
                    file.temporaryPath().string());
    if (exif.empty()) {
        QImageWriter writer(&out, "png");
        if (!writer.write(image) || !out.flush())
            return fail(ErrorCode::Io, "cannot write the file: " + writer.errorString().toStdString(),
                        file.temporaryPath().string());
        return {};
    }
    // Qt writes no chunk it does not know, so the encoded file gets the eXIf chunk before it is written.
    QBuffer encoded;
    encoded.open(QIODevice::WriteOnly);
    QImageWriter writer(&encoded, "png");
    if (!writer.write(image))
        return fail(ErrorCode::Io, "cannot write the file: " + writer.errorString().toStdString(),
                    file.temporaryPath().string());
    const QByteArray& bytes = encoded.data();
    const std::vector<std::uint8_t> png = withExifChunk(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())), exif);
    // A short write counts as a failure just like a failed flush.
    if (out.write(reinterpret_cast<const char*>(png.data()), qint64(png.size())) != qint64(png.size()) ||
        !out.flush())
        return fail(ErrorCode::Io, "cannot write the file: " + out.errorString().toStdString(),
                    file.temporaryPath().string());
    return {};
}

Result<fs::path> stampWithQt(const fs::path& input, const std::vector<OverlayElement>& elements,
                             const PhotoDestination& destination, const PhotoStampOptions& options) {
    auto source = openWithQt(input, options);
    if (!source)
        return std::unexpected(source.error());
    QImageReader& reader = *source->reader;
    // With automatic transformation off, the decoded pixels keep their stored layout, matching the
    // stored size that was checked and the orientation the overlays are placed with.
    reader.setAutoTransform(false);
    // Qt's own allocation guard, set to what the pixel cap allows at 8 bytes a pixel (16-bit RGBA).
    reader.setAllocationLimit(
        int(std::min<std::int64_t>(INT_MAX, options.maxPixels * 8 / (1024 * 1024) + 1)));
    // With maxPixels at 100000000, the limit set above is 800000000 / 1048576 = 762, plus 1,
    // giving 763 megabytes; a read over it fails and gives a null image.
    QImage image = reader.read();
    if (image.isNull())
        return std::unexpected(qtReadError(reader, input));
    prepareForBlending(image);
    const int orientation = source->info.orientation;
    auto placed = placeOverlays(elements, image.size(), orientation);
    if (!placed)
        return std::unexpected(placed.error());
    // A stamp with elements but no placement is refused, so no output appears that lacks its
    // stamp.
    if (!elements.empty() && placed->empty())
        return std::unexpected(tooSmallForTheStamp(input.string()));
    blendOverlays(image, *placed);

    auto file = AtomicFile::create(destination.directory);
    if (!file)
        return std::unexpected(file.error());
    // A PNG source stays PNG; every other format Qt reads is written as JPEG.
    if (source->info.format == QLatin1String("png")) {
        if (auto written = writePng(image, source->pngExif, *file); !written)
            return std::unexpected(written.error());
        return file->publish(destination.name, ".png");
    }
    auto stream = openStream(*file);
    if (!stream)
        return std::unexpected(stream.error());
    // The decoded image's ICC profile is written with the JPEG; the span refers to icc's bytes,
    // which stay alive until writeJpeg returns.
    const QByteArray icc = image.colorSpace().iccProfile();
    const std::span<const std::uint8_t> profile(reinterpret_cast<const std::uint8_t*>(icc.constData()),
                                                std::size_t(icc.size()));
    // The EXIF and XMP come from Exiv2, with the orientation set to the one the stored pixels
    // need.
    if (auto written =
            writeJpeg(image, options.fallbackJpegQuality, PhotoMetadata::jpegSegments(input, orientation),
                      profile, stream->get(), file->temporaryPath());
        !written)
        return std::unexpected(written.error());
    if (auto closed = closeStream(std::move(*stream), *file); !closed)
        return std::unexpected(closed.error());
    return file->publish(destination.name, ".jpg");
}

} // namespace

// Follows the same routing as stampPhoto and applies the same pixel cap, but reads only headers:
// no pixels are decoded and no overlays placed.
Result<PhotoInfo> probePhoto(const fs::path& input, const PhotoStampOptions& options) {
    auto jpeg = sniffJpeg(input);
    if (!jpeg)
        return std::unexpected(jpeg.error());
    if (*jpeg) {
        auto reader = JpegReader::open(input, false);
        if (!reader)
            return std::unexpected(reader.error());
        const jpeg_decompress_struct& info = (*reader)->info();
        const QSize stored(int(info.image_width), int(info.image_height));
        if (auto capped = checkPixelCap(stored, options, input); !capped)
            return std::unexpected(capped.error());
        const int orientation = (*reader)->orientation();
        return PhotoInfo{ExifOrientation::displayedSize(stored, orientation), stored, orientation, "jpeg"};
    }
    if (isHeifFile(input))
        return probeHeif(input, options);
    auto source = openWithQt(input, options);
    if (!source)
        return std::unexpected(source.error());
    return source->info;
}

Result<fs::path> stampPhoto(const fs::path& input, const std::vector<OverlayElement>& elements,
                            const PhotoDestination& destination, const PhotoStampOptions& options) {
    auto jpeg = sniffJpeg(input);
    if (!jpeg)
        return std::unexpected(jpeg.error());
    // The content sniff decides: a file named .jpg that isn't a JPEG goes to the HEIF or Qt path.
    if (*jpeg)
        return stampJpeg(input, elements, destination, options);
    return isHeifFile(input) ? stampHeif(input, elements, destination, options)
                             : stampWithQt(input, elements, destination, options);
}

void stampPhotoAsync(fs::path input, std::vector<OverlayElement> elements, PhotoDestination destination,
                     PhotoStampOptions options, PhotoStampCompletion completion, QThreadPool* pool) {
    // A null pool means Qt's global pool.
    QThreadPool* target = pool ? pool : QThreadPool::globalInstance();
    // Inputs are moved into the task so it owns them on the worker thread; options are copied.
    target->start([input = std::move(input), elements = std::move(elements),
                   destination = std::move(destination), options, completion = std::move(completion)] {
        auto result = stampPhoto(input, elements, destination, options);
        // The completion runs on the main queue, never on the worker thread; the posted task holds
        // its own copy of the completion and the result.
        MainQueue::shared().post([completion, result = std::move(result)] { completion(result); });
    });
}

Result<void> drawOverlays(QImage& photo, const std::vector<OverlayElement>& elements) {
    // Orientation 1 places the elements on the picture as it is stored.
    auto placed = placeOverlays(elements, photo.size(), 1);
    if (!placed)
        return std::unexpected(placed.error());
    // Converted only after placement succeeds, so on error the photo is left in its original
    // format; on success the caller's image may have a new format.
    prepareForBlending(photo);
    blendOverlays(photo, *placed);
    return {};
}

} // namespace qm
