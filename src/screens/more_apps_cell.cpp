/*
 * Builds one clickable row of the other-apps list: a 48-pixel rounded icon tile, a name over a
 * wrapping description held centred by stretches, and an install button tagged with its row. The
 * constructor lays these out, draws the placeholder through setIcon and sizes fonts and height
 * through applyMetrics. setIcon can be called again when the real image arrives. paintEvent draws
 * the row's own background, a bottom separator and a focus frame.
 */
#include "screens/more_apps_cell.h"

#include "platform/screen_metrics.h"
#include "stamp/screen_scaling.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace qm {

namespace {

constexpr int kIconSize = 48;

} // namespace

MoreAppsCell::MoreAppsCell(int row, const OtherApp& app, const QImage& placeholder, QWidget* parent)
    : QAbstractButton(parent), image_(new QLabel(this)), title_(new QLabel(app.name, this)),
      description_(new QLabel(app.subname, this)), install_(new QPushButton(tr("Get"), this)) {
    setObjectName(QStringLiteral("cell%1").arg(row));
    setText(app.name);
    // An app with no name still gets a distinct spoken name, counted from 1: row 0 reads as "App
    // 1".
    setAccessibleName(app.name.isEmpty() ? tr("App %1").arg(row + 1) : app.name);
    setAccessibleDescription(app.subname);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    image_->setObjectName("imgview");
    image_->setFixedSize(kIconSize, kIconSize);
    title_->setObjectName("lblTitle");
    description_->setObjectName("lblDesc");
    description_->setProperty("role", "caption");
    description_->setWordWrap(true);
    install_->setObjectName("btnInstall");
    install_->setProperty("tag", row);
    // Built from the accessible name set just above, so the install button follows the same
    // fallback.
    install_->setAccessibleName(tr("Get %1").arg(accessibleName()));
    install_->setCursor(Qt::PointingHandCursor);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addStretch(1);
    texts->addWidget(title_);
    texts->addWidget(description_);
    texts->addStretch(1);
    auto* layout = new QHBoxLayout(this);
    layout->setSpacing(Theme::space(2));
    layout->addWidget(image_, 0, Qt::AlignVCenter);
    layout->addLayout(texts, 1);
    layout->addWidget(install_, 0, Qt::AlignVCenter);
    setIcon(placeholder);
    applyMetrics();
}

void MoreAppsCell::setIcon(const QImage& icon) {
    icon_ = icon;
    const qreal ratio = devicePixelRatioF();
    // The tile is allocated in device pixels and tagged with the ratio: at ratio 2 it holds 96×96
    // pixels yet lays out as 48×48.
    QImage tile(QSize(kIconSize, kIconSize) * ratio, QImage::Format_ARGB32_Premultiplied);
    tile.setDevicePixelRatio(ratio);
    tile.fill(Qt::transparent);
    QPainter painter(&tile);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    // The clip rounds every later fill and draw to 11-pixel corners, including a loaded image of
    // any size, which is stretched to fill the whole tile.
    clip.addRoundedRect(QRectF(0, 0, kIconSize, kIconSize), 11, 11);
    painter.setClipPath(clip);
    painter.fillRect(QRectF(0, 0, kIconSize, kIconSize), Theme::swatchEmpty());
    // A null image leaves only the empty-swatch fill inside the rounded shape.
    if (!icon.isNull())
        painter.drawImage(QRectF(0, 0, kIconSize, kIconSize), icon);
    painter.end();
    image_->setPixmap(QPixmap::fromImage(tile));
}

void MoreAppsCell::applyMetrics() {
    const ScreenMetrics screen = ScreenMetrics::current();
    // The left inset scales from 15 at width 320: a 375-wide screen gives 17.58, cut to 17.
    const double inset = 15 * screen.width / 320;
    layout()->setContentsMargins(static_cast<int>(inset), Theme::space(1), Theme::margin, Theme::space(1));
    title_->setFont(
        Theme::sized(Theme::font(Theme::Text::Headline), ScreenScaling::scaledFont({}, 14).pointSizeF()));
    description_->setFont(
        Theme::sized(Theme::font(Theme::Text::Footnote), ScreenScaling::scaledFont({}, 10).pointSizeF()));
    install_->setFont(
        Theme::sized(Theme::font(Theme::Text::Callout), ScreenScaling::scaledFont({}, 12).pointSizeF()));
    // Tablets scale 60 by height against 568, other screens 70 by width against 320; a 375-wide
    // phone gets 82.
    const double height = screen.isTablet ? 60 * screen.scalingHeight() / 568 : 70 * screen.width / 320;
    setFixedHeight(static_cast<int>(height));
}

void MoreAppsCell::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // isDown() is true while the row is pressed, which switches it to the soft accent fill.
    painter.fillRect(rect(), isDown() ? Theme::accentSoft() : Theme::surface());
    painter.setPen(QPen(Theme::separator(), 0));
    // The separator starts past the icon plus the layout spacing, so it runs under the texts and
    // the button only.
    const int left = image_->geometry().right() + Theme::space(2);
    // Half a pixel above the bottom edge, so the zero-width cosmetic pen lands on the last row of
    // pixels.
    painter.drawLine(QPointF(left, height() - 0.5), QPointF(width(), height() - 0.5));
    if (hasFocus()) {
        painter.setPen(QPen(Theme::accent(), 2));
        painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
}

} // namespace qm
