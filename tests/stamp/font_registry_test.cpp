/*
 * Checks FontRegistry against the shipped fonts.json table and against small tables written into
 * temporary folders. readTable parses the shipped table, resolving relative file paths beside it,
 * and the tests compare what the registry returns with each row and with the font file read
 * directly. Unknown names fall back to the system sans with one console line per name. Rows whose
 * file is missing, unreadable or of another family are left out. The temporary tables copy a
 * Roboto file from the system font folder, so those tests need it installed.
 */
#include "platform/app_paths.h"
#include "stamp/font_registry.h"
#include "support/console_capture.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRawFont>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <set>

namespace qm {
namespace {

namespace fs = std::filesystem;

// One row of the table, with file already made absolute.
struct TableRow {
    std::string name;
    fs::path file;
    QString family;
    QString style;
};

// A table that cannot be opened is reported, but parsing still runs and yields no rows, so the
// later count checks fail.
std::vector<TableRow> readTable() {
    const fs::path table = AppPaths::resourcesDir() / "fonts.json";
    QFile file(QString::fromStdString(table.string()));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << table;
    std::vector<TableRow> rows;
    for (const QJsonValue& value :
         QJsonDocument::fromJson(file.readAll()).object().value("fonts").toArray()) {
        const QJsonObject row = value.toObject();
        fs::path path = row.value("file").toString().toStdString();
        // Relative paths are taken from the folder that holds fonts.json, the rule the
        // temporary-table tests also expect of the registry.
        if (path.is_relative())
            path = table.parent_path() / path;
        rows.push_back({row.value("name").toString().toStdString(), path, row.value("family").toString(),
                        row.value("style").toString()});
    }
    return rows;
}

// Every font name the style lists store, and the faces the other screens ask for.
const std::vector<std::string> kStoredNames = {
    "Helvetica Neue",
    "DancingScript",
    "TRACEROUTE",
    "Yellowtail",
    "AdineKirnberg-Script",
    "Amita-Regular",
    "Amita-Bold",
    "Bilbo-Regular",
    "BilboSwashCaps-Regular",
    "Calibri",
    "CalligraphiaOne",
    "Captureit",
    "CHAWP",
    "Codystar",
    "ComingSoon",
    "Cookie-Regular",
    "Digital-7",
    "EdoSZ",
    "Felipa-Regular",
    "ForeverBrushScript",
    "HarvestBarnDEMO-Regular",
    "ImpactLabelReversed",
    "Julee-Regular",
    "KrugmannBrush",
    "LakkiReddy",
    "LoveYaLikeASister-Regular",
    "Madjumbles",
    "PatrickHand-Regular",
    "PatrickHandSC-Regular",
    "ReenieBeanie",
    "ShutterStone-Standard",
    "Sportrop-Regular",
    "Sullivan-Bevel",
    "Tillana-Regular",
    "Trebuchet MS",
    "VastShadow-Regular",
    "Roboto-Regular",
    "Roboto-Medium",
};

// Sums the horizontal advance of every glyph of the text in this raw font, giving the width a
// layout would measure.
double advanceOf(const QRawFont& font, const QString& text) {
    const QList<quint32> glyphs = font.glyphIndexesForString(text);
    const QList<QPointF> advances = font.advancesForGlyphIndexes(glyphs);
    return std::accumulate(advances.begin(), advances.end(), 0.0,
                           [](double sum, const QPointF& advance) { return sum + advance.x(); });
}

TEST(FontRegistry, TableHoldsEveryStoredNameOnce) {
    const std::vector<TableRow> rows = readTable();
    std::set<std::string> tableNames;
    for (const TableRow& row : rows)
        EXPECT_TRUE(tableNames.insert(row.name).second) << row.name << " appears twice";
    for (const std::string& name : kStoredNames)
        EXPECT_TRUE(tableNames.contains(name)) << name;
    // 38 stored names and a table of the same size mean the table holds no names beyond them.
    EXPECT_EQ(kStoredNames.size(), 38u);
    EXPECT_EQ(rows.size(), kStoredNames.size());
    // The shared registry must have registered every row of the table.
    EXPECT_EQ(FontRegistry::shared().names().size(), rows.size());
}

TEST(FontRegistry, EveryNameGivesTheFaceOfItsFile) {
    // Capture starts before the registry is used, so any load message for a listed font fails the
    // final check.
    test::ConsoleCapture console;
    const FontRegistry& registry = FontRegistry::shared();
    const QString sample = "Quillmark 0123 Shot By";
    for (const TableRow& row : readTable()) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(fs::is_regular_file(row.file)) << row.file;
        EXPECT_TRUE(registry.has(row.name));

        // Asking for 24 points must give exactly that size and the family and style written in the
        // table.
        const QFont font = registry.font(row.name, 24);
        EXPECT_DOUBLE_EQ(font.pointSizeF(), 24);
        const QFontInfo info(font);
        EXPECT_EQ(info.family(), row.family);
        EXPECT_EQ(info.styleName(), row.style);

        // The face Qt draws with has the glyph advances of the file itself, so the metrics the layout
        // measures are the file's and not those of some other installed face of the family.
        const QRawFont used = QRawFont::fromFont(font);
        // The file is opened directly at the pixel size Qt chose, so both raw fonts are measured
        // at the same size.
        const QRawFont direct(QString::fromStdString(row.file.string()), used.pixelSize());
        ASSERT_TRUE(direct.isValid());
        EXPECT_EQ(used.styleName(), direct.styleName());
        EXPECT_NEAR(advanceOf(used, sample), advanceOf(direct, sample), 0.01);
    }
    EXPECT_TRUE(console.lines().empty());
}

TEST(FontRegistry, FacesOfOneFamilyKeepTheirWeights) {
    const std::pair<std::string, std::string> pairs[] = {
        {"Amita-Regular", "Amita-Bold"},
        {"Roboto-Regular", "Roboto-Medium"},
    };
    const FontRegistry& registry = FontRegistry::shared();
    const QString sample = "Captured On Quillmark";
    // Each pair shares a family, so only the weight tells them apart: the lighter face must weigh
    // less and measure a different width.
    for (const auto& [lighter, heavier] : pairs) {
        SCOPED_TRACE(lighter + " / " + heavier);
        const QFont light = registry.font(lighter, 20);
        const QFont heavy = registry.font(heavier, 20);
        EXPECT_EQ(QFontInfo(light).family(), QFontInfo(heavy).family());
        EXPECT_LT(QFontInfo(light).weight(), QFontInfo(heavy).weight());
        EXPECT_NE(QFontMetricsF(light).horizontalAdvance(sample),
                  QFontMetricsF(heavy).horizontalAdvance(sample));
    }
}

TEST(FontRegistry, UnknownNameFallsBackToTheDefaultSansAndSaysSoOnce) {
    test::ConsoleCapture console;
    const FontRegistry& registry = FontRegistry::shared();
    const std::string name = "NoSuchFace-Regular";
    EXPECT_FALSE(registry.has(name));
    // Asked for twice at different sizes, yet only one line is expected, because the message is
    // printed on first use only.
    const QFont first = registry.font(name, 18);
    const QFont second = registry.font(name, 30);
    // The fallback is the system's general font, and the requested size is still applied.
    EXPECT_EQ(first.family(), QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
    EXPECT_DOUBLE_EQ(second.pointSizeF(), 30);
    EXPECT_EQ(console.lines(),
              std::vector<std::string>{"font NoSuchFace-Regular not found; using the default sans"});
}

// A table of its own: relative paths resolve beside the table; a missing file or a family the file does
// not hold leaves the name out, with one line each while loading and one more on first use.
TEST(FontRegistry, TableRowsThatCannotLoadAreLeftOut) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const fs::path root = dir.path().toStdString();
    const fs::path source = "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Medium.ttf";
    fs::copy_file(source, root / "face.ttf");
    std::ofstream(root / "fonts.json") << R"({"fonts": [
        {"name": "Here", "file": "face.ttf", "family": "Roboto", "style": "Medium"},
        {"name": "Gone", "file": "missing.ttf", "family": "Roboto", "style": "Regular"},
        {"name": "Wrong", "file": "face.ttf", "family": "Not Roboto", "style": "Regular"}
    ]})";

    test::ConsoleCapture console;
    // Loading prints one line each for Gone and Wrong, and only Here is registered.
    const FontRegistry registry(root / "fonts.json");
    EXPECT_EQ(registry.names(), std::vector<std::string>{"Here"});
    EXPECT_EQ(QFontInfo(registry.font("Here", 12)).styleName(), "Medium");
    EXPECT_EQ(console.lines().size(), 2u);
    // Each left-out name, asked for twice, adds one line on its first use only, giving four lines
    // in all.
    for (const char* name : {"Gone", "Wrong"}) {
        EXPECT_FALSE(registry.has(name));
        registry.font(name, 12);
        registry.font(name, 12);
    }
    EXPECT_EQ(console.lines().size(), 4u);
}

// A stamp in one font reads only that font's file: a broken file in the table is not touched (and not
// reported) until its own name is asked for.
TEST(FontRegistry, FilesAreReadWhenTheirNameIsFirstAskedFor) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const fs::path root = dir.path().toStdString();
    fs::copy_file("/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Medium.ttf", root / "face.ttf");
    // Text that is not a font, listed before Here, so reading the table's files in order would
    // meet it first.
    std::ofstream(root / "broken.ttf") << "not a font";
    std::ofstream(root / "fonts.json") << R"({"fonts": [
        {"name": "Broken", "file": "broken.ttf", "family": "Broken", "style": "Regular"},
        {"name": "Here", "file": "face.ttf", "family": "Roboto", "style": "Medium"}
    ]})";

    test::ConsoleCapture console;
    const FontRegistry registry(root / "fonts.json");
    // Using Here must not read broken.ttf, so nothing is printed yet.
    EXPECT_EQ(QFontInfo(registry.font("Here", 12)).styleName(), "Medium");
    EXPECT_TRUE(registry.has("Here"));
    EXPECT_TRUE(console.lines().empty());
    // has reads the file of a name not yet loaded; the broken file then fails and prints its
    // single cannot load line.
    EXPECT_FALSE(registry.has("Broken"));
    ASSERT_EQ(console.lines().size(), 1u);
    EXPECT_NE(console.lines()[0].find("cannot load"), std::string::npos) << console.lines()[0];
}

TEST(FontRegistry, MissingOrMalformedTableRegistersNothing) {
    QTemporaryDir dir;
    const fs::path root = dir.path().toStdString();
    // An unterminated array, so the JSON cannot be parsed.
    std::ofstream(root / "broken.json") << R"({"fonts": [)";
    for (const fs::path& table : {root / "absent.json", root / "broken.json"}) {
        // Captured inside the loop, so each table's single line is counted on its own.
        test::ConsoleCapture console;
        const FontRegistry registry(table);
        EXPECT_TRUE(registry.names().empty()) << table;
        EXPECT_EQ(console.lines().size(), 1u) << table;
    }
}

} // namespace
} // namespace qm
