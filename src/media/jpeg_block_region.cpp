#include "media/jpeg_block_region.h"

#include "media/pixel_blend.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>

namespace qm {

namespace {

// The JPEG DCT is the orthonormal 8-point DCT-II in both directions: basis[u][x] = c(u)·cos((2x+1)uπ/16) with
// c(0) = √(1/8), c(u) = 1/2. Coefficients in a block are in natural order, index = v·8 + u (v vertical).
struct DctBasis {
    std::array<std::array<float, 8>, 8> at{};
    std::array<std::array<float, 8>, 8> transposed{}; // transposed[x][u] = at[u][x]
    DctBasis() {
        for (int u = 0; u < 8; ++u)
            for (int x = 0; x < 8; ++x) {
                at[u][x] = float((u == 0 ? std::sqrt(0.125) : 0.5) *
                                 std::cos((2 * x + 1) * u * std::numbers::pi / 16));
                transposed[x][u] = at[u][x];
            }
    }
};

const DctBasis basis;

using Square = float[8][8];

// out[i][j] = Σk in[i][k] · m[k][j]: each output sums its eight products in order of k, the loops running
// across a row so that they vectorise.
void timesRight(const Square& in, const std::array<std::array<float, 8>, 8>& m, Square& out) {
    for (int i = 0; i < 8; ++i) {
        float sum[8] = {};
        for (int k = 0; k < 8; ++k)
            for (int j = 0; j < 8; ++j)
                sum[j] += in[i][k] * m[k][j];
        std::copy_n(sum, 8, out[i]);
    }
}

// out[i][j] = Σk m[i][k] · in[k][j], in order of k.
void timesLeft(const std::array<std::array<float, 8>, 8>& m, const Square& in, Square& out) {
    for (int i = 0; i < 8; ++i) {
        float sum[8] = {};
        for (int k = 0; k < 8; ++k)
            for (int j = 0; j < 8; ++j)
                sum[j] += m[i][k] * in[k][j];
        std::copy_n(sum, 8, out[i]);
    }
}

// Dequantises `block` and writes its 64 samples (level shift undone, not rounded) at `out`: the rows, then
// the columns, transformed with the basis.
void inverseDct(const JCOEF* block, const UINT16* quant, float* out, int stride) {
    Square coefficients, rows, samples;
    for (int k = 0; k < 64; ++k)
        coefficients[k / 8][k % 8] = float(block[k] * quant[k]);
    timesRight(coefficients, basis.at, rows);
    timesLeft(basis.transposed, rows, samples);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            out[y * stride + x] = samples[y][x] + 128.0f;
}

// Transforms 64 samples at `in` and quantises them with `quant` into `block` (rounding half away from zero,
// as libjpeg's quantiser does). A zero in a damaged table makes every coefficient it scales decode as 0, so
// the coefficient is 0.
void forwardDct(const float* in, int stride, const UINT16* quant, JCOEF* block) {
    Square samples, rows, coefficients;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            samples[y][x] = in[y * stride + x] - 128.0f;
    timesRight(samples, basis.transposed, rows);
    timesLeft(basis.at, rows, coefficients);
    for (int k = 0; k < 64; ++k) {
        if (quant[k] == 0) {
            block[k] = 0;
            continue;
        }
        const float level = coefficients[k / 8][k % 8] / float(quant[k]);
        const int rounded = int(level + (level < 0 ? -0.5f : 0.5f));
        block[k] = JCOEF(std::clamp(rounded, -1024, 1023));
    }
}

// The value rounded half away from zero (as lround) and clamped to 0–255. v − trunc(v) is exact for these
// magnitudes, so the comparison with one half is too.
int clampByte(float value) {
    if (!(value > 0.0f))
        return 0;
    if (value >= 255.0f)
        return 255;
    const int whole = int(value);
    return whole + (value - float(whole) >= 0.5f ? 1 : 0);
}

// The picture's colour model: how a displayed RGB pixel follows from component samples and back.
class ColourModel {
public:
    explicit ColourModel(J_COLOR_SPACE space) : space_(space) {}

    QRgb toRgb(const float* c) const { return JpegBlockRegion::displayed(space_, c); }

    // Component `index` of a pixel is r·red + g·green + b·blue + offset, summed in that order.
    struct Weights {
        float r, g, b, offset;
        float of(QRgb pixel) const {
            return r * float(qRed(pixel)) + g * float(qGreen(pixel)) + b * float(qBlue(pixel)) + offset;
        }
    };
    Weights weights(int index) const {
        if (space_ == JCS_RGB)
            return {index == 0 ? 1.0f : 0.0f, index == 1 ? 1.0f : 0.0f, index == 2 ? 1.0f : 0.0f, 0.0f};
        switch (index) {
        case 0:
            return {0.299f, 0.587f, 0.114f, 0.0f};
        case 1:
            return {-0.168736f, -0.331264f, 0.5f, 128.0f};
        default:
            return {0.5f, -0.418688f, -0.081312f, 128.0f};
        }
    }

private:
    J_COLOR_SPACE space_;
};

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

} // namespace

QRgb JpegBlockRegion::displayed(J_COLOR_SPACE space, const float* c) {
    switch (space) {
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

std::vector<JpegBlockRegion::Component> JpegBlockRegion::components(const jpeg_decompress_struct& info) {
    std::vector<Component> components;
    for (int ci = 0; ci < info.num_components; ++ci) {
        const jpeg_component_info& comp = info.comp_info[ci];
        const JQUANT_TBL* table = quantTable(info, comp);
        if (!table)
            return {};
        components.push_back({table->quantval, comp.h_samp_factor, comp.v_samp_factor,
                              info.max_h_samp_factor / comp.h_samp_factor,
                              info.max_v_samp_factor / comp.v_samp_factor});
    }
    return components;
}

JpegBlockRegion::JpegBlockRegion(const jpeg_decompress_struct& info, std::span<const Component> components,
                                 int band, int firstColumn, int endColumn)
    : components_(components), space_(info.jpeg_color_space) {
    const int mcuWidth = 8 * info.max_h_samp_factor, mcuHeight = 8 * info.max_v_samp_factor;
    origin_ = QPoint(firstColumn * mcuWidth, band * mcuHeight);
    width_ = (endColumn - firstColumn) * mcuWidth;
    height_ = mcuHeight;
    valid_ =
        QRect(origin_, QSize(width_, height_)) & QRect(0, 0, int(info.image_width), int(info.image_height));
}

void JpegBlockRegion::blend(const std::vector<PlacedOverlay>& overlays, JBLOCKROW* const* rows) {
    if (!markCovered(overlays))
        return;
    decode(rows);
    composite(overlays);
    encode(rows);
}

void JpegBlockRegion::blend(const std::vector<PlacedOverlay>& overlays, std::span<JBLOCK* const> blocks,
                            std::span<const int> rowLength) {
    std::array<std::array<JBLOCKROW, MAX_SAMP_FACTOR>, maxComponents> rows{};
    std::array<JBLOCKROW*, maxComponents> rowLists{};
    for (std::size_t ci = 0; ci < components_.size(); ++ci) {
        for (int by = 0; by < components_[ci].v; ++by)
            rows[ci][std::size_t(by)] = blocks[ci] + std::size_t(by) * std::size_t(rowLength[ci]);
        rowLists[ci] = rows[ci].data();
    }
    blend(overlays, rowLists.data());
}

bool JpegBlockRegion::markCovered(const std::vector<PlacedOverlay>& overlays) {
    changed_.assign(std::size_t(width_) * std::size_t(height_), unchanged);
    bool any = false;
    for (const PlacedOverlay& overlay : overlays) {
        const QRect area = overlay.rect & valid_;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            const auto* source =
                reinterpret_cast<const QRgb*>(overlay.image.constScanLine(y - overlay.rect.top())) -
                overlay.rect.left();
            std::uint8_t* row = changed_.data() + std::size_t(y - origin_.y()) * width_ - origin_.x();
            for (int x = area.left(); x <= area.right(); ++x)
                if (source[x] != 0) {
                    row[x] = covered;
                    any = true;
                }
        }
    }
    return any;
}

// Only the blocks holding a covered pixel are needed: the others are neither shown to the blend nor coded
// again.
void JpegBlockRegion::decode(JBLOCKROW* const* rows) {
    for (std::size_t ci = 0; ci < components_.size(); ++ci) {
        const Component& c = components_[ci];
        const int stride = planeWidth(c);
        planes_[ci].assign(std::size_t(stride) * std::size_t(height_ / c.fv), 0.0f);
        for (int by = 0; by < c.v; ++by)
            for (int bx = 0; bx < stride / 8; ++bx)
                if (blockCovered(c, bx, by))
                    inverseDct(rows[ci][by][bx], c.quant,
                               &planes_[ci][std::size_t(by) * 8 * stride + std::size_t(bx) * 8], stride);
    }
}

bool JpegBlockRegion::blockCovered(const Component& c, int bx, int by) const {
    const int left = bx * 8 * c.fh, right = std::min(width_, left + 8 * c.fh);
    const int top = by * 8 * c.fv, bottom = std::min(height_, top + 8 * c.fv);
    for (int y = top; y < bottom; ++y) {
        const std::uint8_t* row = changed_.data() + std::size_t(y) * width_;
        if (std::any_of(row + left, row + right, [](std::uint8_t mark) { return mark != unchanged; }))
            return true;
    }
    return false;
}

void JpegBlockRegion::composite(const std::vector<PlacedOverlay>& overlays) {
    pixels_.resize(std::size_t(width_) * std::size_t(height_));
    // The sample each pixel column shows, per component (the nearest one: no chroma smoothing).
    std::array<std::vector<int>, maxComponents> columns;
    for (std::size_t ci = 0; ci < components_.size(); ++ci) {
        columns[ci].resize(std::size_t(width_));
        for (int lx = 0; lx < width_; ++lx)
            columns[ci][std::size_t(lx)] = lx / components_[ci].fh;
    }
    const ColourModel colours(space_);
    for (const PlacedOverlay& overlay : overlays) {
        const QRect area = overlay.rect & valid_;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            const auto* source =
                reinterpret_cast<const QRgb*>(overlay.image.constScanLine(y - overlay.rect.top())) -
                overlay.rect.left();
            const int ly = y - origin_.y();
            std::array<const float*, maxComponents> samples{};
            for (std::size_t ci = 0; ci < components_.size(); ++ci)
                samples[ci] = &planes_[ci][std::size_t(ly / components_[ci].fv) *
                                           std::size_t(planeWidth(components_[ci]))];
            const std::size_t row = std::size_t(ly) * width_ - origin_.x();
            for (int x = area.left(); x <= area.right(); ++x) {
                if (source[x] == 0)
                    continue;
                const std::size_t p = row + x;
                QRgb base = pixels_[p];
                if (changed_[p] != blended) {
                    // The pixel as a decoder shows it, rounded and clamped.
                    const auto lx = std::size_t(x - origin_.x());
                    float values[maxComponents] = {};
                    for (std::size_t ci = 0; ci < components_.size(); ++ci)
                        values[ci] = samples[ci][columns[ci][lx]];
                    base = colours.toRgb(values);
                }
                pixels_[p] = blendOverOpaque(source[x], base);
                changed_[p] = blended;
            }
        }
    }
}

// Each sample becomes the mean over its pixels inside the picture, changed pixels contributing their new
// value and the others the sample itself: a partly covered chroma sample moves by the area-weighted mean
// change. Blocks with a changed sample are transformed and quantised again.
void JpegBlockRegion::encode(JBLOCKROW* const* rows) {
    const ColourModel colours(space_);
    for (std::size_t ci = 0; ci < components_.size(); ++ci) {
        const Component& c = components_[ci];
        const ColourModel::Weights weights = colours.weights(int(ci));
        const int stride = planeWidth(c), planeHeight = height_ / c.fv;
        std::vector<std::uint8_t> dirty(std::size_t(stride / 8) * std::size_t(c.v), 0);
        const int validRight = valid_.right() + 1 - origin_.x(),
                  validBottom = valid_.bottom() + 1 - origin_.y();
        for (int sy = 0; sy < planeHeight; ++sy) {
            const int top = sy * c.fv, bottom = std::min(top + c.fv, validBottom);
            float* samples = &planes_[ci][std::size_t(sy) * stride];
            if (c.fh == 1 && c.fv == 1) {
                // One pixel per sample: a changed pixel's value is the sample's.
                if (sy >= validBottom)
                    continue;
                const std::size_t row = std::size_t(sy) * width_;
                for (int sx = 0; sx < std::min(stride, validRight); ++sx)
                    if (changed_[row + sx] != unchanged) {
                        samples[sx] = std::clamp(weights.of(pixels_[row + sx]), 0.0f, 255.0f);
                        dirty[std::size_t(sy / 8) * (stride / 8) + sx / 8] = 1;
                    }
                continue;
            }
            for (int sx = 0; sx < stride; ++sx) {
                const int left = sx * c.fh, right = std::min(left + c.fh, validRight);
                float sum = 0;
                int count = 0, changed = 0;
                for (int ly = top; ly < bottom; ++ly) {
                    const std::size_t row = std::size_t(ly) * width_;
                    for (int lx = left; lx < right; ++lx) {
                        ++count;
                        if (changed_[row + lx] != unchanged) {
                            ++changed;
                            sum += weights.of(pixels_[row + lx]);
                        } else {
                            sum += samples[sx];
                        }
                    }
                }
                if (changed == 0)
                    continue;
                samples[sx] = std::clamp(sum / float(count), 0.0f, 255.0f);
                dirty[std::size_t(sy / 8) * (stride / 8) + sx / 8] = 1;
            }
        }
        replicateEdges(ci);
        for (int by = 0; by < c.v; ++by)
            for (int bx = 0; bx < stride / 8; ++bx)
                if (dirty[std::size_t(by) * (stride / 8) + bx])
                    forwardDct(&planes_[ci][std::size_t(by) * 8 * stride + std::size_t(bx) * 8], stride,
                               c.quant, rows[ci][by][bx]);
    }
}

// Samples past the picture's right or bottom edge are never shown. Giving them the edge's values, as an
// encoder pads, keeps the re-encoded edge blocks free of the contrast between old padding and the stamp.
void JpegBlockRegion::replicateEdges(std::size_t ci) {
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

std::vector<JpegBlockRegion::Stretch> JpegBlockRegion::stretches(const std::vector<PlacedOverlay>& overlays,
                                                                 int mcuWidth, int mcuHeight, int mcusPerRow,
                                                                 int mcuRows) {
    int firstBand = INT_MAX, endBand = 0;
    for (const PlacedOverlay& overlay : overlays) {
        firstBand = std::min(firstBand, overlay.rect.top() / mcuHeight);
        endBand = std::max(endBand, std::min(mcuRows, overlay.rect.bottom() / mcuHeight + 1));
    }
    std::vector<Stretch> found;
    for (int band = firstBand; band < endBand; ++band)
        for (const auto& [first, end] : touchedColumns(overlays, band, mcuWidth, mcuHeight))
            found.push_back({band, first, std::min(end, mcusPerRow)});
    return found;
}

std::vector<std::pair<int, int>> JpegBlockRegion::touchedColumns(const std::vector<PlacedOverlay>& overlays,
                                                                 int band, int mcuWidth, int mcuHeight) {
    // A gap this narrow is coded again with the runs around it rather than splitting them.
    constexpr int bridge = 2;
    const int top = band * mcuHeight, bottom = top + mcuHeight - 1;
    std::vector<char> touched;
    for (const PlacedOverlay& overlay : overlays) {
        const QRect& rect = overlay.rect;
        const int firstRow = std::max(top, rect.top()), lastRow = std::min(bottom, rect.bottom());
        if (firstRow > lastRow || rect.right() < 0)
            continue;
        const int firstColumn = std::max(0, rect.left()) / mcuWidth, lastColumn = rect.right() / mcuWidth;
        if (int(touched.size()) <= lastColumn)
            touched.resize(std::size_t(lastColumn) + 1, 0);
        for (int column = firstColumn; column <= lastColumn; ++column) {
            const int left = std::max(rect.left(), column * mcuWidth) - rect.left();
            const int right = std::min(rect.right(), column * mcuWidth + mcuWidth - 1) - rect.left();
            for (int y = firstRow; y <= lastRow && !touched[std::size_t(column)]; ++y) {
                const auto* row = reinterpret_cast<const QRgb*>(overlay.image.constScanLine(y - rect.top()));
                touched[std::size_t(column)] =
                    std::any_of(row + left, row + right + 1, [](QRgb pixel) { return pixel != 0; });
            }
        }
    }
    std::vector<std::pair<int, int>> runs;
    for (int column = 0; column < int(touched.size()); ++column) {
        if (!touched[std::size_t(column)])
            continue;
        if (!runs.empty() && column <= runs.back().second + bridge)
            runs.back().second = column + 1;
        else
            runs.emplace_back(column, column + 1);
    }
    return runs;
}

} // namespace qm
