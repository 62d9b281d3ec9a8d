/*
 * Builds the home screen's settings panel: a preview card with a full-screen row, a three-row top
 * table, and three settings sections built from `kSettingsRows`, each row's click becoming
 * `topRowSelected` or `settingsRowSelected` with its indices. `applyMetrics` sets row and header
 * heights, fonts and the preview button's height from the screen. `topTableHeight` and
 * `settingsTableHeight` are computed from those stored heights, so they depend on `applyMetrics`
 * having run. `showTexts` fills row values from a `HomePanelTexts`, addressing rows by the same
 * indices used to build them.
 */
#include "screens/home_settings_panel.h"

#include "core/settings_store.h"
#include "pipeline/home_panel_texts.h"
#include "platform/app_paths.h"
#include "platform/screen_metrics.h"
#include "screens/stamp_preview_area.h"
#include "stamp/color_values.h"
#include "stamp/custom_logo_store.h"
#include "stamp/screen_scaling.h"
#include "stamp/stamp_composer.h"
#include "ui/card_view.h"
#include "ui/table_row.h"
#include "ui/table_section.h"
#include "ui/theme.h"

#include <QPainter>
#include <QSvgRenderer>
#include <QVBoxLayout>

#include <vector>

namespace qm {

namespace {

struct SettingsRowSpec {
    const char* title; ///< `data`
    const char* icon;  ///< `imgArr`
};

// The order here fixes the indices `showTexts` and the signals use; the sections hold 8, 1 and 2
// rows, 11 in all, the 11 in `settingsTableHeight`.
const std::array<std::vector<SettingsRowSpec>, 3> kSettingsRows = {{
    {{"Font Style", "ic_font_Style_"},
     {"Stamp Size", "ic_stamp_size_"},
     {"Stamp Transparency", "ic_transparent_"},
     {"Logo Position", "ic_logo_1"},
     {"Stamp Position", "ic_position_"},
     {"Font Color", "ic_color_"},
     {"Logo Color", "ic_logo_Color_"},
     {"Background Color", "ic_bg_color_"}},
    {{"Date & Time Stamp", "ic_dt_"}},
    {{"Share App", "ic_share_app_"}, {"Say Thanks", "ic_thanks_"}},
}};

QString text(const std::string& value) {
    return QString::fromStdString(value);
}

QString colorName(const Color& color) {
    // A colour with zero or negative alpha is named "Clear" rather than given a hex string.
    if (color.alpha <= 0)
        return QObject::tr("Clear");
    return text(ColorValues::hexString(color));
}

/// The selected logo as the swatch shows it: a built-in artwork or one of the user's own logos, tinted in
/// the logo colour unless the logo keeps its own colours. Null when the index names no logo.
QImage logoThumbnail(const HomePanelTexts& texts, const SettingsStore& store, int pixels) {
    QImage image;
    if (texts.customLogo) {
        const std::vector<QImage> logos = CustomLogoStore::loadCustomLogos(store);
        // A custom-logo index outside the stored logos leaves the image null, which `showTexts`
        // shows as "None".
        if (texts.logoIndex >= 0 && static_cast<std::size_t>(texts.logoIndex) < logos.size())
            image = logos[static_cast<std::size_t>(texts.logoIndex)];
    } else {
        const auto& names = StampComposer::builtInLogoNames();
        // A built-in index out of range falls back to the first built-in logo.
        const std::size_t index =
            texts.logoIndex >= 0 && static_cast<std::size_t>(texts.logoIndex) < names.size()
                ? static_cast<std::size_t>(texts.logoIndex)
                : 0;
        const auto path = AppPaths::resourcesDir() / "logos" / (std::string(names[index]) + ".svg");
        QSvgRenderer svg(QString::fromStdString(path.string()));
        if (svg.isValid()) {
            // The SVG's own size is fitted into a `pixels` square with its aspect kept: a 200×100
            // artwork at 96 pixels renders at 96×48.
            const QSizeF size = QSizeF(svg.defaultSize()).scaled(QSizeF(pixels, pixels), Qt::KeepAspectRatio);
            image = QImage(size.toSize(), QImage::Format_ARGB32_Premultiplied);
            // The new ARGB image starts uninitialised, so it is cleared to transparent before the
            // SVG is painted onto it.
            image.fill(Qt::transparent);
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            svg.render(&painter);
        }
    }
    // Tinting applies only when `tintLogo` is set, so logos that keep their own colours are
    // returned as loaded.
    if (!image.isNull() && texts.tintLogo)
        image = StampComposer::tintLogo(texts.logoColor, image);
    return image;
}

} // namespace

const std::array<const char*, 3> HomeSettingsPanel::topTitles = {"Logo", "Quillmark", "Shot By"};
const std::array<const char*, 3> HomeSettingsPanel::topIcons = {"ic_logo_", "ic_Device_", "ic_by_"};

HomeSettingsPanel::HomeSettingsPanel(QWidget* parent)
    : QScrollArea(parent), preview_(new StampPreviewArea),
      previewButton_(new TableRow(tr("Preview Stamp"), QStringLiteral("ic_preview"))),
      top_(new TableSection(QStringLiteral(" "))) {
    setObjectName("viewHome");
    setAccessibleName(tr("Stamp settings"));
    QVBoxLayout* layout = makeGroupedPage(this, Theme::space(2));
    QWidget* content = widget();

    auto* previewBox = new QWidget(content);
    auto* previewLayout = new QVBoxLayout(previewBox);
    previewLayout->setContentsMargins(Theme::margin, 0, Theme::margin, 0);
    previewLayout->setSpacing(Theme::space(1));
    // The preview is a print on a card with rounded corners and a soft shadow, like a photo on the table.
    // The picture keeps its square corners, as the stamped photo has them: rounding it would hide the
    // corner under a stamp placed there, and the preview would no longer show what gets stamped.
    auto* card = new CardView(previewBox);
    card->setObjectName("previewCard");
    card->setCornerRadius(Theme::radiusCard);
    card->setShadowOffsetWidth(0);
    card->setShadowOffsetHeight(2);
    card->setShadowColor(Theme::ink());
    card->setShadowOpacity(0.18);
    auto* cardLayout = new QVBoxLayout(card);
    const int mount = Theme::space(1);
    cardLayout->setContentsMargins(mount, mount, mount, mount + 2);
    cardLayout->addWidget(preview_);
    previewLayout->addWidget(card);
    previewButton_->setObjectName("btnPreview");
    previewButton_->setValueText(tr("Full screen"));
    previewButton_->setRoundedEdges(true, true);
    previewButton_->setSeparatorVisible(false);
    previewLayout->addWidget(previewButton_);
    layout->addWidget(previewBox);
    connect(previewButton_, &TableRow::clicked, this, &HomeSettingsPanel::previewRequested);

    top_->setObjectName("tblviewTop");
    // Rows 0 to 2 are Logo, Quillmark and Shot By, the order `showTexts` relies on through
    // `topRow`.
    for (int i = 0; i < 3; ++i) {
        auto* row =
            top_->addRow(new TableRow(QString::fromUtf8(topTitles[i]), QString::fromUtf8(topIcons[i])));
        row->setObjectName(QStringLiteral("cellTopHome%1").arg(i));
        connect(row, &TableRow::clicked, this, [this, i] { emit topRowSelected(i); });
    }
    layout->addWidget(top_);

    auto* table = new QWidget(content);
    table->setObjectName("hometblview");
    auto* tableLayout = new QVBoxLayout(table);
    tableLayout->setContentsMargins(0, 0, 0, 0);
    tableLayout->setSpacing(0);
    for (int s = 0; s < 3; ++s) {
        auto* section = new TableSection(QStringLiteral(" "), table);
        section->setObjectName(QStringLiteral("hometblviewSection%1").arg(s));
        const auto& rows = kSettingsRows[static_cast<std::size_t>(s)];
        for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
            const SettingsRowSpec& spec = rows[static_cast<std::size_t>(r)];
            auto* row =
                section->addRow(new TableRow(QString::fromUtf8(spec.title), QString::fromUtf8(spec.icon)));
            row->setObjectName(QStringLiteral("HometblViewCell%1_%2").arg(s).arg(r));
            // `s` and `r` are captured by value, so each row emits its own position.
            connect(row, &TableRow::clicked, this, [this, s, r] { emit settingsRowSelected(s, r); });
        }
        // Stored so that `settingsSection`, `applyMetrics` and `showTexts` can reach the sections
        // later.
        sections_[static_cast<std::size_t>(s)] = section;
        tableLayout->addWidget(section);
    }
    layout->addWidget(table);
    layout->addStretch(1);
    applyMetrics();
}

TableRow* HomeSettingsPanel::topRow(int row) const {
    return top_->rows().at(static_cast<std::size_t>(row));
}

TableRow* HomeSettingsPanel::settingsRow(int section, int row) const {
    return settingsSection(section)->rows().at(static_cast<std::size_t>(row));
}

void HomeSettingsPanel::applyMetrics() {
    const ScreenMetrics screen = ScreenMetrics::current();
    rowHeight_ = ScreenScaling::scaledLength(50);
    headerHeight_ = ScreenScaling::scaledLength(15);
    // Titles at 14 and values at 12 on the reference screen, scaled as the stamp's fonts are.
    const QFont title =
        Theme::sized(Theme::font(Theme::Text::Body), ScreenScaling::scaledFont({}, 14).pointSizeF());
    const QFont value =
        Theme::sized(Theme::font(Theme::Text::Callout), ScreenScaling::scaledFont({}, 12).pointSizeF());
    for (TableSection* section : {top_, sections_[0], sections_[1], sections_[2]}) {
        section->setHeaderHeight(headerHeight_);
        section->setRowHeight(rowHeight_);
        for (TableRow* row : section->rows())
            row->setFonts(title, value);
    }
    previewButton_->setFonts(title, value);
    // Tablets and screens without a notch scale the button by height (55 per 568), others by width
    // (55 per 320): a 375-wide notched phone gets 64.45, rounded to 64.
    previewButton_->setFixedHeight(static_cast<int>(std::lround(screen.isTablet || !ScreenScaling::hasNotch()
                                                                    ? screen.scalingHeight() * 55 / 568
                                                                    : screen.width * 55 / 320)));
}

double HomeSettingsPanel::topTableHeight() const {
    // One header plus three rows: with a header of 15 and rows of 50 this gives 165.
    return headerHeight_ + 3 * rowHeight_;
}

double HomeSettingsPanel::settingsTableHeight() const {
    const ScreenMetrics screen = ScreenMetrics::current();
    // On tablets each of the three section headers is width × 10 / 320 (24 on a 768-wide screen)
    // instead of the stored header height.
    const double c = screen.isTablet ? screen.width * 10 / 320 : headerHeight_;
    return 3 * c + 11 * rowHeight_;
}

void HomeSettingsPanel::showTexts(const HomePanelTexts& texts, const SettingsStore& store) {
    // 48 logical pixels in device pixels, so 96 on a screen with a ratio of 2, keeping the
    // thumbnail sharp.
    const int thumbnail = static_cast<int>(std::lround(48 * devicePixelRatioF()));
    const QImage logo = logoThumbnail(texts, store, thumbnail);
    if (logo.isNull())
        topRow(0)->setValueText(tr("None"));
    else
        topRow(0)->setThumbnail(logo, texts.customLogo ? tr("Custom logo %1").arg(texts.logoIndex)
                                                       : tr("Logo %1").arg(texts.logoIndex + 1));
    topRow(1)->setValueText(text(texts.deviceName));
    topRow(2)->setValueText(text(texts.creditName));

    settingsRow(0, 0)->setValueText(text(texts.fontName));
    settingsRow(0, 1)->setValueText(text(texts.stampSize));
    settingsRow(0, 2)->setValueText(text(texts.transparency));
    settingsRow(0, 3)->setValueText(text(texts.logoPosition));
    settingsRow(0, 4)->setValueText(text(texts.position));
    settingsRow(0, 5)->setSwatch(toQColor(texts.fontColor), colorName(texts.fontColor));
    settingsRow(0, 6)->setSwatch(toQColor(texts.logoColor), colorName(texts.logoColor));
    if (texts.backgroundColor)
        settingsRow(0, 7)->setSwatch(toQColor(*texts.backgroundColor), colorName(*texts.backgroundColor));
    else
        settingsRow(0, 7)->setValueText(QStringLiteral("OFF"));
    settingsRow(1, 0)->setValueText(text(texts.dateStamp));
    // The Share App and Say Thanks rows have their values cleared, since they carry no setting.
    settingsRow(2, 0)->setValueText(QString());
    settingsRow(2, 1)->setValueText(QString());
}

} // namespace qm
