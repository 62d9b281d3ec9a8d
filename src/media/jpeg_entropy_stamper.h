#pragma once

#include "media/jpeg_coefficient_stamper.h"
#include "media/jpeg_reader.h"
#include "media/jpeg_writer.h"
#include "platform/error.h"

#include <cstdio>
#include <filesystem>
#include <span>

namespace qm {

/// Stamps a baseline JPEG in its entropy-coded data: the MCUs under the stamp are decoded, blended (as
/// JpegCoefficientStamper blends them) and Huffman-coded again with the file's own tables; the data of every
/// other MCU is carried over as bits. After a re-encoded run, the next MCU is coded again too, its DC
/// differences taken against the new predecessors; the data after it moves to its new bit position with
/// its byte stuffing redone. Restart intervals keep their markers, and intervals the stamp does not reach
/// are copied byte for byte without being read. The result decodes to the same coefficients as
/// JpegCoefficientStamper's, and every segment before the scan is the source's own.
class JpegEntropyStamper {
public:
    /// Whether `info` (a header just read) has the structure this class stamps: one sequential
    /// Huffman-coded scan carrying every component of an image JpegCoefficientStamper can stamp (a single
    /// component only with 1×1 sampling), its Huffman tables present.
    static bool canStamp(const jpeg_decompress_struct& info);

    /// Stamps `source`, whose header has been read and none of its data, writing to `out`: the start of
    /// image, `segments` (the APPn and COM segments to carry), the source's other segments up to and with
    /// its start of scan byte for byte, the scan and the end-of-image marker.
    ///
    /// False, with nothing written and `source` untouched, when the file is not one this class carries over
    /// exactly: restart markers out of order, data it cannot account for (bad Huffman codes, a scan that
    /// ends early or carries stray bytes, anything but the end-of-image marker after the scan), or a stamp
    /// whose blocks need a Huffman code the file's tables lack. JpegCoefficientStamper then stamps it.
    /// Errors: Io (reading the source or writing failed), and those of `place`.
    static Result<bool> stamp(JpegReader& source, const JpegCoefficientStamper::Placement& place,
                              std::span<const JpegSegment> segments, std::FILE* out,
                              const std::filesystem::path& outPath);
};

} // namespace qm
