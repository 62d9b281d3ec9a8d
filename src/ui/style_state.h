#pragma once

#include <QVariant>

class QWidget;

namespace qm {

/// Sets the dynamic property `name` that a style sheet rule selects on (`QWidget[selected="true"]`) and
/// re-polishes the widget, without which the look would not follow the new value.
void setStyleState(QWidget* widget, const char* name, const QVariant& value);

} // namespace qm
