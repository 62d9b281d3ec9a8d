/*
 * Lays a dimming layer over an editor and shows either the prefix list panel or the add-prefix
 * panel on it, driven by `state_` through setState. User actions on the list, the buttons, the
 * field and a long press all end in choose, addTyped or offerDelete. Those methods change the
 * PrefixList, call reload on the model so the view reads the new rows, emit prefixChanged and
 * close the panels. The panel tracks the editor's size through an event filter and disables the
 * editor's content while a panel is up.
 */
#include "editors/prefix_panel.h"

#include "editors/list_row_delegate.h"
#include "editors/long_press.h"
#include "editors/prefix_list.h"
#include "editors/prefix_list_model.h"
#include "platform/console.h"
#include "platform/screen_metrics.h"
#include "stamp/screen_scaling.h"
#include "ui/max_length.h"
#include "ui/presenter.h"
#include "ui/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace qm {

namespace {

// Sets the accessible name to the visible text and a "kind" property that the style sheet can
// match.
QPushButton* makeButton(const QString& text, const char* name, const char* kind, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setAccessibleName(text);
    button->setProperty("kind", kind);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// WA_StyledBackground lets a style sheet paint the plain QWidget card, which otherwise draws no
// background.
QWidget* makeCard(const char* name, QWidget* parent) {
    auto* card = new QWidget(parent);
    card->setObjectName(name);
    card->setProperty("kind", "panel");
    card->setAttribute(Qt::WA_StyledBackground);
    return card;
}

} // namespace

PrefixPanel::PrefixPanel(PrefixList& list, Presenter& presenter, MainQueue& queue, QWidget* editor,
                         QWidget* content)
    : QWidget(editor), prefixes_(list), presenter_(presenter), content_(content),
      model_(new PrefixListModel(list, this)), delegate_(new ListRowDelegate(this)),
      listPanel_(makeCard("viewAddTag", this)), listTitle_(new QLabel(tr("Prefixes"), listPanel_)),
      list_(new QListView(listPanel_)),
      addCustom_(makeButton(tr("Add Custom"), "btnAddCustum", "secondary", listPanel_)),
      closeList_(makeButton(tr("Close"), "btnClose", "secondary", listPanel_)),
      addPanel_(makeCard("viewAddtag2", this)), addTitle_(new QLabel(tr("Add a Prefix"), addPanel_)),
      addField_(new QLineEdit(addPanel_)), add_(makeButton(tr("Add"), "btnAdd", "primary", addPanel_)),
      closeAdd_(makeButton(tr("Close"), "btnCloseAdd", "secondary", addPanel_)) {
    setObjectName("viewBlack");
    setAccessibleName(tr("Prefix panels"));
    listTitle_->setObjectName("lbladdTag");
    addTitle_->setObjectName("lblAddTag2");
    for (QLabel* title : {listTitle_, addTitle_}) {
        title->setProperty("role", "panelTitle");
        title->setFont(Theme::font(Theme::Text::Headline));
    }

    list_->setObjectName("tblViewTag");
    list_->setAccessibleName(tr("Prefixes"));
    list_->setModel(model_);
    list_->setItemDelegate(delegate_);
    list_->setUniformItemSizes(true);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Both clicked and activated lead to choose, so a mouse click and Return or a platform
    // activation each pick the row.
    connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) { choose(index.row()); });
    connect(list_, &QListView::activated, this, [this](const QModelIndex& index) { choose(index.row()); });
    // An assistive technology's "Toggle" on a row selects it without moving the current row, which a click
    // and the arrow keys do; such a selection is a choice, as a click is.
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected) {
                // Besides the state check, an empty selection is skipped; choose calls
                // clearSelection while the state is still List, and that change arrives here with
                // nothing selected.
                if (state_ != State::List || selected.indexes().isEmpty())
                    return;
                const QModelIndex index = selected.indexes().first();
                // A click also moves the current row and already chooses through clicked, so only
                // a selection away from the current row is handled here, which avoids choosing
                // twice.
                if (index != list_->selectionModel()->currentIndex())
                    choose(index.row());
            });
    // Long-press recognition runs on the list view and uses the main queue; an invalid index means
    // the press was not on a row.
    auto* press = new LongPress(list_, queue);
    connect(press, &LongPress::recognized, this, [this](const QModelIndex& index) {
        if (index.isValid())
            offerDelete(index.row());
    });

    auto* listLayout = new QVBoxLayout(listPanel_);
    listLayout->setContentsMargins(0, Theme::space(2), 0, Theme::space(2));
    listLayout->setSpacing(Theme::space(1));
    listTitle_->setContentsMargins(Theme::margin, 0, Theme::margin, 0);
    listLayout->addWidget(listTitle_);
    listLayout->addWidget(list_, 1);
    auto* listButtons = new QHBoxLayout;
    listButtons->setContentsMargins(Theme::margin, 0, Theme::margin, 0);
    listButtons->setSpacing(Theme::space(1));
    listButtons->addWidget(closeList_);
    listButtons->addWidget(addCustom_);
    listLayout->addLayout(listButtons);

    addField_->setObjectName("txtFeildAddTag");
    addField_->setAccessibleName(tr("New prefix"));
    addField_->setPlaceholderText(tr("Type a prefix, e.g. Shot On"));
    MaxLength::attach(addField_);
    auto* addLayout = new QVBoxLayout(addPanel_);
    addLayout->setContentsMargins(Theme::margin, Theme::space(2), Theme::margin, Theme::space(2));
    addLayout->setSpacing(Theme::space(2));
    addLayout->addWidget(addTitle_);
    addLayout->addWidget(addField_);
    auto* addButtons = new QHBoxLayout;
    addButtons->setSpacing(Theme::space(1));
    addButtons->addWidget(closeAdd_);
    addButtons->addWidget(add_);
    addLayout->addLayout(addButtons);

    connect(addCustom_, &QPushButton::clicked, this, &PrefixPanel::openAdd);
    connect(closeList_, &QPushButton::clicked, this, &PrefixPanel::closePanels);
    connect(closeAdd_, &QPushButton::clicked, this, &PrefixPanel::closePanels);
    connect(add_, &QPushButton::clicked, this, &PrefixPanel::addTyped);
    connect(addField_, &QLineEdit::returnPressed, this, &PrefixPanel::addTyped);

    // The filter follows the editor's resizes so that open panels are placed again.
    editor->installEventFilter(this);
    // The panel starts closed and is only shown through setState.
    hide();
}

int PrefixPanel::rowHeight() const {
    // The 40-point row is scaled to the screen and rounded, so the delegate and listPanelHeight
    // use the same integer.
    return static_cast<int>(std::lround(ScreenScaling::scaledLength(40)));
}

int PrefixPanel::listPanelHeight() const {
    // The list's top offset inside the panel plus one row per entry, at most 0.7 of the screen's height.
    const int top = Theme::space(2) + listTitle_->sizeHint().height() + Theme::space(1);
    const int bottom = Theme::space(1) + closeList_->sizeHint().height() + Theme::space(2);
    // For example, with 40-pixel rows and six entries the rows need 240 pixels plus the title and
    // button margins. The cap below is 0.7 × screen height (about 397 on a 568-high screen), and
    // past it the list scrolls.
    const int wanted = top + rowHeight() * prefixes_.size() + bottom;
    return std::min(wanted, static_cast<int>(0.7 * ScreenMetrics::current().height));
}

void PrefixPanel::openList() {
    // The list is read again on every opening, and the add field is emptied, so the add panel
    // later opens blank.
    model_->reload();
    addField_->clear();
    delegate_->setRowHeight(rowHeight());
    delegate_->setTextFont(
        Theme::sized(Theme::font(Theme::Text::Body), ScreenScaling::scaledFont({}, 14).pointSizeF()));
    // The inset scales 15 points by screen width; at width 375 it is lround(17.58) = 18.
    delegate_->setTextInset(static_cast<int>(std::lround(15 * ScreenMetrics::current().width / 320)));
    // The state is set before the current index is set so that the panel is placed and visible,
    // which lets scrollTo centre the row at its real height.
    setState(State::List);
    const QModelIndex chosen = model_->index(prefixes_.selectedIndex());
    list_->setCurrentIndex(chosen);
    list_->scrollTo(chosen, QAbstractItemView::PositionAtCenter);
    list_->setFocus();
}

void PrefixPanel::openAdd() {
    setState(State::Add);
    addField_->setFocus();
}

void PrefixPanel::closePanels() {
    setState(State::None);
}

void PrefixPanel::choose(int row) {
    if (row < 0 || row >= prefixes_.size())
        return;
    // The selection is cleared before choosing so that reopening shows only the current row, not a
    // stale selection.
    list_->clearSelection();
    closePanels();
    // PrefixList::choose writes the index to the store at once; reload then repaints the chosen
    // entry in red.
    prefixes_.choose(row);
    model_->reload();
    emit prefixChanged();
}

void PrefixPanel::addTyped() {
    const QString typed = addField_->text().trimmed();
    // The trimmed text is put back into the field, so on a refusal the field shows exactly what
    // was checked, and the panel stays open for correction.
    addField_->setText(typed);
    // add returns the message to show when it refuses (empty or duplicate); it returns nothing
    // when the entry was stored and chosen.
    if (const auto refusal = prefixes_.add(typed)) {
        presenter_.showMessage({*refusal});
        return;
    }
    model_->reload();
    emit prefixChanged();
    closePanels();
}

void PrefixPanel::offerDelete(int row) {
    if (!prefixes_.canDelete(row))
        return;
    const QString entry = prefixes_.entries()[static_cast<std::size_t>(row)];
    // A QPointer is captured because the alert answers later, and the panel may be gone by then.
    // The row captured is the row the press was on when the alert opened.
    QPointer<PrefixPanel> self = this;
    presenter_.showAlert({QStringLiteral("Do you want to delete tag ") + entry + QStringLiteral(" ?"),
                          QString(),
                          {{QStringLiteral("YES"), AlertButton::Style::Default,
                            [self, row] {
                                Console::print("Click of default button");
                                if (!self)
                                    return;
                                self->prefixes_.remove(row);
                                self->model_->reload();
                                self->closePanels();
                                emit self->prefixChanged();
                            }},
                           {QStringLiteral("NO"), AlertButton::Style::Cancel,
                            [] { Console::print("Click of cancel button"); }}}});
}

void PrefixPanel::setState(State state) {
    state_ = state;
    // At most one panel is visible at a time. The editor's content only takes input with both
    // closed.
    listPanel_->setVisible(state == State::List);
    addPanel_->setVisible(state == State::Add);
    if (content_)
        content_->setEnabled(state == State::None);
    // Hiding the whole layer in the None state removes the scrim and stops it from catching
    // presses meant for the editor.
    if (state == State::None) {
        hide();
        return;
    }
    place();
    show();
    // Raising keeps the layer above editor children that were created or raised after it.
    raise();
}

void PrefixPanel::place() {
    QWidget* editor = parentWidget();
    setGeometry(editor->rect());
    // The card width is the editor width less a space(3) margin on each side, capped at space(50).
    // When the cap is larger, x equals space(3).
    const int width = std::min(editor->width() - 2 * Theme::space(3), Theme::space(50));
    const int x = (editor->width() - width) / 2;
    const int listHeight = listPanelHeight();
    listPanel_->setGeometry(x, (height() - listHeight) / 2, width, listHeight);
    // adjustSize lets the add panel's height follow its layout before it is centred vertically.
    addPanel_->adjustSize();
    const int addHeight = addPanel_->sizeHint().height();
    addPanel_->setGeometry(x, (height() - addHeight) / 2, width, addHeight);
}

bool PrefixPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize && state_ != State::None)
        place();
    // Returning false lets the editor still handle its own resize.
    return false;
}

void PrefixPanel::mousePressEvent(QMouseEvent* event) {
    // A tap on the dimming layer, outside both panels, closes them.
    const QPoint at = event->position().toPoint();
    // A press on a panel's own background, outside its buttons and field, is not handled there and
    // reaches this layer. The geometry checks keep such a press from closing the panel.
    if (!(listPanel_->isVisible() && listPanel_->geometry().contains(at)) &&
        !(addPanel_->isVisible() && addPanel_->geometry().contains(at)))
        closePanels();
}

void PrefixPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The scrim fills the whole layer, which covers the editor, so the editor reads as dimmed
    // behind the cards.
    painter.fillRect(rect(), Theme::scrim());
}

} // namespace qm
