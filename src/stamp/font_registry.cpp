/*
 * Maps the app's font names to Qt fonts loaded from the files listed in fonts.json. The
 * constructor only parses the table into rows per name, in first-seen order. Files are added to
 * Qt's font database lazily by loadLocked, whose results are cached per name and per file. The
 * public queries take mutex_ before calling loadLocked, which expects the lock to be held. font()
 * falls back to the system sans with one warning per name.
 */
#include "stamp/font_registry.h"

#include "platform/app_paths.h"
#include "platform/console.h"

#include <QFile>
#include <QFontDatabase>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace qm {

namespace fs = std::filesystem;

namespace {

QString qstr(const fs::path& path) {
    return QString::fromStdString(path.string());
}

// Qt registers some faces under their typographic family ("Roboto", style "Medium") and others under
// their legacy one ("Roboto Medium", style "Regular"); accept the table's family in either form.
bool familyMatches(const QStringList& families, const QString& family) {
    return families.contains(family, Qt::CaseInsensitive);
}

} // namespace

FontRegistry& FontRegistry::shared() {
    static FontRegistry registry(AppPaths::resourcesDir() / "fonts.json");
    return registry;
}

FontRegistry::FontRegistry(const fs::path& table) {
    QFile file(qstr(table));
    if (!file.open(QIODevice::ReadOnly)) {
        Console::print("fonts: cannot read " + table.string());
        return;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    // A missing or malformed table leaves the registry empty, so every later lookup takes the
    // fallback path in font().
    if (parseError.error != QJsonParseError::NoError || !document.object().value("fonts").isArray()) {
        Console::print("fonts: " + table.string() +
                       " is not a font table: " + parseError.errorString().toStdString());
        return;
    }

    for (const QJsonValue& value : document.object().value("fonts").toArray()) {
        const QJsonObject row = value.toObject();
        const std::string name = row.value("name").toString().toStdString();
        const QString family = row.value("family").toString();
        fs::path path = row.value("file").toString().toStdString();
        if (name.empty() || family.isEmpty() || path.empty()) {
            Console::print("fonts: skipping an incomplete row of " + table.string());
            continue;
        }
        if (path.is_relative())
            path = table.parent_path() / path;
        // Rows that repeat a name are kept in order as alternatives. loadLocked uses the first one
        // that loads and holds the expected family.
        auto [rows, added] = rows_.try_emplace(name);
        if (added)
            order_.push_back(name);
        rows->second.push_back({path, family, row.value("style").toString()});
    }
}

const QFont* FontRegistry::loadLocked(const std::string& name) const {
    if (auto known = fonts_.find(name); known != fonts_.end())
        return known->second ? &*known->second : nullptr;
    // The cache entry is created before the lookup, so an unknown name, or one whose rows all
    // fail, is cached as empty and never retried.
    std::optional<QFont>& result = fonts_[name];
    const auto rows = rows_.find(name);
    if (rows == rows_.end())
        return nullptr;
    for (const Row& row : rows->second) {
        // One file may back several names (look-alikes); it is added to the database once.
        auto loaded = files_.find(row.file);
        if (loaded == files_.end()) {
            const int id = QFontDatabase::addApplicationFont(qstr(row.file));
            loaded =
                files_.emplace(row.file, id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList())
                    .first;
        }
        if (loaded->second.isEmpty()) {
            Console::print("fonts: cannot load " + row.file.string() + " for " + name);
            continue;
        }
        if (!familyMatches(loaded->second, row.family)) {
            Console::print("fonts: " + row.file.string() + " holds " +
                           loaded->second.join(", ").toStdString() + ", not " + row.family.toStdString());
            continue;
        }
        QFont font(row.family);
        if (!row.style.isEmpty()) {
            // Weight and italic come from the database's record of that family and style, so a row
            // with style "Medium Italic" gets both, not just the style name.
            font.setWeight(QFont::Weight(QFontDatabase::weight(row.family, row.style)));
            font.setItalic(QFontDatabase::italic(row.family, row.style));
            font.setStyleName(row.style);
        }
        result = font;
        return &*result;
    }
    return nullptr;
}

QFont FontRegistry::font(const std::string& name, double pointSize) const {
    std::lock_guard lock(mutex_);
    QFont result;
    if (const QFont* found = loadLocked(name)) {
        result = *found;
    } else {
        result = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        result.setStyleHint(QFont::SansSerif);
        // insert returns false for a name already warned about, which keeps the console to one
        // line per missing font.
        if (warned_.insert(name).second)
            Console::print("font " + name + " not found; using the default sans");
    }
    result.setPointSizeF(pointSize);
    return result;
}

bool FontRegistry::has(const std::string& name) const {
    std::lock_guard lock(mutex_);
    return loadLocked(name) != nullptr;
}

std::vector<std::string> FontRegistry::names() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> loaded;
    // The first call loads every listed font file; names whose rows all fail are left out.
    for (const std::string& name : order_)
        if (loadLocked(name))
            loaded.push_back(name);
    return loaded;
}

} // namespace qm
