/*
 * Checks the photo geometry helpers against worked numbers. It fits a preview of a photo to a
 * screen, derives the multipliers from preview points to photo pixels, maps a preview rectangle
 * onto the photo, and clamps the resulting element. In the table, a landscape photo fills the
 * screen width. A portrait or square photo takes 0.8 of the screen height (844 × 0.8 = 675.2)
 * unless that would be wider than the screen, in which case the width is capped: 3000 × 4000 at
 * 675.2 tall would be 506.4 wide, so it becomes 390 × 520.
 */
#include "pipeline/photo_geometry.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

constexpr double kTolerance = 1e-9;

// Mapped values carry the rounding of the multipliers, so rectangles are compared field by field
// within 1e-6.
void expectRect(const QRectF& actual, const QRectF& expected, const char* name) {
    EXPECT_NEAR(actual.x(), expected.x(), 1e-6) << name;
    EXPECT_NEAR(actual.y(), expected.y(), 1e-6) << name;
    EXPECT_NEAR(actual.width(), expected.width(), 1e-6) << name;
    EXPECT_NEAR(actual.height(), expected.height(), 1e-6) << name;
}

TEST(PhotoGeometry, FitPreviewSize) {
    struct Row {
        const char* name;
        QSizeF screen;
        QSizeF photo;
        QSizeF preview;
    };
    const QSizeF phone(390, 844);
    const Row rows[] = {
        {"landscape 4:3", phone, {4000, 3000}, {390, 292.5}},
        {"portrait too wide at four fifths", phone, {3000, 4000}, {390, 520}},
        {"square takes the portrait branch", phone, {300, 300}, {390, 390}},
        {"tall portrait fits four fifths", phone, {1080, 1920}, {1080 * 675.2 / 1920, 675.2}},
        {"very tall portrait", phone, {1000, 3000}, {1000 * 675.2 / 3000, 675.2}},
        {"small landscape is scaled up", phone, {200, 100}, {390, 195}},
        {"small screen", {320, 568}, {3000, 4000}, {320, 4000 * 320.0 / 3000}},
        {"portrait exactly at the width", {390, 844}, {390, 675.2}, {390, 675.2}},
    };
    for (const Row& row : rows) {
        const QSizeF preview = fitPreviewSize(row.screen, row.photo);
        EXPECT_NEAR(preview.width(), row.preview.width(), kTolerance) << row.name;
        EXPECT_NEAR(preview.height(), row.preview.height(), kTolerance) << row.name;
    }
}

// A 4000 × 3000 photo shown 390 wide gives 4000 / 390 ≈ 10.256 on both axes, since 3000 / 292.5 is
// the same ratio.
TEST(PhotoGeometry, MultipliersOfTheLandscapeCase) {
    const QSizeF photo(4000, 3000);
    const PhotoScale scale = photoScale(photo, fitPreviewSize({390, 844}, photo));
    EXPECT_NEAR(scale.widthMultiplier, 4000.0 / 390, kTolerance);
    EXPECT_NEAR(scale.heightMultiplier, 4000.0 / 390, kTolerance);
    EXPECT_EQ(scale.imageSize, photo);
}

TEST(PhotoGeometry, OverlayElementMapping) {
    const QSizeF landscape(4000, 3000);
    const PhotoScale scale = photoScale(landscape, {390, 292.5});
    const double m = 4000.0 / 390;
    // The width limit is the photo width less 20 preview points in pixels, 4000 − 20 × 10.256 ≈
    // 3794.9, which is exactly 370 preview points. A wider element is narrowed to it with its
    // height scaled to keep the 4:1 aspect, and 369 points stays as mapped.
    const double limit = 4000 - 20 * m;
    struct Row {
        const char* name;
        QRectF preview;
        QRectF element;
    };
    const Row rows[] = {
        {"scaled by the multipliers", {10, 200, 185, 46.25}, {10 * m, 200 * m, 185 * m, 46.25 * m}},
        {"full slider gets exactly the corrected width", {0, 200, 370, 92.5}, {0, 200 * m, limit, limit / 4}},
        {"wider than the limit is narrowed, aspect kept",
         {-5, 10, 380, 95},
         {-5 * m, 10 * m, limit, limit / 4}},
        {"just under the limit is untouched", {0, 0, 369, 10}, {0, 0, 369 * m, 10 * m}},
    };
    for (const Row& row : rows)
        expectRect(makeOverlayElement(row.preview, scale), row.element, row.name);
}

// Only two corrections are made. A negative x becomes 0, and a bottom past the photo moves y up to
// 3000 − 100 = 2900. A negative y and a right edge past the photo are left as they are.
TEST(PhotoGeometry, ClampsOfThePhotoElement) {
    const QSizeF photo(4000, 3000);
    struct Row {
        const char* name;
        QRectF element;
        QRectF clamped;
    };
    const Row rows[] = {
        {"inside stays", {100, 200, 300, 100}, {100, 200, 300, 100}},
        {"negative x becomes 0", {-40, 200, 300, 100}, {0, 200, 300, 100}},
        {"below the bottom is pulled up onto the last row", {100, 2950, 300, 100}, {100, 2900, 300, 100}},
        {"exactly on the last row stays", {100, 2900, 300, 100}, {100, 2900, 300, 100}},
        {"above the top stays", {100, -30, 300, 100}, {100, -30, 300, 100}},
        {"beyond the right edge stays", {3900, 100, 300, 100}, {3900, 100, 300, 100}},
        {"both corrections", {-1, 3500, 300, 100}, {0, 2900, 300, 100}},
    };
    for (const Row& row : rows)
        expectRect(clampElementToPhoto(row.element, photo), row.clamped, row.name);
}

} // namespace
} // namespace qm
