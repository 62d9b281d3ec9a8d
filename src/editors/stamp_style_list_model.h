#pragma once

#include "pipeline/stamp_style_choice.h"
#include "stamp/date_stamp_formatter.h"

#include <QAbstractListModel>
#include <QFont>

#include <chrono>
#include <string>
#include <vector>

namespace qm {

class SettingsStore;

/// The rows of the stamp style list editor in one mode: each row's text and the font it is drawn in (live
/// samples for the font and format modes), and the check mark on the chosen row.
///
/// | mode            | text                                   | font                                  |
/// |-----------------|----------------------------------------|---------------------------------------|
/// | "Font Style"    | the font's display name                | that font                             |
/// | "Font Format"   | the date stamp's text as it is now     | that font                             |
/// | "Date Format"   | now in the row's pattern, with the date stamp's ordinal suffix | "getDateFontFormat" |
/// | "Logo Position" | the layout's name                      | the app's font                        |
///
/// A font that cannot be loaded leaves the app's font.
class StampStyleListModel : public QAbstractListModel {
    Q_OBJECT
public:
    /// The font the row is drawn in (a QFont at the font's own size; the delegate sizes it).
    static constexpr int FontRole = Qt::UserRole + 1;

    /// Rows of `mode`; date samples are made at the instant `clock` gives, in the user's locale and zone.
    StampStyleListModel(StampStyleChoice::Mode mode, DateStampFormatter::Clock clock,
                        QObject* parent = nullptr);

    /// Re-reads the samples from `store` (the date stamp's pattern and font) at the clock's instant.
    void reload(const SettingsStore& store);
    /// Moves the check mark to `row` (-1 for none).
    void setChecked(int row);
    int checked() const { return checked_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QFont rowFont(const std::string& name) const;

    StampStyleChoice::Mode mode_;
    DateStampFormatter::Clock clock_;
    std::vector<std::string> rows_;
    std::vector<QString> texts_;
    std::vector<QFont> fonts_;
    int checked_ = -1;
};

} // namespace qm
