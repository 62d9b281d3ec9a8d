#pragma once

#include "media/jpeg_coefficient_stamper.h"
#include "media/jpeg_reader.h"
#include "media/jpeg_writer.h"
#include "platform/error.h"

#include <QImage>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <vector>

namespace qm {

/// Stamps a baseline JPEG in its entropy-coded data: the MCUs under the stamp are decoded, blended (as
/// JpegCoefficientStamper blends them) and Huffman-coded again with the file's own tables; the data of every
/// other MCU is carried over as bits. Optimised tables hold only the symbols their picture used: a table
/// with room gets those it lacks as longer codes (every code it had keeps its bits, only its DHT segment is
/// written anew), and a stamped block that still needs a code a full table lacks takes the nearest values
/// the table has codes for (fitToTables), within 40 dB PSNR of its exact coding over the stamp's blocks.
/// After a re-encoded run, the next MCU is coded again too, its DC differences taken against the new
/// predecessors; the data after it moves to its new bit position with its byte stuffing redone. Restart
/// intervals keep their markers, and intervals the stamp does not reach are copied byte for byte (read only
/// to learn whether their data is whole). Where no block had to be fitted, the result decodes to the same
/// coefficients as JpegCoefficientStamper's; every block outside the stamp's MCUs keeps its coefficients, and
/// every segment before the scan but grown tables is the source's.
class JpegEntropyStamper {
public:
    /// Whether `info` (a header just read) has the structure this class stamps: one sequential
    /// Huffman-coded scan carrying every component of an image JpegCoefficientStamper can stamp (a single
    /// component only with 1×1 sampling), its Huffman tables present.
    static bool canStamp(const jpeg_decompress_struct& info);

    /// Starts reading the scan of the photo at `path` in a thread of its own, for the next stamp of that same
    /// file (same device, inode, size and modification time) to start at the stamp's rows instead of the top
    /// of the picture: the command line calls it for a lone photo before it starts the engine. A scan with
    /// restart markers, one this class does not stamp, or anything but a regular file is not read ahead.
    /// Replaces an earlier read ahead.
    static void readAhead(const std::filesystem::path& path);

    /// The picture at an eighth of its size, unstamped, as libjpeg decodes it at scale 1/8 (see
    /// EighthPicture), RGB32 of ⌈width / 8⌉ × ⌈height / 8⌉ pixels. Null when it was not kept or part of the
    /// data could not be read.
    using Eighth = std::function<QImage()>;
    /// The APPn and COM segments to write: asked for once the scan has been read, or before it is read when
    /// the photo is read ahead and no eighth-size picture is kept (the data above the stamp is then written
    /// while the read ahead finds the stamp's rows).
    using Segments = std::function<std::vector<JpegSegment>(const Eighth& eighth)>;

    /// What a stamp found of the source beyond its picture.
    struct Carried {
        /// Just past the source's end-of-image marker, from the file's start: where a trailer would start.
        std::uint64_t imageEnd = 0;
        /// Restart intervals the stamp does not reach whose data was damaged already (cut short, a bad
        /// Huffman code, stray bytes): copied as they were, the damage with them.
        int damagedIntervals = 0;
    };

    /// Stamps `source`, whose header has been read and none of its data, writing to `out`: the start of
    /// image, the `segments`, the source's other segments up to and with its start of scan byte for byte,
    /// the scan and the end-of-image marker. With `keepEighth` the DC coefficients are kept while reading
    /// and `segments` can have the eighth-size picture, e.g. for an EXIF thumbnail, without a decode of its
    /// own. When stamped, `carried` (if given) is told what was found beside the picture.
    ///
    /// False, with nothing written (what was written early is cut off again) and `source` untouched, when the
    /// file is not one this class carries over exactly: restart markers out of order, data it cannot account
    /// for (bad Huffman codes, a scan that ends early or carries stray bytes, anything but the end-of-image
    /// marker after the scan), a stamp whose blocks cannot be coded with the file's tables within the bound
    /// (or an unchanged block after it that needs a code they lack), or a segment too large for its marker.
    /// JpegCoefficientStamper then stamps it. Errors: Io (reading the source or writing failed, the source
    /// written over while it was read), Corrupt (the source shortened while it was read), and those of
    /// `place`.
    static Result<bool> stamp(JpegReader& source, const JpegCoefficientStamper::Placement& place,
                              const Segments& segments, bool keepEighth, std::FILE* out,
                              const std::filesystem::path& outPath, Carried* carried = nullptr);
};

} // namespace qm
