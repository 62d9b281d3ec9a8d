#include "stamp/font_registry.h"

#include "platform/app_paths.h"
#include "platform/console.h"

#include <QFile>
#include <QFontDatabase>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <map>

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
    if (parseError.error != QJsonParseError::NoError || !document.object().value("fonts").isArray()) {
        Console::print("fonts: " + table.string() +
                       " is not a font table: " + parseError.errorString().toStdString());
        return;
    }

    // One file may back several names (look-alikes); add each file to the database once.
    std::map<fs::path, QStringList> loadedFiles;
    for (const QJsonValue& value : document.object().value("fonts").toArray()) {
        const QJsonObject row = value.toObject();
        const std::string name = row.value("name").toString().toStdString();
        const QString family = row.value("family").toString();
        const QString style = row.value("style").toString();
        fs::path path = row.value("file").toString().toStdString();
        if (name.empty() || family.isEmpty() || path.empty()) {
            Console::print("fonts: skipping an incomplete row of " + table.string());
            continue;
        }
        if (path.is_relative())
            path = table.parent_path() / path;

        auto loaded = loadedFiles.find(path);
        if (loaded == loadedFiles.end()) {
            const int id = QFontDatabase::addApplicationFont(qstr(path));
            QStringList families;
            if (id >= 0)
                families = QFontDatabase::applicationFontFamilies(id);
            loaded = loadedFiles.emplace(path, families).first;
        }
        if (loaded->second.isEmpty()) {
            Console::print("fonts: cannot load " + path.string() + " for " + name);
            continue;
        }
        if (!familyMatches(loaded->second, family)) {
            Console::print("fonts: " + path.string() + " holds " + loaded->second.join(", ").toStdString() +
                           ", not " + family.toStdString());
            continue;
        }

        QFont font(family);
        if (!style.isEmpty()) {
            font.setWeight(QFont::Weight(QFontDatabase::weight(family, style)));
            font.setItalic(QFontDatabase::italic(family, style));
            font.setStyleName(style);
        }
        if (fonts_.emplace(name, font).second)
            order_.push_back(name);
    }
}

QFont FontRegistry::font(const std::string& name, double pointSize) const {
    auto found = fonts_.find(name);
    QFont result;
    if (found != fonts_.end()) {
        result = found->second;
    } else {
        result = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        result.setStyleHint(QFont::SansSerif);
        std::lock_guard lock(warnedMutex_);
        if (warned_.insert(name).second)
            Console::print("font " + name + " not found; using the default sans");
    }
    result.setPointSizeF(pointSize);
    return result;
}

bool FontRegistry::has(const std::string& name) const {
    return fonts_.contains(name);
}

std::vector<std::string> FontRegistry::names() const {
    return order_;
}

} // namespace qm
