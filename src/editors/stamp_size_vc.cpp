/*
 * Shows one stamp-style list, chosen by the navigation title through StampStyleChoice::modeFor,
 * with the chosen row checked. The list is built on first appearance. The list is loaded on the
 * first viewWillAppear. After that, each appearance only refreshes the sample rows. A row choice
 * writes the store at once, and Save or Back write the current index again before popping. Row
 * height, fonts and insets come from the screen metrics and are applied again on each resize. The
 * clock is passed to the list model for its date samples, and replacing it rebuilds the model.
 */
#include "editors/stamp_size_vc.h"

#include "core/settings_store.h"
#include "editors/stamp_style_delegate.h"
#include "editors/stamp_style_list_model.h"
#include "pipeline/run_guards.h"
#include "platform/console.h"
#include "platform/main_queue.h"
#include "platform/screen_metrics.h"
#include "stamp/screen_scaling.h"
#include "ui/navigation_bar.h"
#include "ui/presenter.h"
#include "ui/theme.h"

#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QSpacerItem>
#include <QToolButton>
#include <QVBoxLayout>

namespace qm {

// The default clock is system_clock::now; setClock can replace it.
StampSizeVC::StampSizeVC(AppServices services, Presenter& presenter, QWidget* parent)
    : Screen(presenter, parent), services_(std::move(services)), clock_(std::chrono::system_clock::now),
      navigationBar_(new NavigationBar(QString(), true, this)),
      btnSave_(NavigationBar::makeTextButton(tr("Save"), this)), tblView_(new QListView(this)),
      btnPreview_(new QPushButton(tr("Preview"), this)),
      listInset_(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed)),
      delegate_(new StampStyleDelegate(this)) {
    setObjectName("StampSizeVC");
    btnSave_->setObjectName("btnSave");
    navigationBar_->addAction(btnSave_);
    tblView_->setObjectName("tblView");
    tblView_->setItemDelegate(delegate_);
    tblView_->setUniformItemSizes(true);
    tblView_->setFrameShape(QFrame::NoFrame);
    tblView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tblView_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    tblView_->setFocusPolicy(Qt::StrongFocus);
    btnPreview_->setObjectName("btnPreview");
    btnPreview_->setProperty("kind", "primary");
    btnPreview_->setAccessibleName(tr("Preview"));
    btnPreview_->setCursor(Qt::PointingHandCursor);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(navigationBar_);
    layout->addItem(listInset_);
    layout->addWidget(tblView_, 1);
    auto* bottom = new QVBoxLayout;
    bottom->setContentsMargins(Theme::margin, Theme::space(1), Theme::margin, Theme::space(2));
    bottom->addWidget(btnPreview_);
    layout->addLayout(bottom);
    connect(navigationBar_, &NavigationBar::backClicked, this, &StampSizeVC::goBack);
    connect(btnSave_, &QToolButton::clicked, this, &StampSizeVC::save);
    connect(btnPreview_, &QPushButton::clicked, this, &StampSizeVC::preview);
    // A click, Return or a screen reader's action on a row chooses it.
    connect(tblView_, &QListView::clicked, this, [this](const QModelIndex& index) { choose(index.row()); });
    connect(tblView_, &QListView::activated, this, [this](const QModelIndex& index) { choose(index.row()); });
}

void StampSizeVC::setClock(DateStampFormatter::Clock clock) {
    clock_ = std::move(clock);
    // Before the first load, the new clock is only kept, and load will use it. After that, the
    // model is deleted and built again so that its samples use the new clock.
    if (!loaded_)
        return;
    delete model_;
    model_ = nullptr;
    loaded_ = false;
    load();
}

void StampSizeVC::load() {
    loaded_ = true;
    navigationBar_->setTitle(strnavigation_);
    mode_ = StampStyleChoice::modeFor(strnavigation_.toStdString());
    // An unknown title leaves no mode and no model. loaded_ stays true, so later appearances skip
    // the list, and choose and writeAll do nothing.
    if (!mode_) {
        Console::print("StampSizeVC opened without a known list: " + strnavigation_.toStdString());
        return;
    }
    index_ = StampStyleChoice::currentIndex(*mode_, *services_.store);
    model_ = new StampStyleListModel(*mode_, clock_, this);
    model_->reload(*services_.store);
    // The model is filled from the store before the view gets it, and the stored index is marked
    // checked.
    model_->setChecked(index_);
    tblView_->setModel(model_);
    tblView_->setAccessibleName(strnavigation_);
    applyMetrics();
    // The chosen row in the middle of the list, once the list has its size.
    QPointer<StampSizeVC> self = this;
    // The scroll is posted to the main queue so it runs once layout has given the view its size.
    // The QPointer and the bounds check cover a screen destroyed in between and a stored index
    // outside the rows.
    services_.queue->post([self] {
        if (self && self->model_ && self->index_ >= 0 && self->index_ < self->model_->rowCount())
            self->tblView_->scrollTo(self->model_->index(self->index_), QAbstractItemView::PositionAtCenter);
    });
}

void StampSizeVC::viewWillAppear() {
    if (!loaded_) {
        load();
        return;
    }
    // Back from the preview: the samples may have changed with the settings.
    if (model_) {
        model_->reload(*services_.store);
        model_->setChecked(index_);
    }
}

void StampSizeVC::applyMetrics() {
    const ScreenMetrics screen = ScreenMetrics::current();
    const bool notch = ScreenScaling::hasNotch();
    // For example, a tablet 768 wide gets 768×40/320 = 96. A notched phone 375 wide gets about
    // 58.6. Other phones get 50 at a scaling height of 568.
    const double rowHeight = screen.isTablet ? screen.width * 40 / 320
                             : notch         ? screen.width * 50 / 320
                                             : screen.scalingHeight() * 50 / 568;
    const double pointSize = ScreenScaling::scaledFont({}, 15).pointSizeF();
    delegate_->setMetrics(rowHeight, pointSize, screen.width * 15 / 320);
    navigationBar_->setFixedHeight(static_cast<int>(ScreenScaling::navigationBarHeight()));
    listInset_->changeSize(0, static_cast<int>(ScreenScaling::scaledLength(15)), QSizePolicy::Minimum,
                           QSizePolicy::Fixed);
    // The layout is invalidated because changing the spacer's size alone does not make the layout
    // recompute it.
    layout()->invalidate();
    btnPreview_->setFixedHeight(static_cast<int>(ScreenScaling::scaledLength(55)));
    // doItemsLayout makes the view take the delegate's new row height straight away.
    tblView_->doItemsLayout();
}

void StampSizeVC::resizeEvent(QResizeEvent* event) {
    Screen::resizeEvent(event);
    applyMetrics();
}

void StampSizeVC::choose(int row) {
    // Rows are only accepted while a mode and a model exist and the row is inside the model.
    if (!mode_ || !model_ || row < 0 || row >= model_->rowCount())
        return;
    index_ = row;
    // The store is written at once, and the check mark moves without a full reload.
    StampStyleChoice::choose(*mode_, row, *services_.store);
    model_->setChecked(row);
}

void StampSizeVC::writeAll() {
    if (mode_)
        StampStyleChoice::save(*mode_, index_, *services_.store);
}

void StampSizeVC::save() {
    writeAll();
    presenter().pop(false);
}

void StampSizeVC::goBack() {
    Console::print("Click of default button");
    writeAll();
    presenter().pop(true);
}

void StampSizeVC::preview() {
    const SettingsStore& store = *services_.store;
    // When both settings flags read true, the BothLinesOff refusal text is shown in the message
    // bar and no preview is pushed.
    if (store.getBool("getQuillmark") && store.getBool("getShotBy")) {
        const std::string_view text = RunGuards::message(RunRefusal::BothLinesOff);
        presenter().showMessage({QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))});
        return;
    }
    presenter().push("PreviewVC");
}

} // namespace qm
