#pragma once

#include "media/overlay_placement.h"

#include <QPoint>
#include <QRect>

#include <array>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include <jpeglib.h>

namespace qm {

/// Decodes, blends and re-encodes the blocks of one stretch of whole MCUs of a JPEG in the DCT coefficient
/// domain: MCU row `band`, MCU columns [firstColumn, endColumn) (an MCU is an iMCU: 8·max sampling factor
/// pixels a side). Samples of pixels no overlay changes keep their exact (unrounded) decoded values, so
/// re-encoding a block leaves the parts the stamp does not cover as they were; blocks in which no sample
/// changes keep their coefficients.
class JpegBlockRegion {
public:
    static constexpr int maxComponents = 3;

    /// One colour component, in frame order.
    struct Component {
        const UINT16* quant = nullptr; ///< quantisation table, natural order
        int h = 1, v = 1;              ///< sampling factors
        int fh = 1, fv = 1;            ///< pixels per sample, horizontally and vertically
    };

    /// The components of `info` (a header just read), or an empty list when one has no quantisation table.
    static std::vector<Component> components(const jpeg_decompress_struct& info);

    /// The pixel a decoder shows for one sample of each component (level-shifted, not rounded) in the
    /// picture's colour space `space`: rounded and clamped, YCbCr converted with the JFIF matrix.
    static QRgb displayed(J_COLOR_SPACE space, const float* samples);

    /// Runs of MCU columns in `band` holding a pixel some overlay changes (one not wholly transparent),
    /// merged where they touch or only a column or two lie between them.
    static std::vector<std::pair<int, int>> touchedColumns(const std::vector<PlacedOverlay>& overlays,
                                                           int band, int mcuWidth, int mcuHeight);

    /// One stretch of MCUs under the stamp: MCU row `band`, columns [first, end).
    struct Stretch {
        int band = 0, first = 0, end = 0;
    };
    /// The stretches of every MCU row holding a pixel some overlay changes (see touchedColumns), row by row,
    /// in a picture of `mcusPerRow` × `mcuRows` MCUs.
    static std::vector<Stretch> stretches(const std::vector<PlacedOverlay>& overlays, int mcuWidth,
                                          int mcuHeight, int mcusPerRow, int mcuRows);

    JpegBlockRegion(const jpeg_decompress_struct& info, std::span<const Component> components, int band,
                    int firstColumn, int endColumn);

    /// Blends `overlays` into the blocks. `rows[c][r]` is block row r (0 to v − 1) of component c within
    /// the band, starting at the region's first block (column firstColumn · h).
    void blend(const std::vector<PlacedOverlay>& overlays, JBLOCKROW* const* rows);
    /// The same with the blocks of component c held block row after block row in `blocks[c]`, `rowLength[c]`
    /// blocks a row.
    void blend(const std::vector<PlacedOverlay>& overlays, std::span<JBLOCK* const> blocks,
               std::span<const int> rowLength);

private:
    // What the overlays do to a pixel of the region.
    enum Mark : std::uint8_t { unchanged, covered, blended };

    int planeWidth(const Component& c) const { return width_ / c.fh; }
    bool markCovered(const std::vector<PlacedOverlay>& overlays);
    bool blockCovered(const Component& c, int bx, int by) const;
    void decode(JBLOCKROW* const* rows);
    void composite(const std::vector<PlacedOverlay>& overlays);
    void encode(JBLOCKROW* const* rows);
    void replicateEdges(std::size_t ci);

    std::span<const Component> components_;
    J_COLOR_SPACE space_;
    QPoint origin_;
    int width_ = 0, height_ = 0;
    QRect valid_;
    std::array<std::vector<float>, maxComponents> planes_;
    std::vector<QRgb> pixels_;
    std::vector<std::uint8_t> changed_;
};

} // namespace qm
