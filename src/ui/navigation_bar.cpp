/*
 * Lays out a top bar with an optional back button, a centred title and a row of action widgets,
 * and paints its background and bottom separator. The constructor only creates the widgets; all
 * geometry comes from resizeEvent. setTitle and addAction also call resizeEvent directly with a
 * null event, so their changes show without a real resize. fullTitle_ keeps the untruncated title,
 * which title() returns, while the label shows a fitted and possibly elided copy.
 */
#include "ui/navigation_bar.h"

#include "ui/fitted_font.h"
#include "ui/theme.h"
#include "ui/tinted_icon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

namespace qm {

NavigationBar::NavigationBar(const QString& title, bool hasBack, QWidget* parent)
    : QWidget(parent), title_(new QLabel(title, this)), actionsBox_(new QWidget(this)) {
    setObjectName("navigationBar");
    title_->setObjectName("navigationTitle");
    title_->setFont(Theme::font(Theme::Text::Title));
    title_->setAlignment(Qt::AlignCenter);
    title_->setAccessibleName(title);
    fullTitle_ = title;
    if (hasBack) {
        back_ = new QToolButton(this);
        back_->setObjectName("btnback");
        back_->setIcon(TintedIcon::icon("ic_back", Theme::accent()));
        back_->setIconSize(QSize(Theme::iconSize, Theme::iconSize));
        back_->setText(tr("Back"));
        back_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        back_->setAccessibleName(tr("Back"));
        back_->setFocusPolicy(Qt::StrongFocus);
        back_->setCursor(Qt::PointingHandCursor);
        // The bar only emits backClicked; whoever owns the bar decides what going back means.
        connect(back_, &QToolButton::clicked, this, &NavigationBar::backClicked);
    }
    // The actions sit in actionsBox_, whose width resizeEvent takes from its size hint.
    actions_ = new QHBoxLayout(actionsBox_);
    actions_->setContentsMargins(0, 0, 0, 0);
    actions_->setSpacing(Theme::space(1));
}

void NavigationBar::setTitle(const QString& title) {
    fullTitle_ = title;
    title_->setAccessibleName(title);
    // The layout is re-run by hand; resizeEvent never reads its event argument, so null is fine.
    resizeEvent(nullptr);
}

QString NavigationBar::title() const {
    return fullTitle_;
}

void NavigationBar::addAction(QWidget* widget) {
    actions_->addWidget(widget);
    // The new widget widens actionsBox_, so the box and the title's room are laid out again.
    resizeEvent(nullptr);
}

QToolButton* NavigationBar::makeTextButton(const QString& text, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setAccessibleName(text);
    button->setProperty("kind", "barText");
    button->setFocusPolicy(Qt::StrongFocus);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QToolButton* NavigationBar::makeIconButton(const QString& icon, const QString& accessibleName,
                                           QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setIcon(TintedIcon::icon(icon, Theme::accent()));
    button->setIconSize(QSize(Theme::iconSize, Theme::iconSize));
    button->setAccessibleName(accessibleName);
    button->setToolTip(accessibleName);
    button->setProperty("kind", "barIcon");
    button->setFocusPolicy(Qt::StrongFocus);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

void NavigationBar::resizeEvent(QResizeEvent*) {
    // The content sits in the bottom 44 points; a taller bar leaves the rest to the status area.
    const int content = 44;
    // The content band is the bottom 44 points: an 88-high bar gives top 44, a 64-high bar gives
    // top 20.
    const int top = height() - content;
    int left = Theme::space(1);
    if (back_) {
        back_->adjustSize();
        back_->setGeometry(left, top + (content - back_->height()) / 2, back_->width(), back_->height());
        // A gap after the button, so that a title set to fit never touches it.
        left = back_->geometry().right() + Theme::space(1) / 2;
    }
    actionsBox_->adjustSize();
    const int actionsWidth = actionsBox_->sizeHint().width();
    // The actions are right-aligned, space(1) in from the bar's right edge.
    actionsBox_->setGeometry(width() - Theme::space(1) - actionsWidth, top, actionsWidth, content);
    // The title is centred on the bar while it fits there; a longer one uses all the room between the
    // buttons, set smaller (a narrow phone's "Stamp Transparency") and only then ending in an ellipsis.
    const int leftEdge = std::max(left, Theme::margin);
    const int rightEdge = width() - std::max(actionsWidth + Theme::space(1), Theme::margin);
    const int room = std::max(0, rightEdge - leftEdge);
    const QFont font = fontToFit(Theme::font(Theme::Text::Title), fullTitle_, room);
    // side is the wider of the two margins, which keeps a centred title box symmetric. For
    // example, with width 375, leftEdge 80 and rightEdge 335, side is max(80, 40) = 80. That gives
    // a centred box of 215; a title wider than that goes into the 255-point room starting at
    // leftEdge.
    const int side = std::max(leftEdge, width() - rightEdge);
    const bool centred = QFontMetrics(font).horizontalAdvance(fullTitle_) <= width() - 2 * side;
    title_->setGeometry(centred ? side : leftEdge, top, centred ? width() - 2 * side : room, content);
    title_->setFont(font);
    // The text is elided to the label's width in case even the fitted font does not make it fit.
    title_->setText(QFontMetrics(font).elidedText(fullTitle_, Qt::ElideRight, title_->width()));
}

void NavigationBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Theme::surface());
    painter.setPen(QPen(Theme::separator(), 0));
    // A width-0 pen is Qt's cosmetic one-pixel pen. Drawing at height - 0.5 puts it on the last
    // pixel row rather than across two.
    painter.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
}

} // namespace qm
