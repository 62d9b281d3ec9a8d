/*
 * Stamps overlays into a JPEG without decoding it to pixels. The source's DCT coefficients are
 * read into JpegCoefficientMemory arrays, and the MCU stretches the overlays touch are blended by
 * JpegBlockRegion. The coefficients are then written through a compressor that copies the source's
 * quantisation, sampling, restart and arithmetic settings and writes the given marker segments.
 * canStamp limits this to 8-bit greyscale, YCbCr or RGB pictures whose sampling factors divide the
 * maximum. stamp refuses pictures whose coefficients exceed maxCoefficientBytes before reading
 * anything.
 */
#include "media/jpeg_coefficient_stamper.h"

#include "media/jpeg_block_region.h"
#include "media/jpeg_coefficient_memory.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <span>
#include <string>

namespace qm {

namespace {

bool sameHuffmanTable(const JHUFF_TBL* a, const JHUFF_TBL* b) {
    // Compares all counts by length, then only as many symbol values as the counts add up to,
    // capped at 256 so bad counts cannot read past huffval. For example, counts summing to 12
    // compare huffval[0..11].
    if (std::memcmp(a->bits, b->bits, sizeof a->bits) != 0)
        return false;
    int symbols = 0;
    for (int length = 1; length <= 16; ++length)
        symbols += a->bits[length];
    return std::memcmp(a->huffval, b->huffval, std::size_t(std::min(symbols, 256))) == 0;
}

// Whether the source uses only the standard Huffman tables that `defaults` (a compressor after
// jpeg_set_defaults) holds. Then writing with them keeps the file's size; custom (optimised) tables are
// matched by optimising the output.
bool usesStandardTables(const jpeg_decompress_struct& source, const jpeg_compress_struct& defaults) {
    // An empty source slot passes; a used slot must equal the default table in the same slot.
    for (int i = 0; i < NUM_HUFF_TBLS; ++i) {
        const JHUFF_TBL* dc = source.dc_huff_tbl_ptrs[i];
        const JHUFF_TBL* ac = source.ac_huff_tbl_ptrs[i];
        if (dc && !(defaults.dc_huff_tbl_ptrs[i] && sameHuffmanTable(dc, defaults.dc_huff_tbl_ptrs[i])))
            return false;
        if (ac && !(defaults.ac_huff_tbl_ptrs[i] && sameHuffmanTable(ac, defaults.ac_huff_tbl_ptrs[i])))
            return false;
    }
    return true;
}

Result<void> blendCoefficients(JpegReader& source, jvirt_barray_ptr* arrays,
                               const std::vector<PlacedOverlay>& overlays) {
    jpeg_decompress_struct* info = &source.info();
    const std::vector<JpegBlockRegion::Component> components = JpegBlockRegion::components(*info);
    if (components.empty())
        return fail(ErrorCode::Corrupt,
                    "the picture is damaged: a colour component has no quantisation table",
                    source.path().string());
    const int mcuWidth = 8 * info->max_h_samp_factor, mcuHeight = 8 * info->max_v_samp_factor;
    // With no overlays, firstBand stays INT_MAX and no band is visited. QRect::bottom is
    // inclusive, so with mcuHeight 16 a rect spanning rows 20–50 gives bands 1 to 3.
    int firstBand = INT_MAX, endBand = 0;
    for (const PlacedOverlay& overlay : overlays) {
        firstBand = std::min(firstBand, overlay.rect.top() / mcuHeight);
        endBand = std::max(endBand, overlay.rect.bottom() / mcuHeight + 1);
    }
    for (int band = firstBand; band < endBand; ++band) {
        JBLOCKARRAY bandRows[JpegBlockRegion::maxComponents] = {};
        // Each component contributes v block rows per band. With 4:2:0, luma reads rows 2·band and
        // 2·band+1, while chroma reads row band. access_virt_barray reports a bad range through
        // error_exit, hence the guard.
        const bool accessed = source.errors().guard([info, arrays, &components, &bandRows, band] {
            for (std::size_t ci = 0; ci < components.size(); ++ci)
                bandRows[ci] = info->mem->access_virt_barray(reinterpret_cast<j_common_ptr>(info), arrays[ci],
                                                             JDIMENSION(band * components[ci].v),
                                                             JDIMENSION(components[ci].v), TRUE);
        });
        if (!accessed)
            return std::unexpected(source.errors().error(source.path()));
        for (const auto& [first, end] :
             JpegBlockRegion::touchedColumns(overlays, band, mcuWidth, mcuHeight)) {
            std::array<std::array<JBLOCKROW, MAX_SAMP_FACTOR>, JpegBlockRegion::maxComponents> rows{};
            std::array<JBLOCKROW*, JpegBlockRegion::maxComponents> rowLists{};
            for (std::size_t ci = 0; ci < components.size(); ++ci) {
                for (int by = 0; by < components[ci].v; ++by)
                    rows[ci][by] = bandRows[ci][by] + first * components[ci].h;
                rowLists[ci] = rows[ci].data();
            }
            JpegBlockRegion region(*info, components, band, first, end);
            region.blend(overlays, rowLists.data());
        }
    }
    return {};
}

// The bytes of the whole-picture coefficient arrays libjpeg allocates for `info` (a header just read): each
// component's blocks rounded up to whole MCUs.
std::uint64_t coefficientBytes(const jpeg_decompress_struct& info) {
    std::uint64_t blocks = 0;
    for (int ci = 0; ci < info.num_components; ++ci) {
        const jpeg_component_info& comp = info.comp_info[ci];
        // Matches libjpeg's padding of each component to whole MCUs. For example, 375 blocks with
        // factor 2 count as 376.
        const auto roundUp = [](std::uint64_t value, std::uint64_t step) {
            return (value + step - 1) / step * step;
        };
        blocks += roundUp(comp.width_in_blocks, std::uint64_t(comp.h_samp_factor)) *
                  roundUp(comp.height_in_blocks, std::uint64_t(comp.v_samp_factor));
    }
    return blocks * sizeof(JBLOCK);
}

std::string megabytes(std::uint64_t bytes) {
    // Rounds up to whole mebibytes, so a single byte reads "1 MB".
    return std::to_string((bytes + (1 << 20) - 1) >> 20) + " MB";
}

// Destroys the compressor on every return path, but only once jpeg_create_compress has succeeded.
struct CompressorGuard {
    jpeg_compress_struct* info;
    bool created = false;
    ~CompressorGuard() {
        if (created)
            jpeg_destroy_compress(info);
    }
};

} // namespace

bool JpegCoefficientStamper::canStamp(const jpeg_decompress_struct& info) {
    if (info.data_precision != 8)
        return false;
    const bool grey = info.jpeg_color_space == JCS_GRAYSCALE && info.num_components == 1;
    const bool colour =
        (info.jpeg_color_space == JCS_YCbCr || info.jpeg_color_space == JCS_RGB) && info.num_components == 3;
    if (!grey && !colour)
        return false;
    for (int ci = 0; ci < info.num_components; ++ci) {
        const jpeg_component_info& comp = info.comp_info[ci];
        // Each component's blocks must tile the MCU evenly. For example, a maximum of 4 with
        // factor 3 is refused, while factor 1 or 2 is accepted.
        if (comp.h_samp_factor < 1 || comp.v_samp_factor < 1 ||
            info.max_h_samp_factor % comp.h_samp_factor != 0 ||
            info.max_v_samp_factor % comp.v_samp_factor != 0)
            return false;
    }
    return true;
}

Result<void> JpegCoefficientStamper::stamp(JpegReader& source, const Placement& place,
                                           std::span<const JpegSegment> segments, std::FILE* out,
                                           const std::filesystem::path& outPath) {
    jpeg_decompress_struct* src = &source.info();
    if (const std::uint64_t needed = coefficientBytes(*src); needed > maxCoefficientBytes)
        return fail(ErrorCode::TooLarge,
                    "the photo needs " + megabytes(needed) +
                        " of memory to be stamped, more than the limit of " + megabytes(maxCoefficientBytes),
                    source.path().string());
    jvirt_barray_ptr* arrays = nullptr;
    // Must precede jpeg_read_coefficients, which requests and realizes the arrays.
    JpegCoefficientMemory::install(*src);
    if (!source.errors().guard([src, &arrays] { arrays = jpeg_read_coefficients(src); }))
        return std::unexpected(source.errors().error(source.path()));
    const auto overlays = place();
    if (!overlays)
        return std::unexpected(overlays.error());
    if (auto blended = blendCoefficients(source, arrays, *overlays); !blended)
        return blended;

    // Declared after `source`'s arrays exist and destroyed before them: the compressor reads those arrays.
    JpegErrorState errors;
    jpeg_compress_struct dst{};
    // Attached before creation so a failing jpeg_create_compress still ends in errors.guard.
    errors.attach(*reinterpret_cast<jpeg_common_struct*>(&dst));
    CompressorGuard guard{&dst};
    if (!errors.guard([&dst] { jpeg_create_compress(&dst); }))
        return std::unexpected(errors.error(outPath));
    guard.created = true;
    // jpeg_write_coefficients reads the source's arrays through the writer's own access hook,
    // which must understand BlockArray handles.
    JpegCoefficientMemory::shareWith(dst);
    const bool written = errors.guard([src, &dst, arrays, out, segments] {
        jpeg_stdio_dest(&dst, out);
        jpeg_copy_critical_parameters(src, &dst);
        // jpeg_copy_critical_parameters leaves these at their defaults; the output keeps the source's.
        dst.restart_interval = src->restart_interval;
        // Zero keeps restart_interval counted in MCUs, as copied.
        dst.restart_in_rows = 0;
        dst.arith_code = src->arith_code;
        for (int i = 0; i < NUM_ARITH_TBLS; ++i) {
            dst.arith_dc_L[i] = src->arith_dc_L[i];
            dst.arith_dc_U[i] = src->arith_dc_U[i];
            dst.arith_ac_K[i] = src->arith_ac_K[i];
        }
        if (src->progressive_mode)
            jpeg_simple_progression(&dst);
        // Arithmetic coding has no Huffman tables. Otherwise tables are optimised only when the
        // source's are not the defaults that jpeg_copy_critical_parameters left in dst.
        dst.optimize_coding = !src->arith_code && !usesStandardTables(*src, dst);
        // The source's own JFIF and Adobe segments are among the segments written.
        dst.write_JFIF_header = FALSE;
        dst.write_Adobe_marker = FALSE;
        jpeg_write_coefficients(&dst, arrays);
        for (const JpegSegment& segment : segments)
            jpeg_write_marker(&dst, segment.marker, segment.payload.data(), unsigned(segment.payload.size()));
        // Writes the entropy-coded data from the shared arrays and ends the file.
        jpeg_finish_compress(&dst);
    });
    if (!written)
        return std::unexpected(errors.error(outPath));
    return {};
}

} // namespace qm
