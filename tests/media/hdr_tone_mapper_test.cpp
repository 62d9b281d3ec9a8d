#include "media/hdr_tone_mapper.h"
#include "media/video_ffmpeg.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace qm {
namespace {

struct Mapped {
    int luma, cb, cr;
};

// One 2 × 2 block of 10-bit limited-range samples through the mapper.
Mapped mapBlock(const HdrToneMapper& mapper, int luma, int cb = 512, int cr = 512) {
    AvFramePtr source = makeAvFrame(), target = makeAvFrame();
    source->format = AV_PIX_FMT_YUV420P10LE;
    target->format = AV_PIX_FMT_YUV420P;
    for (AVFrame* frame : {source.get(), target.get()}) {
        frame->width = 2;
        frame->height = 2;
        EXPECT_GE(av_frame_get_buffer(frame, 0), 0);
    }
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            reinterpret_cast<std::uint16_t*>(source->data[0] + y * source->linesize[0])[x] =
                static_cast<std::uint16_t>(luma);
    reinterpret_cast<std::uint16_t*>(source->data[1])[0] = static_cast<std::uint16_t>(cb);
    reinterpret_cast<std::uint16_t*>(source->data[2])[0] = static_cast<std::uint16_t>(cr);
    mapper.map(source.get(), target.get());
    return {target->data[0][0], target->data[1][0], target->data[2][0]};
}

int code(double signal) {
    return static_cast<int>(std::lround(64 + 876 * signal));
}

struct GreyCase {
    const char* name;
    AVColorTransferCharacteristic transfer;
    double signal;
    int expected; ///< SDR luma, 16–235
};

class HdrToneMapperGreys : public ::testing::TestWithParam<GreyCase> {};

TEST_P(HdrToneMapperGreys, GreysLandAtTheirSdrLevelAndStayGrey) {
    const GreyCase& row = GetParam();
    const HdrToneMapper mapper(row.transfer, AVCOL_PRI_BT2020, AVCOL_SPC_BT2020_NCL, AVCOL_RANGE_MPEG, 1000);
    const Mapped mapped = mapBlock(mapper, code(row.signal));
    EXPECT_NEAR(mapped.luma, row.expected, 2);
    EXPECT_NEAR(mapped.cb, 128, 1);
    EXPECT_NEAR(mapped.cr, 128, 1);
}

// SDR light is display light over the reference white (203 cd/m²), encoded with gamma 2.4; above 0.8 of
// that white the luminance is rolled off towards the peak (1000 cd/m²), which becomes SDR white.
INSTANTIATE_TEST_SUITE_P(
    Levels, HdrToneMapperGreys,
    ::testing::Values(GreyCase{"HlgBlack", AVCOL_TRC_ARIB_STD_B67, 0, 16},
                      // Scene light 1/12, shown at 1000 · (1/12)^1.2 cd/m² = 50.6: 0.249 of the white.
                      GreyCase{"HlgHalfSignal", AVCOL_TRC_ARIB_STD_B67, 0.5, 139},
                      GreyCase{"HlgPeak", AVCOL_TRC_ARIB_STD_B67, 1, 235},
                      GreyCase{"PqBlack", AVCOL_TRC_SMPTE2084, 0, 16},
                      // 100 cd/m²: 0.493 of the white.
                      GreyCase{"Pq100Nits", AVCOL_TRC_SMPTE2084, 0.5081, 179},
                      GreyCase{"Pq1000NitsPeak", AVCOL_TRC_SMPTE2084, 0.7518, 235}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HdrToneMapper, BrighterInputNeverComesOutDarkerAndTheReferenceWhiteStaysBelowThePeak) {
    for (const auto transfer : {AVCOL_TRC_ARIB_STD_B67, AVCOL_TRC_SMPTE2084}) {
        SCOPED_TRACE(transfer);
        const HdrToneMapper mapper(transfer, AVCOL_PRI_BT2020, AVCOL_SPC_BT2020_NCL, AVCOL_RANGE_MPEG, 1000);
        int previous = 0;
        for (int luma = 64; luma <= 940; luma += 4) {
            const int mapped = mapBlock(mapper, luma).luma;
            EXPECT_GE(mapped, previous) << "at " << luma;
            previous = mapped;
        }
        // The reference white (HLG 75 %, PQ 203 cd/m²) is rolled off only a little, leaving room above it.
        const int white = mapBlock(mapper, code(transfer == AVCOL_TRC_ARIB_STD_B67 ? 0.75 : 0.5807)).luma;
        EXPECT_GT(white, 215);
        EXPECT_LT(white, 232);
    }
}

TEST(HdrToneMapper, ARedStaysRedAndAPeakBelowTheKneeIsNotRolledOff) {
    const HdrToneMapper mapper(AVCOL_TRC_SMPTE2084, AVCOL_PRI_BT2020, AVCOL_SPC_BT2020_NCL, AVCOL_RANGE_MPEG,
                               150);
    // A BT.2020 red at 100 cd/m² grey's signal: red difference up, blue difference down.
    const Mapped red = mapBlock(mapper, code(0.4), 512 - 100, 512 + 300);
    EXPECT_GT(red.cr, 170);
    EXPECT_LT(red.cb, 128);
    // A 150 cd/m² peak lies below 0.8 of the white: nothing is rolled off, 100 cd/m² keeps its SDR level.
    EXPECT_NEAR(mapBlock(mapper, code(0.5081)).luma, 179, 2);
}

} // namespace
} // namespace qm
