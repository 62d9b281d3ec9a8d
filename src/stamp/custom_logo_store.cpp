/*
 * Stores the user's logos as numbered PNG files in the documents folder, with the settings list
 * under kPrefix serving as the count of files to read back. Writing goes image by image through
 * writePng, then stores the grown name list in one setStringList call. Reading walks indices 0 to
 * list length − 1 and ignores the names themselves. ensureAddTile and rewriteCustomLogos both
 * write through appendCustomLogos, so new indices continue from the current list length.
 */
#include "stamp/custom_logo_store.h"

#include "core/settings_store.h"
#include "platform/app_paths.h"
#include "platform/console.h"

#include <QPainter>
#include <QSaveFile>
#include <QSvgRenderer>

#include <system_error>

namespace qm {

namespace {

std::string fileName(std::size_t index) {
    return std::string(CustomLogoStore::kPrefix) + std::to_string(index);
}

// QSaveFile writes a temporary file next to the target and renames it over the target on commit, so a crash
// leaves either the old file or the whole new one.
void writePng(const QImage& image, const std::filesystem::path& path) {
    const QString name = QString::fromStdString(path.string());
    std::error_code ec;
    // Creating the folder first lets the first logo be written on a fresh install. The error-code
    // overload reports failure instead of throwing.
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) {
        Console::print("Could not write " + path.string() + ": " + ec.message());
        return;
    }
    QSaveFile file(name);
    if (!file.open(QIODevice::WriteOnly)) {
        Console::print("Could not write " + path.string() + ": " + file.errorString().toStdString());
        return;
    }
    if (!image.save(&file, "PNG")) {
        // Cancelling discards the temporary file, so a half-encoded PNG never replaces the old
        // file.
        file.cancelWriting();
        Console::print("Could not write " + path.string() + ": the image could not be encoded as PNG");
        return;
    }
    if (!file.commit())
        Console::print("Could not write " + path.string() + ": " + file.errorString().toStdString());
}

} // namespace

std::filesystem::path CustomLogoStore::filePath(std::size_t index) {
    return AppPaths::documentsDir() / fileName(index);
}

std::vector<QImage> CustomLogoStore::loadCustomLogos(const SettingsStore& store) {
    const auto names = store.getStringList(std::string(kPrefix));
    std::vector<QImage> images;
    if (!names)
        return images;
    images.reserve(names->size());
    for (std::size_t i = 0; i < names->size(); ++i) {
        // Files are found by index through filePath, not by the stored name, so only the list's
        // length matters here.
        QImage image(QString::fromStdString(filePath(i).string()));
        if (!image.isNull())
            images.push_back(std::move(image));
    }
    return images;
}

void CustomLogoStore::appendCustomLogos(SettingsStore& store, const std::vector<QImage>& images) {
    std::vector<std::string> names =
        store.getStringList(std::string(kPrefix)).value_or(std::vector<std::string>{});
    // New files continue after the listed ones: with three names stored, two images become files 3
    // and 4.
    const std::size_t first = names.size();
    for (std::size_t j = 0; j < images.size(); ++j) {
        writePng(images[j], filePath(first + j));
        names.push_back(fileName(first + j));
    }
    // The store commits every write before returning, which is the flush.
    (void)store.setStringList(std::string(kPrefix), names);
}

void CustomLogoStore::rewriteCustomLogos(SettingsStore& store, const std::vector<QImage>& images) {
    (void)store.remove(std::string(kPrefix));
    if (!images.empty())
        appendCustomLogos(store, images);
}

QImage CustomLogoStore::addTileImage() {
    QImage tile(kAddTileSize, kAddTileSize, QImage::Format_ARGB32_Premultiplied);
    // A freshly constructed QImage holds uninitialised pixels, so it is cleared before the artwork
    // is drawn and before the early return.
    tile.fill(Qt::transparent);
    const auto path = AppPaths::resourcesDir() / "logos" / "ic_add.svg";
    QSvgRenderer svg(QString::fromStdString(path.string()));
    if (!svg.isValid()) {
        Console::print("add tile artwork not found at " + path.string());
        return tile;
    }
    QPainter painter(&tile);
    painter.setRenderHint(QPainter::Antialiasing);
    svg.render(&painter, QRectF(0, 0, kAddTileSize, kAddTileSize));
    return tile;
}

void CustomLogoStore::ensureAddTile(SettingsStore& store) {
    // The outer optional says whether the key could be read; the inner one says whether it is
    // present.
    const auto stored = store.readValue(std::string(kPrefix));
    // A list that cannot be read now is left alone rather than taken for an empty one.
    if (!stored)
        return;
    if (*stored && kindOf(**stored) == StoredKind::StringList &&
        !std::get<std::vector<std::string>>(**stored).empty())
        return;
    appendCustomLogos(store, {addTileImage()});
}

} // namespace qm
