/*
 * Builds one row of the permissions screen: a 40-pixel icon tile, a title over a wrapping
 * description, and a switch tagged with the row and labelled for screen readers. applyMetrics sets
 * the margins, fonts and minimum height and redraws the icon tile; the constructor calls it once.
 * resizeEvent then shrinks the title's font one pixel at a time until it fits. setOn changes the
 * switch silently, so code can mirror an access state without firing the switch's handlers.
 */
#include "screens/permission_row.h"

#include "platform/screen_metrics.h"
#include "stamp/screen_scaling.h"
#include "ui/switch_button.h"
#include "ui/theme.h"
#include "ui/tinted_icon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <QWindow>

namespace qm {

namespace {

constexpr int kImageSize = 40;

} // namespace

PermissionRow::PermissionRow(int row, const QString& title, const QString& description, const QString& icon,
                             QWidget* parent)
    : QWidget(parent), icon_(icon), image_(new QLabel(this)), title_(new QLabel(title, this)),
      description_(new QLabel(description, this)), switch_(new SwitchButton(this)) {
    setObjectName(QStringLiteral("AppPermissionTableViewCell%1").arg(row));
    setAttribute(Qt::WA_StyledBackground);
    image_->setObjectName("imgView");
    image_->setFixedSize(kImageSize, kImageSize);
    image_->setAlignment(Qt::AlignCenter);
    title_->setObjectName("tittleLabel");
    description_->setObjectName("subtittleLabel");
    description_->setWordWrap(true);
    description_->setProperty("role", "caption");
    switch_->setObjectName("swt");
    switch_->setProperty("tag", row);
    switch_->setAccessibleName(title);
    switch_->setAccessibleDescription(description);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(title_);
    texts->addWidget(description_);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(Theme::space(2), Theme::space(1), Theme::space(2), Theme::space(1));
    layout->setSpacing(Theme::space(2));
    layout->addWidget(image_, 0, Qt::AlignVCenter);
    layout->addLayout(texts, 1);
    layout->addWidget(switch_, 0, Qt::AlignVCenter);
    applyMetrics();
}

void PermissionRow::setOn(bool on) {
    // The blocker mutes the switch's signals only for this scope, so a programmatic update is not
    // taken as a user toggle.
    const QSignalBlocker block(switch_);
    switch_->setChecked(on);
}

void PermissionRow::applyMetrics() {
    const double width = ScreenMetrics::current().width;
    // The left margin scales from 15 at width 320, so a 400-wide screen gets 18 (18.75 cut down);
    // the other sides keep the theme spacing.
    layout()->setContentsMargins(static_cast<int>(15 * width / 320), Theme::space(1), Theme::space(2),
                                 Theme::space(1));
    QFont title =
        Theme::sized(Theme::font(Theme::Text::Headline), ScreenScaling::scaledFont({}, 13).pointSizeF());
    title_->setFont(title);
    description_->setFont(
        Theme::sized(Theme::font(Theme::Text::Footnote), ScreenScaling::scaledFont({}, 10).pointSizeF()));
    // A minimum height rather than a fixed one, so a description that wraps onto more lines can
    // make the row taller.
    setMinimumHeight(static_cast<int>(ScreenScaling::scaledLength(65)));
    // Redrawn here because the tile depends on the current device pixel ratio.
    renderIcon();
}

void PermissionRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The title shrinks to fit its width.
    QFont font = title_->font();
    // Each resize starts again from the full scaled size, so a row that gets wider can grow its
    // title back.
    const double full = ScreenScaling::scaledFont({}, 13).pointSizeF();
    font = Theme::sized(font, full);
    // The loop steps down one pixel while the text overflows the label, stopping at 9 even if it
    // still overflows. For example, a 16-pixel title that fits only at 14 ends at 14. It reads
    // pixelSize(), which Qt reports as -1 for a point-sized font, so the loop steps only when
    // Theme::sized yields pixel sizes.
    while (font.pixelSize() > 9 && QFontMetrics(font).horizontalAdvance(title_->text()) > title_->width())
        font = Theme::sized(font, font.pixelSize() - 1);
    title_->setFont(font);
}

void PermissionRow::renderIcon() {
    // Once the row sits in a shown window, that window's ratio is used; before that, the widget's
    // own ratio.
    const qreal ratio = window() && window()->windowHandle() ? window()->windowHandle()->devicePixelRatio()
                                                             : devicePixelRatioF();
    QImage tile(QSize(kImageSize, kImageSize) * ratio, QImage::Format_ARGB32_Premultiplied);
    tile.setDevicePixelRatio(ratio);
    tile.fill(Qt::transparent);
    QPainter painter(&tile);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::accentSoft());
    painter.drawRoundedRect(QRectF(0, 0, kImageSize, kImageSize), 10, 10);
    const int glyph = Theme::iconSize;
    // The glyph is rendered at device-pixel size but drawn into a logical square, so at ratio 2 an
    // icon size of 20 uses 40 pixels.
    const QImage icon = TintedIcon::render(icon_, static_cast<int>(glyph * ratio), Theme::accent());
    // Centred with floating division, so an odd gap between the tile and the glyph is split
    // evenly.
    painter.drawImage(QRectF((kImageSize - glyph) / 2.0, (kImageSize - glyph) / 2.0, glyph, glyph), icon);
    painter.end();
    image_->setPixmap(QPixmap::fromImage(tile));
}

} // namespace qm
