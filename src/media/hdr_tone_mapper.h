#pragma once

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include <array>
#include <vector>

namespace qm {

/// Turns HDR frames (PQ or HLG, BT.2020 or BT.709 primaries, 4:2:0 with 10 bits in 16-bit samples) into SDR
/// frames for an encoder that cannot carry HDR: BT.709 primaries, transfer and matrix, limited range,
/// yuv420p.
///
/// Light is taken to display light with the HDR reference white (203 cd/m²) as SDR white; HLG is shown on a
/// 1000 cd/m² display (system gamma 1.2). Above 0.8 of that white the luminance is compressed smoothly
/// into what is left, up to the source's peak (the mastering display's, else 1000 cd/m²); colours keep their
/// hue (the luminance is scaled, then the gamut is cut to BT.709) and are encoded with the BT.1886 display
/// gamma 2.4.
class HdrToneMapper {
public:
    /// True when frames with `transfer` need mapping for an SDR output.
    static bool isHdr(AVColorTransferCharacteristic transfer);

    /// A mapper for frames of `transfer`, `primaries`, `matrix` and `range` whose brightest light is
    /// `peakNits` cd/m² (0: 1000).
    HdrToneMapper(AVColorTransferCharacteristic transfer, AVColorPrimaries primaries, AVColorSpace matrix,
                  AVColorRange range, double peakNits);

    /// Writes the mapped `source` (yuv420p10le) into `target` (yuv420p, same size, writable).
    void map(const AVFrame* source, AVFrame* target) const;

private:
    static constexpr int kSteps = 4096;

    AVColorTransferCharacteristic transfer_;
    bool wideGamut_;
    double lumaRed_, lumaBlue_; ///< the source matrix's red and blue weights
    bool fullRange_;
    double knee_, peak_;         ///< in units of reference white
    std::vector<float> toLight_; ///< signal (kSteps + 1 steps over 0..1) → display light, reference white 1
    std::vector<float> ootfGain_; ///< HLG: scene luminance (steps over 0..1) → display gain, else unused
    std::vector<float> toSignal_; ///< SDR light (steps over 0..1) → BT.1886 signal
};

} // namespace qm
