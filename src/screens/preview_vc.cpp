#include "screens/preview_vc.h"

#include "pipeline/photo_geometry.h"
#include "platform/main_queue.h"
#include "platform/screen_metrics.h"
#include "screens/stamp_preview_area.h"
#include "stamp/screen_scaling.h"
#include "ui/navigation_bar.h"
#include "ui/presenter.h"
#include "ui/theme.h"

#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace qm {

PreviewVC::PreviewVC(AppServices services, Presenter& presenter, QWidget* parent)
    : Screen(presenter, parent), services_(std::move(services)),
      navigationBar_(new NavigationBar(tr("Preview"), true, this)), stage_(new QWidget(this)),
      caption_(new QLabel(tr("The stamp as it will be added to a photo of this shape"), stage_)),
      backView_(new StampPreviewArea(stage_)) {
    setObjectName("PreviewVC");
    setFillsWindow(true);
    stage_->setObjectName("previewStage");
    stage_->setAttribute(Qt::WA_StyledBackground);
    caption_->setObjectName("previewCaption");
    caption_->setAlignment(Qt::AlignCenter);
    caption_->setWordWrap(true);
    caption_->setProperty("role", "caption");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(navigationBar_);
    layout->addWidget(stage_, 1);
    connect(navigationBar_, &NavigationBar::backClicked, this, &PreviewVC::goBack);
}

void PreviewVC::placePicture() {
    // The sample picture as the home screen would fit a photo of its shape (the stamp is placed at that
    // size), shown as large as the space under the bar allows and centred there.
    const ScreenMetrics screen = ScreenMetrics::current();
    const QSizeF picture = backView_->picture().isNull() ? QSizeF(3, 2) : QSizeF(backView_->picture().size());
    const QSizeF stamped = fitPreviewSize({screen.width, screen.height}, picture);
    backView_->setLayoutSize(stamped);
    const QSizeF fitted =
        stamped.scaled(QSizeF(stage_->width(), stage_->height() - Theme::space(8)), Qt::KeepAspectRatio);
    const int w = static_cast<int>(std::lround(fitted.width()));
    const int h = static_cast<int>(std::lround(fitted.height()));
    // Centred in the stage above the caption's room, so the caption stays inside a stage the picture
    // fills from top to bottom.
    backView_->setGeometry((stage_->width() - w) / 2, (stage_->height() - Theme::space(8) - h) / 2, w, h);
    caption_->setGeometry(Theme::margin, backView_->geometry().bottom() + Theme::space(2),
                          stage_->width() - 2 * Theme::margin, Theme::space(5));
}

void PreviewVC::rebuild() {
    placePicture();
    backView_->buildTemplates(*services_.store, ScreenMetrics::current().width);
    backView_->placeOverlays();
}

void PreviewVC::viewWillAppear() {
    rebuild();
    // Laid out again on the next turn, once the screen has its final size.
    QPointer<PreviewVC> self = this;
    services_.queue->post([self] {
        if (self) {
            self->placePicture();
            self->backView_->placeOverlays();
        }
    });
}

void PreviewVC::viewDidAppear() {
    rebuild();
}

void PreviewVC::goBack() {
    presenter().hideProgress();
    presenter().pop(true);
}

void PreviewVC::resizeEvent(QResizeEvent* event) {
    Screen::resizeEvent(event);
    navigationBar_->setFixedHeight(static_cast<int>(ScreenScaling::navigationBarHeight()));
    placePicture();
    backView_->placeOverlays();
}

} // namespace qm
