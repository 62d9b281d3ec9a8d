/*
 * Checks the bundled logo SVG files against what the stamp's tinting needs. kLogoNames drives all
 * three tests. The logos folder must hold exactly those files. Each source may paint only in
 * "#000" or "none", with no text, images, styles, gradients or use elements. Each must render
 * through QSvgRenderer to black ink that covers a sensible share of a transparent image, with
 * logoFile locating the files and readText reading them whole.
 */
#include "platform/app_paths.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace qm {
namespace {

namespace fs = std::filesystem;

// The built-in logos in their index order, then the add tile of the custom logo list.
const std::vector<std::string> kLogoNames = {
    "Logo8",   "Logo9",     "Logo10",    "Logo11",    "Logo12",  "Logo13",  "Logo14",  "Logo15",
    "Logo16",  "camera3",   "camera5",   "Nubia",     "Samsung", "Shape 1", "Shape 2", "Shape",
    "Shape 3", "Shape 4",   "Shape 5",   "Shape 6",   "Shape 7", "Shape 8", "Shape 9", "Shape 10",
    "ulefone", "ulefone 1", "ulefone 2", "ulefone 3", "ic_add",
};

fs::path logoFile(const std::string& name) {
    return AppPaths::resourcesDir() / "logos" / (name + ".svg");
}

// A file that cannot be opened yields an empty string, so the caller's isEmpty assertion reports
// it the same way as an empty file.
QString readText(const fs::path& path) {
    QFile file(QString::fromStdString(path.string()));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

TEST(LogoArtwork, FolderHoldsExactlyTheNamedLogos) {
    // Guards the list itself (28 built-in logos plus the add tile), so a name lost from the vector
    // fails here and not only in the set comparison, where duplicates would collapse.
    ASSERT_EQ(kLogoNames.size(), 29u);
    std::set<std::string> files;
    // Every entry counts, subfolders and non-SVG files included, so any stray file breaks the
    // equality below.
    for (const auto& entry : fs::directory_iterator(AppPaths::resourcesDir() / "logos"))
        files.insert(entry.path().filename().string());
    std::set<std::string> expected;
    for (const std::string& name : kLogoNames)
        expected.insert(name + ".svg");
    EXPECT_EQ(files, expected);
}

// Tinting paints over the artwork's alpha, so the artwork must be one colour: shapes filled or stroked
// in black, no text, pictures, styles or gradients that could carry another colour.
TEST(LogoArtwork, SourcesUseOnlyBlackShapes) {
    // Group 2 is the quoted value; only double-quoted attributes match, which is why the forbidden
    // pattern rejects style attributes separately.
    const QRegularExpression paint(R"((fill|stroke)\s*=\s*"([^"]*)\")");
    const QRegularExpression forbidden(
        R"(<(text|image|style|linearGradient|radialGradient|use)\b|style\s*=)");
    for (const std::string& name : kLogoNames) {
        SCOPED_TRACE(name);
        const QString text = readText(logoFile(name));
        ASSERT_FALSE(text.isEmpty());
        EXPECT_FALSE(forbidden.match(text).hasMatch()) << forbidden.match(text).captured(0).toStdString();
        int painted = 0;
        for (auto it = paint.globalMatch(text); it.hasNext();) {
            const QString value = it.next().captured(2);
            // Only these two literal spellings pass, so any other spelling of black fails as well.
            EXPECT_TRUE(value == "#000" || value == "none") << value.toStdString();
            // The bool adds 1 for each black paint, so a file whose every paint is "none" fails
            // the check below.
            painted += value == "#000";
        }
        EXPECT_GT(painted, 0);
    }
}

TEST(LogoArtwork, EveryLogoRendersAsBlackShapesOnTransparency) {
    for (const std::string& name : kLogoNames) {
        SCOPED_TRACE(name);
        QSvgRenderer renderer(QString::fromStdString(logoFile(name).string()));
        ASSERT_TRUE(renderer.isValid());
        const QRectF box = renderer.viewBoxF();
        ASSERT_GT(box.height(), 0);
        // The stamp sizes the logo view by the image's width/height ratio: square-ish, at most a bit wide.
        const double ratio = box.width() / box.height();
        EXPECT_GE(ratio, 0.8);
        EXPECT_LE(ratio, 1.8);

        for (const int height : {24, 96}) {
            // Width follows the view box ratio; for example, a ratio of 1.5 at height 24 gives a
            // 36 by 24 image.
            QImage image(qRound(height * ratio), height, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            renderer.render(&painter);
            painter.end();
            // Unpremultiplied, so the colour channels are read as stored and not scaled by alpha.
            image = image.convertToFormat(QImage::Format_ARGB32);

            int covered = 0, solid = 0, coloured = 0;
            for (int y = 0; y < image.height(); ++y) {
                const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
                for (int x = 0; x < image.width(); ++x) {
                    const QRgb pixel = line[x];
                    if (qAlpha(pixel) == 0)
                        continue;
                    ++covered;
                    solid += qAlpha(pixel) == 255;
                    coloured += qRed(pixel) != 0 || qGreen(pixel) != 0 || qBlue(pixel) != 0;
                }
            }
            // For a 96 by 96 image the area is 9216, so ink must cover more than 921 and fewer
            // than 8294 pixels.
            const int area = image.width() * image.height();
            SCOPED_TRACE(height);
            EXPECT_EQ(coloured, 0);
            EXPECT_GT(covered, area / 10) << "too little ink";
            EXPECT_LT(covered, area * 9 / 10) << "too little transparency";
            // Fully opaque pixels are required only at 96, where more than 460 of 9216 must be
            // solid.
            if (height >= 96)
                EXPECT_GT(solid, area / 20) << "no solid ink to tint";
        }
    }
}

} // namespace
} // namespace qm
