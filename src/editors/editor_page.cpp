/*
 * Builds the parts every editor screen shares: an accent "Preview Stamp" button, a column that
 * stacks a navigation bar, a stretching page and a footer band holding the button, margins that
 * size that band to the screen, and the check made before the stamp preview opens. layOutEditor
 * returns the footer so that fitPreviewBand can set its margins, and none of these functions keeps
 * any state.
 */
#include "editors/editor_page.h"

#include "core/settings_store.h"
#include "platform/screen_metrics.h"
#include "stamp/screen_scaling.h"
#include "ui/presenter.h"
#include "ui/theme.h"

#include <QBoxLayout>
#include <QPushButton>

#include <cmath>

namespace qm {

QPushButton* makePreviewButton(const char* objectName, QWidget* parent) {
    auto* button = new QPushButton(QObject::tr("Preview Stamp"), parent);
    button->setObjectName(objectName);
    button->setProperty("kind", "primary");
    button->setAccessibleName(button->text());
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedHeight(Theme::buttonHeight);
    return button;
}

QBoxLayout* layOutEditor(QWidget* screen, QWidget* bar, QWidget* page, QPushButton* preview) {
    auto* layout = new QVBoxLayout(screen);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(page, 1);
    auto* footer = new QHBoxLayout;
    footer->addWidget(preview);
    layout->addLayout(footer);
    return footer;
}

void fitPreviewBand(QBoxLayout* footer) {
    const ScreenMetrics screen = ScreenMetrics::current();
    const double band = screen.isTablet ? 55 * screen.scalingHeight() / 568 : ScreenScaling::scaledLength(55);
    // Each margin is half of the height the band has to spare over the button, and at least
    // space(1): if the band were 60 and the button 44 high, lround(16) / 2 gives 8 above and 8
    // below.
    const int margin =
        std::max(Theme::space(1), static_cast<int>(std::lround(band - Theme::buttonHeight)) / 2);
    footer->setContentsMargins(Theme::margin, margin, Theme::margin, margin);
}

void openStampPreview(const SettingsStore& store, Presenter& presenter) {
    // Both inverse-sense keys on: neither the device line nor the credit line is shown.
    if (store.getBool("getQuillmark") && store.getBool("getShotBy")) {
        presenter.showMessage(
            {QStringLiteral("Opps! Seems like both the toggles are turned off! Please TURN ON "
                            "atleast one toggle to add stamp.")});
        return;
    }
    presenter.push("PreviewVC");
}

} // namespace qm
