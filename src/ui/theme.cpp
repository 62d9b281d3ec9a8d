/*
 * Holds the app's look and puts it into the running application. font builds each text role from
 * one family at a fixed pixel size and weight; styleTokens turns the palette, spacing and radii
 * into QSS text under token names; resolveStyleSheet substitutes those tokens into a sheet. apply
 * sets the Fusion style and the body font, then reads app.qss from the resources directory,
 * resolves it and installs it, stopping at the first error so that no partly resolved sheet is
 * applied.
 */
#include "ui/theme.h"

#include "platform/app_paths.h"

#include <QApplication>
#include <QFile>
#include <QRegularExpression>
#include <QStyleFactory>

#include <cmath>

namespace qm {

namespace {

// Writes all four channels as integers from 0 to 255, for example accent() as "rgba(8, 28, 255,
// 255)".
QString rgba(const QColor& color) {
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}

QString px(int value) {
    return QString::number(value) + QStringLiteral("px");
}

} // namespace

// Pixel sizes rather than point sizes keep the text the same number of logical pixels on every
// screen; roles with no weight set keep QFont's normal weight.
QFont Theme::font(Text role) {
    QFont font(fontFamily());
    font.setStyleStrategy(QFont::PreferAntialias);
    switch (role) {
    case Text::LargeTitle:
        font.setPixelSize(28);
        font.setWeight(QFont::Bold);
        break;
    case Text::Title:
        font.setPixelSize(17);
        font.setWeight(QFont::DemiBold);
        break;
    case Text::Headline:
        font.setPixelSize(16);
        font.setWeight(QFont::Medium);
        break;
    case Text::Body:
        font.setPixelSize(16);
        break;
    case Text::Callout:
        font.setPixelSize(15);
        break;
    case Text::Footnote:
        font.setPixelSize(13);
        break;
    case Text::Caption:
        font.setPixelSize(11);
        font.setWeight(QFont::Medium);
        break;
    }
    return font;
}

// A token missing from this map makes resolveStyleSheet fail for the whole sheet, so every @name
// used in app.qss needs an entry here.
std::map<QString, QString> Theme::styleTokens() {
    return {
        {"accent", rgba(accent())},
        {"accent-soft", rgba(accentSoft())},
        {"inactive", rgba(inactive())},
        {"background", rgba(background())},
        {"surface", rgba(surface())},
        {"separator", rgba(separator())},
        {"label", rgba(label())},
        {"secondary-label", rgba(secondaryLabel())},
        {"tertiary-label", rgba(tertiaryLabel())},
        {"danger", rgba(danger())},
        {"ink", rgba(ink())},
        {"accent-pressed", rgba(accent().darker(130))},
        {"scrollbar", rgba(QColor(0, 0, 0, 60))},
        {"viewer-button", rgba(QColor(255, 255, 255, 40))},
        // The permissions screen's continue button once everything is granted, and the install buttons.
        {"orange", rgba(QColor(0xFF, 0x67, 0x0B))},
        {"progress-panel", rgba(QColor(ink().red(), ink().green(), ink().blue(), 230))},
        {"font-family", fontFamily()},
        {"font-body", QStringLiteral("16px")},
        {"font-callout", QStringLiteral("15px")},
        {"font-footnote", QStringLiteral("13px")},
        {"space-1", px(space(1))},
        {"space-2", px(space(2))},
        {"space-3", px(space(3))},
        {"radius-card", px(radiusCard)},
        {"radius-button", px(radiusButton)},
        {"radius-field", px(radiusField)},
        {"button-height", px(buttonHeight)},
    };
}

Result<QString> Theme::resolveStyleSheet(const QString& sheet) {
    const auto tokens = styleTokens();
    // Names start with a lowercase letter and run on through letters, digits and hyphens, so
    // "@accent-soft" is read as one token and never as "@accent" followed by "-soft"; "@Accent"
    // does not match and stays in the text unchanged.
    static const QRegularExpression token(QStringLiteral("@([a-z][a-z0-9-]*)"));
    QString out;
    qsizetype last = 0;
    for (auto it = token.globalMatch(sheet); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const auto found = tokens.find(match.captured(1));
        if (found == tokens.end())
            return fail(ErrorCode::InvalidArgument,
                        "the style sheet names an unknown token @" + match.captured(1).toStdString());
        // Copies the text between the previous token and this one, then the token's value, so
        // "color: @label;" becomes "color: rgba(20, 20, 24, 255);".
        out += QStringView(sheet).mid(last, match.capturedStart() - last);
        out += found->second;
        last = match.capturedEnd();
    }
    out += QStringView(sheet).mid(last);
    return out;
}

// A size of zero or less returns the font unchanged; a positive size under half a point still
// gives 1, since a pixel size of 0 would not be accepted.
QFont Theme::sized(const QFont& font, double size) {
    QFont out = font;
    if (size > 0)
        out.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
    return out;
}

Result<void> Theme::apply() {
    // The style and the font are set before the sheet is read, so they stay in place even when
    // loading the sheet fails.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setFont(font(Text::Body));

    const auto path = AppPaths::resourcesDir() / "style" / "app.qss";
    QFile file(QString::fromStdString(path.string()));
    if (!file.open(QIODevice::ReadOnly))
        return fail(ErrorCode::Io, "cannot read the style sheet: " + file.errorString().toStdString(),
                    path.string());
    auto sheet = resolveStyleSheet(QString::fromUtf8(file.readAll()));
    if (!sheet)
        return std::unexpected(Error{sheet.error().code, sheet.error().message, path.string()});
    qApp->setStyleSheet(*sheet);
    return {};
}

} // namespace qm
