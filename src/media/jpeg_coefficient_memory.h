#pragma once

#include <cstdio>

#include <jpeglib.h>

namespace qm {

/// Keeps a decompressor's whole-image coefficient arrays in anonymous memory mapped for transparent huge
/// pages, instead of libjpeg's malloc'd and explicitly zeroed rows.
///
/// A 24-megapixel photo holds about 70 MB of coefficients; with 4 KB pages, faulting them in and zeroing
/// them cost more than decoding the entropy-coded data. Fresh mappings come zeroed from the kernel, and huge
/// pages fault in 512 times fewer steps. Everything else libjpeg allocates is unchanged.
class JpegCoefficientMemory {
public:
    /// Installs the arrays on `info`, whose header has been read and whose coefficients have not. The
    /// arrays are released with the decompressor's image pool (jpeg_finish_decompress, jpeg_abort,
    /// jpeg_destroy_decompress). Uses `info.client_data`.
    static void install(jpeg_decompress_struct& info);
    /// Lets `writer` read arrays of a decompressor set up by `install` (jpeg_write_coefficients).
    static void shareWith(jpeg_compress_struct& writer);
};

} // namespace qm
