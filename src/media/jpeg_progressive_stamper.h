#pragma once

#include "media/jpeg_coefficient_stamper.h"
#include "media/jpeg_entropy_stamper.h"
#include "media/jpeg_reader.h"
#include "platform/error.h"

#include <cstdio>
#include <filesystem>

namespace qm {

/// Stamps a progressive JPEG in its entropy-coded data, scan by scan. Every scan is read through its Huffman
/// codes only (no inverse DCT): the blocks under the stamp are gathered whole, blended as
/// JpegCoefficientStamper blends them, and each scan is written with only the stamped blocks' part coded
/// anew, its spectral band or refinement bits taken from the blended coefficients; the rest of the scan is
/// carried over as bits, end-of-band runs that reach into the stamp split at its edges, and the DC of the
/// first block after a stamped stretch coded again against its new predecessor. The file's Huffman tables
/// are kept: a stamped coefficient that needs a code a table lacks takes the nearest value it has codes for
/// (or none), within 40 dB PSNR of the exact coding over the stamp's blocks. Memory follows the stamp: its
/// blocks, and a bit a coefficient telling which are nonzero so far.
class JpegProgressiveStamper {
public:
    /// Whether `info` (a header just read) is a progressive Huffman-coded JPEG JpegCoefficientStamper can
    /// stamp, without restart markers.
    static bool canStamp(const jpeg_decompress_struct& info);

    /// Stamps `source` as JpegEntropyStamper::stamp does, into `out`: the start of image, the `segments`
    /// (given no eighth-size picture), the source's other segments up to its first scan, and every scan
    /// with the segments between them. False, with nothing written and `source` untouched, for a file this
    /// class does not carry over exactly (a scan script out of order, data it cannot account for, a stamp
    /// its tables cannot code within the bound, more scans than any encoder writes): JpegCoefficientStamper
    /// then stamps it. Errors as JpegEntropyStamper::stamp's.
    static Result<bool> stamp(JpegReader& source, const JpegCoefficientStamper::Placement& place,
                              const JpegEntropyStamper::Segments& segments, std::FILE* out,
                              const std::filesystem::path& outPath,
                              JpegEntropyStamper::Carried* carried = nullptr);
};

} // namespace qm
