#include "stamp/large_raster.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace qm {
namespace {

// Small and large rasters alike are premultiplied ARGB of the asked size that can be drawn on and copied;
// a copy owns its pixels after the original is gone.
TEST(LargeRaster, GivesAWritableImageOfTheAskedSize) {
    for (const QSize size : {QSize(40, 30), QSize(3000, 600), QSize(2846, 580)}) {
        SCOPED_TRACE(size.width());
        QImage copy;
        {
            QImage image = largeRaster(size);
            ASSERT_EQ(image.size(), size);
            EXPECT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter(&image).fillRect(QRect(0, size.height() - 1, size.width(), 1), Qt::red);
            copy = image;
            image.setPixel(0, 0, qRgb(0, 0, 255));
        }
        EXPECT_EQ(copy.pixel(size.width() - 1, size.height() - 1), qRgb(255, 0, 0));
        EXPECT_EQ(copy.pixel(0, 0), 0u);
    }
    EXPECT_TRUE(largeRaster(QSize(0, 10)).isNull());
}

} // namespace
} // namespace qm
