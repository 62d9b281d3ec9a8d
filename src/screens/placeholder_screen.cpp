/*
 * Builds a widget that shows only its centred title label; the auto-filled background keeps it
 * opaque over whatever lies beneath it.
 */
#include "screens/placeholder_screen.h"

#include <QLabel>
#include <QVBoxLayout>

namespace qm {

PlaceholderScreen::PlaceholderScreen(const std::string& title, QWidget* parent)
    : QWidget(parent), titleLabel_(new QLabel(QString::fromStdString(title), this)) {
    setAutoFillBackground(true);
    titleLabel_->setObjectName("titleLabel");
    titleLabel_->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(titleLabel_);
}

} // namespace qm
