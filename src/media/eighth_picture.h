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

/// The picture at an eighth of its size, from each block's DC coefficient: one sample per block, as
/// libjpeg's 1/8 scaling decodes it (the dequantised DC over eight, rounded, level-shifted and clamped).
class EighthPicture {
public:
    // `blocksWide`/`blocksHigh`: each component's blocks in an MCU; `quantDc`: each component's DC
    // quantiser (frame order).
    EighthPicture(const jpeg_decompress_struct& info, int mcusPerRow, int mcuRows,
                  std::span<const int> blocksWide, std::span<const int> blocksHigh,
                  std::span<const int> quantDc)
        : info_(&info), mcusPerRow_(mcusPerRow) {
        for (std::size_t ci = 0; ci < quantDc.size(); ++ci) {
            planes_[ci].stride = mcusPerRow * blocksWide[ci];
            planes_[ci].wide = blocksWide[ci];
            planes_[ci].high = blocksHigh[ci];
            planes_[ci].quantDc = quantDc[ci];
            planes_[ci].samples.assign(
                std::size_t(planes_[ci].stride) * std::size_t(mcuRows * blocksHigh[ci]), 128);
        }
        components_ = quantDc.size();
    }

    void put(const McuBlock& block, std::int64_t mcu, int dc) {
        Plane& plane = planes_[std::size_t(block.frameComponent)];
        const std::int64_t row = mcu / mcusPerRow_, column = mcu % mcusPerRow_;
        const std::int64_t x = column * plane.wide + block.dx, y = row * plane.high + block.dy;
        const int value = ((dc * plane.quantDc + 4) >> 3) + 128;
        plane.samples[std::size_t(y * plane.stride + x)] = std::uint8_t(std::clamp(value, 0, 255));
    }
    // Some of the data could not be read: no picture.
    void fail() { failed_ = true; }

    // RGB32, ⌈width / 8⌉ × ⌈height / 8⌉ pixels, chroma from the nearest sample; null when it failed.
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
                columns[ci].push_back(std::size_t(x * info_->comp_info[ci].h_samp_factor / maxH));
        for (int y = 0; y < height; ++y) {
            auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
            std::array<const std::uint8_t*, JpegBlockRegion::maxComponents> samples{};
            for (std::size_t ci = 0; ci < components_; ++ci)
                samples[ci] =
                    planes_[ci].samples.data() + std::size_t(y * info_->comp_info[ci].v_samp_factor / maxV) *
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
        int stride = 0, wide = 1, high = 1, quantDc = 1;
    };

    const jpeg_decompress_struct* info_;
    int mcusPerRow_;
    std::size_t components_ = 0;
    std::array<Plane, JpegBlockRegion::maxComponents> planes_;
    bool failed_ = false;
};

} // namespace qm
