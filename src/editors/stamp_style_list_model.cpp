/*
 * Builds the texts and fonts of the stamp style list for one mode and serves them to the view
 * together with the check state. The row values come from StampStyleChoice::rows at construction,
 * but texts and fonts are only filled by reload, so the model has no rows until reload is called
 * with the settings store. setChecked moves the mark and repaints only the rows it affects.
 */
#include "editors/stamp_style_list_model.h"

#include "core/settings_store.h"
#include "stamp/font_registry.h"
#include "ui/theme.h"

namespace qm {

StampStyleListModel::StampStyleListModel(StampStyleChoice::Mode mode, DateStampFormatter::Clock clock,
                                         QObject* parent)
    : QAbstractListModel(parent), mode_(mode), clock_(std::move(clock)), rows_(StampStyleChoice::rows(mode)) {
}

// A name the registry lacks gets the body font, so a face that cannot be loaded still draws its
// row.
QFont StampStyleListModel::rowFont(const std::string& name) const {
    const FontRegistry& fonts = FontRegistry::shared();
    // The delegate gives the face the list's size.
    return fonts.has(name) ? fonts.font(name, 12) : Theme::font(Theme::Text::Body);
}

void StampStyleListModel::reload(const SettingsStore& store) {
    using Mode = StampStyleChoice::Mode;
    // A full reset, since every row's text and font may change; views rebuild from the new
    // vectors.
    beginResetModel();
    texts_.clear();
    fonts_.clear();
    // The formatter and `now` are taken once, so every date row of one reload shows the same
    // instant.
    const DateStampFormatter formatter(clock_, {}, {});
    const auto now = clock_();
    const QFont dateFont = rowFont(store.getString("getDateFontFormat").value_or("Helvetica Neue"));
    // Font Format rows all show this one text, the current date stamp, each in a different face;
    // the other modes leave it empty.
    const std::string dateText = mode_ == Mode::FontFormat ? formatter.dateStampText(store) : std::string();
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        switch (mode_) {
        case Mode::FontStyle:
            texts_.push_back(QString::fromStdString(rows_[i]));
            // Row i of the font modes takes its face from fonts()[i], so rows(mode) and fonts()
            // must run in the same order, with fonts() at least as long.
            fonts_.push_back(rowFont(std::string(StampStyleChoice::fonts()[i].name)));
            break;
        case Mode::FontFormat:
            texts_.push_back(QString::fromStdString(dateText));
            fonts_.push_back(rowFont(std::string(StampStyleChoice::fonts()[i].name)));
            break;
        case Mode::DateFormat:
            // The stamp's own ordinal rule: "21st", "22nd", "11th".
            texts_.push_back(QString::fromStdString(formatter.format(rows_[i], now)));
            fonts_.push_back(dateFont);
            break;
        case Mode::LogoPosition:
            texts_.push_back(QString::fromStdString(rows_[i]));
            fonts_.push_back(Theme::font(Theme::Text::Body));
            break;
        }
    }
    endResetModel();
}

// The old and the new row are both repainted; -1 or an out-of-range row is skipped, so
// setChecked(-1) only clears the old mark.
void StampStyleListModel::setChecked(int row) {
    const int old = checked_;
    checked_ = row;
    for (const int changed : {old, row}) {
        if (changed >= 0 && changed < rowCount())
            emit dataChanged(index(changed), index(changed));
    }
}

int StampStyleListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(texts_.size());
}

QVariant StampStyleListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const auto row = static_cast<std::size_t>(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return texts_[row];
    case Qt::AccessibleTextRole:
        // A sample row reads as what it offers: the font's name, the pattern's text.
        return mode_ == StampStyleChoice::Mode::FontFormat ? QString::fromStdString(rows_[row]) : texts_[row];
    case FontRole:
        return fonts_[row];
    case Qt::CheckStateRole:
        // The check is worked out from checked_ on each read, so it moves without a model reset.
        return index.row() == checked_ ? Qt::Checked : Qt::Unchecked;
    default:
        return {};
    }
}

} // namespace qm
