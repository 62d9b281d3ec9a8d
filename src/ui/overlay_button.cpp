/*
 * Builds the icon buttons laid over photos and videos: a white-tinted icon at the theme icon size,
 * a fixed 44-by-44 square, tab focus, a pointing cursor and the "viewer" kind property.
 */
#include "ui/overlay_button.h"

#include "ui/theme.h"
#include "ui/tinted_icon.h"

#include <QToolButton>

namespace qm {

QToolButton* makeOverlayButton(const QString& icon, const QString& accessibleName, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setIcon(TintedIcon::icon(icon, Qt::white));
    button->setIconSize(QSize(Theme::iconSize, Theme::iconSize));
    button->setAccessibleName(accessibleName);
    button->setToolTip(accessibleName);
    button->setProperty("kind", "viewer");
    button->setFocusPolicy(Qt::StrongFocus);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedSize(44, 44);
    return button;
}

} // namespace qm
