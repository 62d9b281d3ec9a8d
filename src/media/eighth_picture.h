#pragma once

#include "media/jpeg_block_region.h"

#include <QImage>

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace qm {

/// One block of an MCU, in the order the scan sends them.
struct McuBlock {
    int scanComponent = 0, frameComponent = 0, dx = 0, dy = 0;
};

/// The picture at an eighth of its size as libjpeg's 1/8 scaling decodes it. A component sampled at the
/// picture's full resolution gives one sample per block, its dequantised DC over eight. A component sampled
/// at half of it or less both ways (the chroma of 4:2:0) gives 2 × 2 samples per block, from libjpeg's 2 × 2
/// reduced inverse DCT of the block's low coefficients, so that its samples are not spread further than
/// the picture's pixels; the rest is spread by repeating samples, as libjpeg does at this scale.
class EighthPicture {
public:
    // `blocksWide`/`blocksHigh`: each component's blocks in an MCU; `quant`: each component's quantisation
    // table, natural order (frame order).
    EighthPicture(const jpeg_decompress_struct& info, int mcusPerRow, int mcuRows,
                  std::span<const int> blocksWide, std::span<const int> blocksHigh,
                  std::span<const UINT16* const> quant)
        : info_(&info), mcusPerRow_(mcusPerRow) {
        for (std::size_t ci = 0; ci < quant.size(); ++ci) {
            Plane& plane = planes_[ci];
            const jpeg_component_info& comp = info.comp_info[ci];
            // libjpeg doubles a component's output block while both sampling factors still divide the
            // largest ones after doubling (see jpeg_core_output_dimensions).
            while (plane.scale < DCTSIZE &&
                   info.max_h_samp_factor % (comp.h_samp_factor * plane.scale * 2) == 0 &&
                   info.max_v_samp_factor % (comp.v_samp_factor * plane.scale * 2) == 0)
                plane.scale *= 2;
            if (plane.scale > 2)
                failed_ = true;
            plane.stride = mcusPerRow * blocksWide[ci] * plane.scale;
            plane.wide = blocksWide[ci];
            plane.high = blocksHigh[ci];
            plane.quant = quant[ci];
            plane.samples.assign(
                std::size_t(plane.stride) * std::size_t(mcuRows * blocksHigh[ci] * plane.scale), 128);
        }
        components_ = quant.size();
    }

    // Whether the samples of component `frameComponent` come from more of a block than its DC coefficient:
    // put() must then be given the whole block.
    bool needsBlock(int frameComponent) const { return planes_[std::size_t(frameComponent)].scale > 1; }

    // A block's DC coefficient, for a component that needs no more of it.
    void put(const McuBlock& block, std::int64_t mcu, int dc) {
        Plane& plane = planes_[std::size_t(block.frameComponent)];
        const std::int64_t row = mcu / mcusPerRow_, column = mcu % mcusPerRow_;
        const std::int64_t x = column * plane.wide + block.dx, y = row * plane.high + block.dy;
        plane.samples[std::size_t(y * plane.stride + x)] = rangeLimit(descale(dc * plane.quant[0], 3));
    }

    // A whole block (natural order, quantised).
    void put(const McuBlock& block, std::int64_t mcu, const JCOEF* coefficients) {
        Plane& plane = planes_[std::size_t(block.frameComponent)];
        if (plane.scale == 1)
            return put(block, mcu, coefficients[0]);
        const std::int64_t row = mcu / mcusPerRow_, column = mcu % mcusPerRow_;
        const std::int64_t x = (column * plane.wide + block.dx) * 2, y = (row * plane.high + block.dy) * 2;
        const std::array<std::uint8_t, 4> samples = inverse2x2(coefficients, plane.quant);
        plane.samples[std::size_t(y * plane.stride + x)] = samples[0];
        plane.samples[std::size_t(y * plane.stride + x + 1)] = samples[1];
        plane.samples[std::size_t((y + 1) * plane.stride + x)] = samples[2];
        plane.samples[std::size_t((y + 1) * plane.stride + x + 1)] = samples[3];
    }

    // Some of the data could not be read: no picture.
    void fail() { failed_ = true; }

    // RGB32, ⌈width / 8⌉ × ⌈height / 8⌉ pixels; null when it failed.
    QImage image() const {
        if (failed_)
            return {};
        const int width = int((info_->image_width + 7) / 8), height = int((info_->image_height + 7) / 8);
        QImage out(width, height, QImage::Format_RGB32);
        if (out.isNull())
            return out;
        const int maxH = info_->max_h_samp_factor, maxV = info_->max_v_samp_factor;
        // The sample of each component every pixel column shows.
        std::array<std::vector<std::size_t>, JpegBlockRegion::maxComponents> columns;
        for (std::size_t ci = 0; ci < components_; ++ci)
            for (int x = 0; x < width; ++x)
                columns[ci].push_back(
                    std::size_t(x * info_->comp_info[ci].h_samp_factor * planes_[ci].scale / maxH));
        for (int y = 0; y < height; ++y) {
            auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
            std::array<const std::uint8_t*, JpegBlockRegion::maxComponents> samples{};
            for (std::size_t ci = 0; ci < components_; ++ci)
                samples[ci] = planes_[ci].samples.data() +
                              std::size_t(y * info_->comp_info[ci].v_samp_factor * planes_[ci].scale / maxV) *
                                  std::size_t(planes_[ci].stride);
            for (int x = 0; x < width; ++x) {
                float c[JpegBlockRegion::maxComponents] = {};
                for (std::size_t ci = 0; ci < components_; ++ci)
                    c[ci] = samples[ci][columns[ci][std::size_t(x)]];
                row[x] = JpegBlockRegion::displayed(info_->jpeg_color_space, c);
            }
        }
        return out;
    }

private:
    struct Plane {
        std::vector<std::uint8_t> samples;
        int stride = 0, wide = 1, high = 1, scale = 1;
        const UINT16* quant = nullptr;
    };

    // libjpeg's rounding shift, and its output range limit: a level-shifted value clamped to 0–255, taken
    // (as libjpeg takes it) modulo 1024 first.
    static std::int64_t descale(std::int64_t value, int bits) {
        return (value + (std::int64_t(1) << (bits - 1))) >> bits;
    }
    static std::uint8_t rangeLimit(std::int64_t value) {
        const int masked = int(value & 1023);
        return std::uint8_t(masked < 128   ? masked + 128
                            : masked < 384 ? 255
                            : masked < 896 ? 0
                                           : masked - 896);
    }

    // libjpeg's reduced 2 × 2 inverse DCT (jpeg_idct_2x2, integer): rows and columns 0, 1, 3, 5 and 7 of
    // the block, in two passes with the same fixed-point constants, roundings and shortcuts for zero terms.
    static std::array<std::uint8_t, 4> inverse2x2(const JCOEF* block, const UINT16* quant) {
        constexpr int constBits = 13, pass1Bits = 2;
        constexpr std::int64_t c7 = -5906, c5 = 6967, c3 = -10426, c1 = 29692;
        constexpr int used[] = {0, 1, 3, 5, 7};
        std::array<std::array<std::int64_t, DCTSIZE>, 2> work{};
        for (const int column : used) {
            const auto at = [&](int row) {
                return std::int64_t(block[row * DCTSIZE + column]) * quant[row * DCTSIZE + column];
            };
            if (block[DCTSIZE + column] == 0 && block[3 * DCTSIZE + column] == 0 &&
                block[5 * DCTSIZE + column] == 0 && block[7 * DCTSIZE + column] == 0) {
                work[0][std::size_t(column)] = work[1][std::size_t(column)] = at(0) * (1 << pass1Bits);
                continue;
            }
            const std::int64_t even = at(0) * (std::int64_t(1) << (constBits + 2));
            const std::int64_t odd = at(7) * c7 + at(5) * c5 + at(3) * c3 + at(1) * c1;
            work[0][std::size_t(column)] = descale(even + odd, constBits - pass1Bits + 2);
            work[1][std::size_t(column)] = descale(even - odd, constBits - pass1Bits + 2);
        }
        std::array<std::uint8_t, 4> out{};
        for (std::size_t row = 0; row < 2; ++row) {
            const auto& w = work[row];
            if (w[1] == 0 && w[3] == 0 && w[5] == 0 && w[7] == 0) {
                out[2 * row] = out[2 * row + 1] = rangeLimit(descale(w[0], pass1Bits + 3));
                continue;
            }
            const std::int64_t even = w[0] * (std::int64_t(1) << (constBits + 2));
            const std::int64_t odd = w[7] * c7 + w[5] * c5 + w[3] * c3 + w[1] * c1;
            out[2 * row] = rangeLimit(descale(even + odd, constBits + pass1Bits + 3 + 2));
            out[2 * row + 1] = rangeLimit(descale(even - odd, constBits + pass1Bits + 3 + 2));
        }
        return out;
    }

    const jpeg_decompress_struct* info_;
    int mcusPerRow_;
    std::size_t components_ = 0;
    std::array<Plane, JpegBlockRegion::maxComponents> planes_;
    bool failed_ = false;
};

} // namespace qm
