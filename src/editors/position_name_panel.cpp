/*
 * Builds a two-row panel that shows a caption for the stamp and for the date stamp, each with a
 * centred label holding the element's current position name. The editor calls setStampName and
 * setDateName as drags name new positions. It calls setDateRowVisible when the date stamp is off,
 * and applyMetrics when the window's size changes.
 */
#include "editors/position_name_panel.h"

#include "stamp/screen_scaling.h"
#include "ui/theme.h"

#include <QGridLayout>
#include <QLabel>

namespace qm {

PositionNamePanel::PositionNamePanel(QWidget* parent)
    : QWidget(parent), stampCaption_(new QLabel(tr("Stamp"), this)), stampName_(new QLabel(this)),
      dateCaption_(new QLabel(tr("Date Stamp"), this)), dateName_(new QLabel(this)) {
    setObjectName("viewPosi");
    // Needed so that a style-sheet background is painted for this plain QWidget subclass.
    setAttribute(Qt::WA_StyledBackground);
    stampCaption_->setObjectName("lblPos");
    dateCaption_->setObjectName("lblDatePos");
    stampName_->setObjectName("lblPosWatermark");
    dateName_->setObjectName("lblDatePosWatermark");
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(Theme::margin, Theme::space(1), Theme::margin, Theme::space(1));
    layout->setHorizontalSpacing(Theme::space(2));
    layout->setVerticalSpacing(Theme::space(1));
    int row = 0;
    for (auto [caption, name] : {std::pair{stampCaption_, stampName_}, std::pair{dateCaption_, dateName_}}) {
        name->setAlignment(Qt::AlignCenter);
        // The accessible name is built from the caption, so "Stamp" gives "Stamp position". The
        // position itself goes into the description.
        name->setAccessibleName(caption->text() + tr(" position"));
        layout->addWidget(caption, row, 0);
        layout->addWidget(name, row, 1, Qt::AlignRight);
        ++row;
    }
    // Column 0 takes the spare width, which pushes the names to the right edge.
    layout->setColumnStretch(0, 1);
}

void PositionNamePanel::setStampName(const QString& name) {
    stampName_->setText(name);
    stampName_->setAccessibleDescription(name);
}

void PositionNamePanel::setDateName(const QString& name) {
    dateName_->setText(name);
    dateName_->setAccessibleDescription(name);
}

void PositionNamePanel::setDateRowVisible(bool visible) {
    dateCaption_->setVisible(visible);
    dateName_->setVisible(visible);
}

void PositionNamePanel::applyMetrics() {
    const QFont base = Theme::font(Theme::Text::Body);
    for (QLabel* caption : {stampCaption_, dateCaption_})
        caption->setFont(Theme::sized(base, ScreenScaling::scaledFont({}, 17).pointSizeF()));
    for (QLabel* name : {stampName_, dateName_}) {
        name->setFont(Theme::sized(base, ScreenScaling::scaledFont({}, 15).pointSizeF()));
        // The width is measured after the font is set, so the minimum follows the scaled font: the
        // text "Bottom Center" at that font plus four spacing units.
        name->setMinimumWidth(name->fontMetrics().horizontalAdvance(QStringLiteral("Bottom Center")) +
                              Theme::space(4));
    }
}

} // namespace qm
