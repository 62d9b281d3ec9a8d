/*
 * Shows a list of other apps read from remote configuration. The first viewWillAppear checks the
 * connection, shows progress and starts the fetch. fetched parses the "other_apps_1" value and
 * hands the result to showList or showNothing, and each of those hides the progress. showList
 * rebuilds one MoreAppsCell per app, wires both the row and its install button to openApp, and
 * starts each icon's load. The list and lblNot take turns in the layout, and both stay hidden
 * while loading.
 */
#include "screens/more_apps_vc.h"

#include "platform/app_config.h"
#include "platform/console.h"
#include "platform/url_opener.h"
#include "screens/more_apps_cell.h"
#include "stamp/screen_scaling.h"
#include "ui/navigation_bar.h"
#include "ui/presenter.h"
#include "ui/theme.h"
#include "ui/tinted_icon.h"
#include "ui/web_image_loader.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qm {

// A null images argument falls back to the shared loader. Only a reference is kept, so a loader
// that is passed in must outlive the screen.
MoreAppsVC::MoreAppsVC(AppServices services, Presenter& presenter, QWidget* parent, WebImageLoader* images)
    : Screen(presenter, parent), services_(std::move(services)),
      images_(images ? *images : WebImageLoader::shared()),
      navigationBar_(new NavigationBar(QStringLiteral("Our Apps"), true, this)), list_(new QScrollArea(this)),
      lblNot_(
          new QLabel(tr("No apps to show right now.\nCheck your internet connection and try again."), this)) {
    setObjectName("MoreAppsVC");
    list_->setObjectName("tblviewMoreApps");
    list_->setAccessibleName(tr("Our apps"));
    list_->setWidgetResizable(true);
    auto* content = new QWidget;
    content->setObjectName("scrollContent");
    // rows_ holds the cells, then the empty-state label, then a final stretch. showList inserts
    // cells at indexes from 0, so they stay above the label.
    rows_ = new QVBoxLayout(content);
    rows_->setContentsMargins(0, Theme::space(1), 0, Theme::space(1));
    rows_->setSpacing(0);
    // A list with no apps says so rather than showing a blank page.
    emptyState_ = new QLabel(tr("No other apps to show yet.\nCome back later to see what is new."), content);
    emptyState_->setObjectName("lblEmpty");
    emptyState_->setAlignment(Qt::AlignCenter);
    emptyState_->setWordWrap(true);
    emptyState_->setProperty("role", "caption");
    emptyState_->setContentsMargins(Theme::margin, Theme::space(6), Theme::margin, Theme::space(6));
    emptyState_->hide();
    rows_->addWidget(emptyState_);
    rows_->addStretch(1);
    list_->setWidget(content);
    lblNot_->setObjectName("lblNot");
    lblNot_->setAlignment(Qt::AlignCenter);
    lblNot_->setWordWrap(true);
    lblNot_->setProperty("role", "caption");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // At the top even while the list and the label are both hidden (loading).
    layout->addWidget(navigationBar_, 0, Qt::AlignTop);
    layout->addWidget(list_, 1);
    layout->addWidget(lblNot_, 1);
    list_->hide();
    connect(navigationBar_, &NavigationBar::backClicked, this, &MoreAppsVC::goBack);
}

void MoreAppsVC::viewWillAppear() {
    // Loading runs once per screen object: a later appearance, even after a failed fetch, keeps
    // what is already shown.
    if (loaded_)
        return;
    loaded_ = true;
    // A missing connectivity callback counts as being offline.
    if (!services_.isConnected || !services_.isConnected()) {
        list_->hide();
        lblNot_->show();
        return;
    }
    presenter().showProgress(QStringLiteral("Loading"));
    list_->hide();
    lblNot_->hide();
    // The fetch can finish after the screen is destroyed; the guarded pointer drops the result
    // then.
    QPointer<MoreAppsVC> self = this;
    remoteConfig_.fetch(services_.config->remoteConfigAddress, [self](Result<void> result) {
        if (self)
            self->fetched(std::move(result));
    });
}

void MoreAppsVC::fetched(Result<void> result) {
    if (!result) {
        Console::print("Config not fetched");
        Console::print(result.error().describe());
        showNothing();
        return;
    }
    remoteConfig_.activate();
    const auto apps = parseOtherApps(remoteConfig_.stringValue(QStringLiteral("other_apps_1")));
    // A value that fails to parse takes the same path as a failed fetch. A list that parses but is
    // empty still goes to showList and its empty-state label.
    if (!apps) {
        Console::print("bad json");
        showNothing();
        return;
    }
    showList(*apps);
}

void MoreAppsVC::showNothing() {
    presenter().hideProgress();
    list_->hide();
    lblNot_->show();
}

void MoreAppsVC::showList(const std::vector<OtherApp>& apps) {
    // Kept so openApp can map a row index back to its app.
    arr_ = apps;
    // Old cells are deleted first, so a second call replaces the rows instead of stacking new ones
    // under them.
    for (MoreAppsCell* cell : cells_)
        delete cell;
    cells_.clear();
    // One placeholder is rendered and shared by every cell until its own icon loads.
    const QImage placeholder = TintedIcon::render(QStringLiteral("placeholder"), 96, Theme::tertiaryLabel());
    for (int row = 0; row < static_cast<int>(apps.size()); ++row) {
        auto* cell = new MoreAppsCell(row, apps[static_cast<std::size_t>(row)], placeholder);
        rows_->insertWidget(row, cell);
        cells_.push_back(cell);
        // The row tap and the install button both go to openApp, with the row captured by value.
        connect(cell, &QAbstractButton::clicked, this, [this, row] { openApp(row); });
        connect(cell->btnInstall(), &QPushButton::clicked, this, [this, row] { openApp(row); });
        // Strict parsing turns a malformed icon address into an invalid QUrl instead of a loosely
        // corrected one.
        const QUrl icon(apps[static_cast<std::size_t>(row)].iconUrl, QUrl::StrictMode);
        QPointer<MoreAppsCell> target = cell;
        // The cell is passed as context, and the callback also checks the guarded pointer. An icon
        // that arrives after its cell is deleted is ignored, and a null image keeps the
        // placeholder.
        images_.load(icon, cell, [target](const QImage& image) {
            if (target && !image.isNull())
                target->setIcon(image);
        });
    }
    // With no apps, the list shows only the empty-state label above the stretch.
    emptyState_->setVisible(apps.empty());
    list_->show();
    lblNot_->hide();
    presenter().hideProgress();
}

void MoreAppsVC::openApp(int row) {
    // Rows outside arr_ are ignored, so a stale index cannot read past the vector.
    if (row < 0 || row >= static_cast<int>(arr_.size()))
        return;
    // dic_ holds the last app whose link was opened.
    dic_ = arr_[static_cast<std::size_t>(row)];
    openURLIfPossible(dic_.url.toStdString(), *services_.urls);
}

void MoreAppsVC::goBack() {
    // Progress is hidden first, because the screen can be left while the fetch is still running.
    presenter().hideProgress();
    Screen::goBack();
}

void MoreAppsVC::resizeEvent(QResizeEvent* event) {
    Screen::resizeEvent(event);
    // These sizes depend on the window, so the bar height, both label fonts and every cell's
    // metrics are refreshed on each resize.
    navigationBar_->setFixedHeight(static_cast<int>(ScreenScaling::navigationBarHeight()));
    lblNot_->setFont(
        Theme::sized(Theme::font(Theme::Text::Body), ScreenScaling::scaledFont({}, 13).pointSizeF()));
    emptyState_->setFont(lblNot_->font());
    for (MoreAppsCell* cell : cells_)
        cell->applyMetrics();
}

} // namespace qm
