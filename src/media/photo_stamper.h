#pragma once

#include "media/atomic_file.h"
#include "media/overlay_painter.h"
#include "platform/error.h"

#include <QImage>
#include <QRectF>
#include <QSize>
#include <QString>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class QThreadPool;

namespace qm {

/// One overlay to draw onto a photo.
///
/// `image` is the overlay already rendered at its final pixel size, transparency baked in (any format;
/// it is used as premultiplied ARGB). `frame` is where it goes, in pixels of the photo as displayed (EXIF
/// orientation applied), origin top-left, y downwards. The frame's edges are rounded to whole pixels; when
/// the image is within one pixel of that size it is drawn 1:1 at the rounded origin, otherwise it is scaled
/// into the rounded frame. Parts outside the photo are clipped; a null image or an empty frame draws nothing.
/// When `render` is set it is used instead of `image`: it is asked, after the photo is decoded, for the
/// part of the overlay at the rounded frame's size that lands on the photo, and for nothing else.
struct OverlayElement {
    QImage image;
    QRectF frame;
    OverlayPainter render = {};
};

struct PhotoStampOptions {
    /// Largest photo accepted, in pixels (width × height), checked from the file header before anything
    /// is decoded; guards against decompression bombs.
    std::int64_t maxPixels = 250'000'000;
    /// JPEG quality (1–100) for photos that are not written back in their own format.
    int fallbackJpegQuality = 92;
    /// Told, on the stamping thread, what the person should know about a photo that was saved: the format
    /// it fell back to, or parts of the file that could not be carried into the result. May be empty.
    std::function<void(const std::string& note)> note;
};

/// What a photo's header says.
struct PhotoInfo {
    /// Size as displayed (width and height swapped for orientations 5–8).
    QSize displaySize;
    /// Size of the stored pixel grid.
    QSize storedSize;
    /// EXIF orientation, 1–8 (1 when the file has none).
    int orientation = 1;
    /// Lower-case format name as Qt names it: "jpeg", "png", "webp", "tiff", "bmp", "gif", …
    QString format;
};

/// Where a stamped photo is saved: an existing folder and the name to use. The extension is the stamper's
/// choice: ".png" for a PNG, ".heic" or ".avif" for a HEIF photo written in its own format, ".jpg" for
/// everything else.
struct PhotoDestination {
    std::filesystem::path directory;
    FileNamer name;
};

/// Reads only the header of `input`: size, orientation and format, and checks the pixel cap.
/// Errors: NotFound, PermissionDenied, Io (unreadable), Corrupt (empty, truncated header, damaged),
/// Unsupported (not an image format this program reads, or a JPEG variant it cannot decode),
/// TooLarge (over `options.maxPixels`).
Result<PhotoInfo> probePhoto(const std::filesystem::path& input, const PhotoStampOptions& options = {});

/// Draws `elements` onto the photo at `input`, in order, and saves the result in `destination`, returning
/// the path written. The original is only read.
///
/// A JPEG whose colour space is greyscale, YCbCr or RGB with 8-bit samples comes out as a JPEG of the same
/// structure (sampling, quantisation tables, restart interval, progressive or baseline, Huffman or
/// arithmetic coding) in which only the 8×8 blocks holding a pixel an overlay changes are re-encoded; every
/// other block keeps its coefficients and every APPn and COM segment (EXIF, XMP, ICC profile, comments) is
/// copied byte for byte and in order, except the EXIF thumbnail, which is made again from the stamped
/// picture at its size and quality (or dropped when it cannot be, see ExifThumbnail). A baseline file keeps
/// its Huffman codes and the entropy-coded data of every MCU the stamp does not reach (JpegEntropyStamper);
/// otherwise standard Huffman tables stay standard, custom ones are optimised for the new file, and a
/// progressive file gets libjpeg's standard scan sequence; the data after the source's end-of-image marker (a
/// motion photo's video, MPF secondary images) follows the stamped image unchanged, with the MPF offsets
/// moved to where the secondary images now are (see JpegTrailer). A greyscale JPEG stays greyscale: overlays
/// are blended by their luminance. Other JPEGs (CMYK, YCCK) and other formats are decoded, blended and
/// encoded: a PNG as a PNG (alpha, depth, text and colour profile kept), anything else as a JPEG at
/// `options.fallbackJpegQuality` carrying the source's EXIF, XMP and ICC profile (transparent parts put on
/// white; a CMYK JPEG keeps its EXIF, XMP and other segments, not its CMYK profile). HEIC and AVIF photos
/// stay HEIC and AVIF as stampHeif says. The EXIF orientation stays as it was; the overlays are turned with
/// it so that they show where their frames put them.
///
/// Errors: those of `probePhoto`, plus Corrupt (image data damaged or truncated), InvalidArgument (a frame
/// that is not finite), Unsupported ("too small to carry the stamp": `elements` is not empty and none of
/// them would change a pixel, e.g. frames that round to nothing on a tiny photo), and the errors of
/// AtomicFile for the destination. On any error no file is left in the destination.
Result<std::filesystem::path> stampPhoto(const std::filesystem::path& input,
                                         const std::vector<OverlayElement>& elements,
                                         const PhotoDestination& destination,
                                         const PhotoStampOptions& options = {});

using PhotoStampCompletion = std::function<void(Result<std::filesystem::path>)>;

/// Runs `stampPhoto` on `pool` (QThreadPool::globalInstance() when null) and posts `completion` with its
/// result to MainQueue::shared(). Safe to call from any thread and for many files at once.
void stampPhotoAsync(std::filesystem::path input, std::vector<OverlayElement> elements,
                     PhotoDestination destination, PhotoStampOptions options, PhotoStampCompletion completion,
                     QThreadPool* pool = nullptr);

/// Draws `elements` onto `photo` in place (frames in the image's own pixels, same rules as above), with
/// premultiplied source-over blending in 8-bit sRGB (16-bit for 16-bit images). The image keeps its size;
/// formats other than RGB32, ARGB32, RGBX64 and RGBA64 are converted to the nearest of these first.
/// Errors: InvalidArgument (a frame that is not finite).
Result<void> drawOverlays(QImage& photo, const std::vector<OverlayElement>& elements);

} // namespace qm
