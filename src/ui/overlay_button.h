#pragma once

#include <QString>

class QToolButton;
class QWidget;

namespace qm {

/// A round, translucent icon button for controls laid over a photo or a video (close, previous, next,
/// play): a white `icon`, `accessibleName` as its name and tooltip, 44 points square.
QToolButton* makeOverlayButton(const QString& icon, const QString& accessibleName, QWidget* parent);

} // namespace qm
