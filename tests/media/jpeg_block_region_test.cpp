#include "media/jpeg_block_region.h"

#include <QImage>

#include <gtest/gtest.h>

namespace qm {
namespace {

using Runs = std::vector<std::pair<int, int>>;

// A transparent overlay at `rect` with opaque pixels at `inked` (picture coordinates).
PlacedOverlay overlayWithInk(const QRect& rect, const std::vector<QPoint>& inked) {
    QImage image(rect.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    for (const QPoint& point : inked)
        image.setPixel(point - rect.topLeft(), qRgba(200, 10, 10, 255));
    return {image, rect};
}

struct ColumnsCase {
    const char* name;
    std::vector<PlacedOverlay> overlays;
    Runs expected; // in band 1 of 16 × 16 MCUs: picture rows 16 to 31
};

// Only MCU columns holding a pixel an overlay changes are coded again; gaps of up to two columns are
// taken along rather than split.
TEST(JpegBlockRegion, TouchedColumnsAreThoseWithInkInTheBand) {
    const QRect wide(0, 0, 160, 48);
    const std::vector<ColumnsCase> cases = {
        {"one inked pixel", {overlayWithInk(wide, {{40, 20}})}, {{2, 3}}},
        {"ink only above the band", {overlayWithInk(wide, {{40, 5}})}, {}},
        {"ink on the band's last row", {overlayWithInk(wide, {{40, 31}})}, {{2, 3}}},
        {"wholly transparent", {overlayWithInk(wide, {})}, {}},
        {"a gap of two columns is taken along", {overlayWithInk(wide, {{8, 20}, {56, 20}})}, {{0, 4}}},
        {"a gap of three columns splits", {overlayWithInk(wide, {{8, 20}, {72, 20}})}, {{0, 1}, {4, 5}}},
        {"an overlay off the left edge",
         {overlayWithInk(QRect(-20, 10, 60, 20), {{-5, 20}, {30, 25}})},
         {{1, 2}}},
        {"two overlays",
         {overlayWithInk(QRect(100, 20, 50, 10), {{100, 20}, {149, 29}}), overlayWithInk(wide, {{20, 16}})},
         {{1, 2}, {6, 10}}},
    };
    for (const ColumnsCase& c : cases)
        EXPECT_EQ(JpegBlockRegion::touchedColumns(c.overlays, 1, 16, 16), c.expected) << c.name;
}

} // namespace
} // namespace qm
