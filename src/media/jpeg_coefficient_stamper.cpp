#include "media/jpeg_coefficient_stamper.h"

#include "media/jpeg_coefficient_memory.h"
#include "media/pixel_blend.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <numbers>
#include <span>

namespace qm {

namespace {

constexpr int maxComponents = 3;

// The JPEG DCT is the orthonormal 8-point DCT-II in both directions: basis[u][x] = c(u)·cos((2x+1)uπ/16) with
// c(0) = √(1/8), c(u) = 1/2. Coefficients in a block are in natural order, index = v·8 + u (v vertical).
struct DctBasis {
    std::array<std::array<float, 8>, 8> at{};
    DctBasis() {
        for (int u = 0; u < 8; ++u)
            for (int x = 0; x < 8; ++x)
                at[u][x] = float((u == 0 ? std::sqrt(0.125) : 0.5) *
                                 std::cos((2 * x + 1) * u * std::numbers::pi / 16));
    }
};

const DctBasis basis;

// Dequantises `block` and writes its 64 samples (level shift undone, not rounded) at `out`.
void inverseDct(const JCOEF* block, const UINT16* quant, float* out, int stride) {
    float rows[8][8];
    for (int v = 0; v < 8; ++v)
        for (int x = 0; x < 8; ++x) {
            float sum = 0;
            for (int u = 0; u < 8; ++u)
                sum += float(block[v * 8 + u] * quant[v * 8 + u]) * basis.at[u][x];
            rows[v][x] = sum;
        }
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            float sum = 0;
            for (int v = 0; v < 8; ++v)
                sum += basis.at[v][y] * rows[v][x];
            out[y * stride + x] = sum + 128.0f;
        }
}

// Transforms 64 samples at `in` and quantises them with `quant` into `block` (rounding half away from zero,
// as libjpeg's quantiser does). A zero in a damaged table makes every coefficient it scales decode as 0, so
// the coefficient is 0.
void forwardDct(const float* in, int stride, const UINT16* quant, JCOEF* block) {
    float rows[8][8];
    for (int y = 0; y < 8; ++y)
        for (int u = 0; u < 8; ++u) {
            float sum = 0;
            for (int x = 0; x < 8; ++x)
                sum += (in[y * stride + x] - 128.0f) * basis.at[u][x];
            rows[y][u] = sum;
        }
    for (int v = 0; v < 8; ++v)
        for (int u = 0; u < 8; ++u) {
            float sum = 0;
            for (int y = 0; y < 8; ++y)
                sum += basis.at[v][y] * rows[y][u];
            if (quant[v * 8 + u] == 0) {
                block[v * 8 + u] = 0;
                continue;
            }
            const float level = sum / float(quant[v * 8 + u]);
            const int rounded = int(level + (level < 0 ? -0.5f : 0.5f));
            block[v * 8 + u] = JCOEF(std::clamp(rounded, -1024, 1023));
        }
}

int clampByte(float value) {
    return std::clamp(int(std::lround(value)), 0, 255);
}

struct Component {
    jvirt_barray_ptr array = nullptr;
    const UINT16* quant = nullptr;
    int h = 1, v = 1;   // sampling factors
    int fh = 1, fv = 1; // pixels per sample, horizontally and vertically
};

// The picture's colour model: how a displayed RGB pixel follows from component samples and back.
class ColourModel {
public:
    explicit ColourModel(J_COLOR_SPACE space) : space_(space) {}

    QRgb toRgb(const float* c) const {
        switch (space_) {
        case JCS_GRAYSCALE: {
            const int y = clampByte(c[0]);
            return qRgb(y, y, y);
        }
        case JCS_RGB:
            return qRgb(clampByte(c[0]), clampByte(c[1]), clampByte(c[2]));
        default: {
            const float cb = c[1] - 128.0f, cr = c[2] - 128.0f;
            return qRgb(clampByte(c[0] + 1.402f * cr), clampByte(c[0] - 0.344136f * cb - 0.714136f * cr),
                        clampByte(c[0] + 1.772f * cb));
        }
        }
    }

    float component(QRgb pixel, int index) const {
        const float r = float(qRed(pixel)), g = float(qGreen(pixel)), b = float(qBlue(pixel));
        if (space_ == JCS_RGB)
            return index == 0 ? r : index == 1 ? g : b;
        switch (index) {
        case 0:
            return 0.299f * r + 0.587f * g + 0.114f * b;
        case 1:
            return -0.168736f * r - 0.331264f * g + 0.5f * b + 128.0f;
        default:
            return 0.5f * r - 0.418688f * g - 0.081312f * b + 128.0f;
        }
    }

private:
    J_COLOR_SPACE space_;
};

// Decodes, blends and re-encodes the blocks of one stretch of whole iMCUs: iMCU row `band`, iMCU columns
// [firstColumn, endColumn). Samples of pixels no overlay changes keep their exact (unrounded) decoded values,
// so re-encoding a block leaves the parts the stamp does not cover as they were.
class Region {
public:
    Region(const jpeg_decompress_struct& info, std::span<const Component> components, int band,
           int firstColumn, int endColumn)
        : components_(components), colours_(info.jpeg_color_space) {
        const int mcuWidth = 8 * info.max_h_samp_factor, mcuHeight = 8 * info.max_v_samp_factor;
        origin_ = QPoint(firstColumn * mcuWidth, band * mcuHeight);
        width_ = (endColumn - firstColumn) * mcuWidth;
        height_ = mcuHeight;
        valid_ = QRect(origin_, QSize(width_, height_)) &
                 QRect(0, 0, int(info.image_width), int(info.image_height));
        firstColumn_ = firstColumn;
    }

    // `rows[c]` are component c's block rows of this band; blocks in which no sample changes stay as they
    // are.
    void blend(const std::vector<PlacedOverlay>& overlays, JBLOCKARRAY* rows) {
        decode(rows);
        if (composite(overlays))
            encode(rows);
    }

private:
    int planeWidth(const Component& c) const { return width_ / c.fh; }

    void decode(JBLOCKARRAY* rows) {
        for (std::size_t ci = 0; ci < components_.size(); ++ci) {
            const Component& c = components_[ci];
            const int stride = planeWidth(c);
            planes_[ci].assign(std::size_t(stride) * std::size_t(height_ / c.fv), 0.0f);
            for (int by = 0; by < c.v; ++by)
                for (int bx = 0; bx < stride / 8; ++bx)
                    inverseDct(rows[ci][by][firstColumn_ * c.h + bx], c.quant,
                               &planes_[ci][std::size_t(by) * 8 * stride + std::size_t(bx) * 8], stride);
        }
    }

    // The pixel as a decoder shows it (nearest chroma sample, rounded and clamped).
    QRgb decodedPixel(int lx, int ly) const {
        float values[maxComponents] = {};
        for (std::size_t ci = 0; ci < components_.size(); ++ci) {
            const Component& c = components_[ci];
            values[ci] =
                planes_[ci][std::size_t(ly / c.fv) * std::size_t(planeWidth(c)) + std::size_t(lx / c.fh)];
        }
        return colours_.toRgb(values);
    }

    bool composite(const std::vector<PlacedOverlay>& overlays) {
        pixels_.resize(std::size_t(width_) * std::size_t(height_));
        changed_.assign(pixels_.size(), 0);
        bool any = false;
        for (const PlacedOverlay& overlay : overlays) {
            const QRect area = overlay.rect & valid_;
            for (int y = area.top(); y <= area.bottom(); ++y) {
                const auto* source =
                    reinterpret_cast<const QRgb*>(overlay.image.constScanLine(y - overlay.rect.top())) -
                    overlay.rect.left();
                const std::size_t row = std::size_t(y - origin_.y()) * width_ - origin_.x();
                for (int x = area.left(); x <= area.right(); ++x) {
                    if (source[x] == 0)
                        continue;
                    const std::size_t p = row + x;
                    const QRgb base =
                        changed_[p] ? pixels_[p] : decodedPixel(x - origin_.x(), y - origin_.y());
                    pixels_[p] = blendOverOpaque(source[x], base);
                    changed_[p] = 1;
                    any = true;
                }
            }
        }
        return any;
    }

    // Each sample becomes the mean over its pixels inside the picture, changed pixels contributing their new
    // value and the others the sample itself: a partly covered chroma sample moves by the area-weighted mean
    // change. Blocks with a changed sample are transformed and quantised again.
    void encode(JBLOCKARRAY* rows) {
        for (std::size_t ci = 0; ci < components_.size(); ++ci) {
            const Component& c = components_[ci];
            const int stride = planeWidth(c), planeHeight = height_ / c.fv;
            std::vector<std::uint8_t> dirty(std::size_t(stride / 8) * std::size_t(c.v), 0);
            const int validRight = valid_.right() + 1 - origin_.x(),
                      validBottom = valid_.bottom() + 1 - origin_.y();
            for (int sy = 0; sy < planeHeight; ++sy) {
                const int top = sy * c.fv, bottom = std::min(top + c.fv, validBottom);
                for (int sx = 0; sx < stride; ++sx) {
                    const int left = sx * c.fh, right = std::min(left + c.fh, validRight);
                    float& sample = planes_[ci][std::size_t(sy) * stride + sx];
                    float sum = 0;
                    int count = 0, changed = 0;
                    for (int ly = top; ly < bottom; ++ly)
                        for (int lx = left; lx < right; ++lx) {
                            const std::size_t p = std::size_t(ly) * width_ + lx;
                            ++count;
                            if (changed_[p]) {
                                ++changed;
                                sum += colours_.component(pixels_[p], int(ci));
                            } else {
                                sum += sample;
                            }
                        }
                    if (changed == 0)
                        continue;
                    sample = std::clamp(sum / float(count), 0.0f, 255.0f);
                    dirty[std::size_t(sy / 8) * (stride / 8) + sx / 8] = 1;
                }
            }
            replicateEdges(ci);
            for (int by = 0; by < c.v; ++by)
                for (int bx = 0; bx < stride / 8; ++bx)
                    if (dirty[std::size_t(by) * (stride / 8) + bx])
                        forwardDct(&planes_[ci][std::size_t(by) * 8 * stride + std::size_t(bx) * 8], stride,
                                   c.quant, rows[ci][by][firstColumn_ * c.h + bx]);
        }
    }

    // Samples past the picture's right or bottom edge are never shown. Giving them the edge's values, as an
    // encoder pads, keeps the re-encoded edge blocks free of the contrast between old padding and the stamp.
    void replicateEdges(std::size_t ci) {
        const Component& c = components_[ci];
        const int stride = planeWidth(c), planeHeight = height_ / c.fv;
        const int validWidth = (valid_.right() + 1 - origin_.x() + c.fh - 1) / c.fh;
        const int validHeight = (valid_.bottom() + 1 - origin_.y() + c.fv - 1) / c.fv;
        float* plane = planes_[ci].data();
        for (int sy = 0; sy < validHeight; ++sy)
            std::fill(plane + sy * stride + validWidth, plane + (sy + 1) * stride,
                      plane[sy * stride + validWidth - 1]);
        for (int sy = validHeight; sy < planeHeight; ++sy)
            std::copy_n(plane + (validHeight - 1) * stride, stride, plane + sy * stride);
    }

    std::span<const Component> components_;
    ColourModel colours_;
    QPoint origin_;
    int width_ = 0, height_ = 0, firstColumn_ = 0;
    QRect valid_;
    std::array<std::vector<float>, maxComponents> planes_;
    std::vector<QRgb> pixels_;
    std::vector<std::uint8_t> changed_;
};

// Runs of iMCU columns in `band` that some overlay reaches, merged where they touch.
std::vector<std::pair<int, int>> touchedColumns(const std::vector<PlacedOverlay>& overlays, int band,
                                                int mcuWidth, int mcuHeight) {
    std::vector<std::pair<int, int>> runs;
    const int top = band * mcuHeight, bottom = top + mcuHeight - 1;
    for (const PlacedOverlay& overlay : overlays)
        if (overlay.rect.top() <= bottom && overlay.rect.bottom() >= top)
            runs.emplace_back(overlay.rect.left() / mcuWidth, overlay.rect.right() / mcuWidth + 1);
    std::sort(runs.begin(), runs.end());
    std::vector<std::pair<int, int>> merged;
    for (const auto& run : runs) {
        if (!merged.empty() && run.first <= merged.back().second)
            merged.back().second = std::max(merged.back().second, run.second);
        else
            merged.push_back(run);
    }
    return merged;
}

bool sameHuffmanTable(const JHUFF_TBL* a, const JHUFF_TBL* b) {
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

// The table a component's coefficients are quantised with. libjpeg latches it when a scan carries the
// component; a component that no scan carries decodes from zero coefficients (mid-grey, neutral chroma),
// whatever its table, and its new coefficients are written with the table its frame header names.
const JQUANT_TBL* quantTable(const jpeg_decompress_struct& info, const jpeg_component_info& comp) {
    if (comp.quant_table)
        return comp.quant_table;
    if (comp.quant_tbl_no < 0 || comp.quant_tbl_no >= NUM_QUANT_TBLS)
        return nullptr;
    return info.quant_tbl_ptrs[comp.quant_tbl_no];
}

Result<void> blendCoefficients(JpegReader& source, jvirt_barray_ptr* arrays,
                               const std::vector<PlacedOverlay>& overlays) {
    jpeg_decompress_struct* info = &source.info();
    std::array<Component, maxComponents> components;
    for (int ci = 0; ci < info->num_components; ++ci) {
        const jpeg_component_info& comp = info->comp_info[ci];
        const JQUANT_TBL* table = quantTable(*info, comp);
        if (!table)
            return fail(ErrorCode::Corrupt,
                        "the picture is damaged: a colour component has no quantisation table",
                        source.path().string());
        components[ci] = {arrays[ci],
                          table->quantval,
                          comp.h_samp_factor,
                          comp.v_samp_factor,
                          info->max_h_samp_factor / comp.h_samp_factor,
                          info->max_v_samp_factor / comp.v_samp_factor};
    }
    const std::span<const Component> used(components.data(), std::size_t(info->num_components));
    const int mcuWidth = 8 * info->max_h_samp_factor, mcuHeight = 8 * info->max_v_samp_factor;
    int firstBand = INT_MAX, endBand = 0;
    for (const PlacedOverlay& overlay : overlays) {
        firstBand = std::min(firstBand, overlay.rect.top() / mcuHeight);
        endBand = std::max(endBand, overlay.rect.bottom() / mcuHeight + 1);
    }
    for (int band = firstBand; band < endBand; ++band) {
        for (const auto& [first, end] : touchedColumns(overlays, band, mcuWidth, mcuHeight)) {
            JBLOCKARRAY rows[maxComponents] = {};
            const bool accessed = source.errors().guard([info, &used, &rows, band] {
                for (std::size_t ci = 0; ci < used.size(); ++ci)
                    rows[ci] = info->mem->access_virt_barray(reinterpret_cast<j_common_ptr>(info),
                                                             used[ci].array, JDIMENSION(band * used[ci].v),
                                                             JDIMENSION(used[ci].v), TRUE);
            });
            if (!accessed)
                return std::unexpected(source.errors().error(source.path()));
            Region region(*info, used, band, first, end);
            region.blend(overlays, rows);
        }
    }
    return {};
}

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
    jvirt_barray_ptr* arrays = nullptr;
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
    errors.attach(*reinterpret_cast<jpeg_common_struct*>(&dst));
    CompressorGuard guard{&dst};
    if (!errors.guard([&dst] { jpeg_create_compress(&dst); }))
        return std::unexpected(errors.error(outPath));
    guard.created = true;
    JpegCoefficientMemory::shareWith(dst);
    const bool written = errors.guard([src, &dst, arrays, out, segments] {
        jpeg_stdio_dest(&dst, out);
        jpeg_copy_critical_parameters(src, &dst);
        // jpeg_copy_critical_parameters leaves these at their defaults; the output keeps the source's.
        dst.restart_interval = src->restart_interval;
        dst.restart_in_rows = 0;
        dst.arith_code = src->arith_code;
        for (int i = 0; i < NUM_ARITH_TBLS; ++i) {
            dst.arith_dc_L[i] = src->arith_dc_L[i];
            dst.arith_dc_U[i] = src->arith_dc_U[i];
            dst.arith_ac_K[i] = src->arith_ac_K[i];
        }
        if (src->progressive_mode)
            jpeg_simple_progression(&dst);
        dst.optimize_coding = !src->arith_code && !usesStandardTables(*src, dst);
        // The source's own JFIF and Adobe segments are among the segments written.
        dst.write_JFIF_header = FALSE;
        dst.write_Adobe_marker = FALSE;
        jpeg_write_coefficients(&dst, arrays);
        for (const JpegSegment& segment : segments)
            jpeg_write_marker(&dst, segment.marker, segment.payload.data(), unsigned(segment.payload.size()));
        jpeg_finish_compress(&dst);
    });
    if (!written)
        return std::unexpected(errors.error(outPath));
    return {};
}

} // namespace qm
