/*
 * Stateless helpers for a support mail. trimBlanks and refusal vet the user's message.
 * permissionBlock, settingsSummary and currentDevice supply the parts that body joins in a fixed
 * order. mailtoUrl turns recipient, subject and body into a URL. Only settingsSummary and
 * currentDevice read outside state: the settings store, the default ICU locale, the OS version and
 * the device name lookup.
 */
#include "pipeline/feedback_mail.h"

#include "core/settings_store.h"
#include "stamp/color_values.h"
#include "stamp/date_stamp_formatter.h"
#include "stamp/device_model_names.h"

#include <QRegularExpression>
#include <QStringList>
#include <QSysInfo>

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace qm {

namespace {

std::string colourText(const SettingsStore& store, const char* key) {
    // An unset or unreadable colour reads as opaque black, so the summary always has a value for
    // each colour line.
    return ColorValues::hexString(store.loadColor(key).value_or(Color{0, 0, 0, 1}));
}

bool isBlank(QChar c) {
    // Tabs and Unicode space separators count as blank; line breaks are in neither category and so
    // survive.
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

} // namespace

std::string FeedbackMail::permissionBlock(const std::string& camera, const std::string& gallery) {
    return "Permission Status:\nCamera Permission : " + camera + "\nGallery Permission : " + gallery + "\n\n";
}

std::string FeedbackMail::settingsSummary(const SettingsStore& store, const DateStampFormatter& dates) {
    std::string s;
    s += " \n\nFont Style : " + std::to_string(store.getInt("setFontStyleInt"));
    s += ",\nStamp Size : " + store.getString("setStampSize").value_or("S");
    s += ",\nLogo Position : " + store.getString("setLogoPosition").value_or("Left to Text");
    s += ",\nStamp Position : " + store.getString("position").value_or("Bottom Left");
    s += ",\nFont Color : " + colourText(store, "saveColor");
    s += ",\nLogo Color : " + colourText(store, "setlogoColor");
    s += std::string("\n\nDateTime Stamp Enabled : ") + (store.getBool("getDateTimeStamp") ? "ON" : "OFF") +
         "\n";
    s += "Type : " + dates.dateStampText(store);
    s += ",\nSize : " + std::to_string(store.getInt("getDateFontSize"));
    s += ",\nFormat : " + std::to_string(store.getInt("setDateFormatInt"));
    s += ",\nPosition : " + std::to_string(store.getInt("getDSlocationInt"));
    s += ",\nColor : " + colourText(store, "getDSColor");
    s += ".";
    return s;
}

std::string FeedbackMail::body(const std::string& message, const DeviceFacts& device,
                               const std::string& permissions, const std::string& summary) {
    return "****** INFORMATION FREE *********\n\nYour Message \n " + message +
           " \n\nDevice Information-\nQuillmark - iOS \nVersion : " + device.version +
           "\nDevice Name : " + device.deviceName + "\nOS Version : " + device.osVersion +
           "\nCountry : " + device.country + "\n\n" + permissions + summary;
}

QString FeedbackMail::trimBlanks(const QString& message) {
    qsizetype begin = 0;
    qsizetype end = message.size();
    // Both ends move inward without crossing, so an all-blank text gives an empty string. Example:
    // "\t hi \n " loses the tab, the leading space and the final space, and stops at the line
    // break, giving "hi \n".
    while (begin < end && isBlank(message[begin]))
        ++begin;
    while (end > begin && isBlank(message[end - 1]))
        --end;
    return message.mid(begin, end - begin);
}

std::optional<FeedbackRefusal> FeedbackMail::refusal(const QString& message, bool connected,
                                                     bool canSendMail) {
    if (!connected)
        return FeedbackRefusal::Offline;
    // Characters as people count them: a surrogate pair is one.
    if (message.toUcs4().size() < minimumLength || message == QLatin1String(placeholder))
        return FeedbackRefusal::TooShort;
    if (!canSendMail)
        return FeedbackRefusal::NoMail;
    return std::nullopt;
}

std::string FeedbackMail::countryFromDisplayName(const std::string& displayName) {
    const auto open = displayName.find('(');
    if (open == std::string::npos)
        return {};
    // The first ")" after the first "(" closes it, so "x (a (b) c)" gives "a (b".
    const auto close = displayName.find(')', open + 1);
    if (close == std::string::npos)
        return {};
    return displayName.substr(open + 1, close - open - 1);
}

std::string FeedbackMail::threePartVersion(const QString& version) {
    const QStringList parts = version.split(QLatin1Char('.'));
    std::string text;
    for (int i = 0; i < 3; ++i) {
        const int number = i < parts.size() ? parts[i].toInt() : 0;
        text += (i ? "." : "") + std::to_string(number);
    }
    return text;
}

DeviceFacts FeedbackMail::currentDevice(const std::string& version) {
    icu::UnicodeString name;
    // The display name is asked for in US English, so the region comes out in English whatever the
    // user's language is.
    icu::Locale::getDefault().getDisplayName(icu::Locale("en_US"), name);
    std::string display;
    name.toUTF8String(display);
    return {version, DeviceModelNames::detectedDeviceName(), threePartVersion(QSysInfo::productVersion()),
            countryFromDisplayName(display)};
}

Result<QUrl> FeedbackMail::mailtoUrl(const std::string& recipient, const std::string& subject,
                                     const std::string& body) {
    // Exactly one "@" with non-empty sides is accepted; any blank or URL delimiter rejects the
    // address.
    static const QRegularExpression plainAddress(QStringLiteral("^[^@\\s?&%#/,<>\"]+@[^@\\s?&%#/,<>\"]+$"));
    if (!plainAddress.match(QString::fromStdString(recipient)).hasMatch())
        return fail(ErrorCode::InvalidArgument, "not a single mail address: " + recipient);
    // Mail addresses want CRLF line breaks; a lone LF becomes CRLF.
    QString text = QString::fromStdString(body);
    // CRLF is first folded to LF so that existing pairs do not become CR CR LF; a lone CR is left
    // as it is.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
        .replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    // Only "@" is left unencoded in the recipient; in subject and body "&", "?" and "=" are
    // encoded too, so the text cannot start a new query field.
    const QByteArray encoded = "mailto:" + QUrl::toPercentEncoding(QString::fromStdString(recipient), "@") +
                               "?subject=" + QUrl::toPercentEncoding(QString::fromStdString(subject)) +
                               "&body=" + QUrl::toPercentEncoding(text);
    const QUrl url = QUrl::fromEncoded(encoded, QUrl::StrictMode);
    if (!url.isValid())
        return fail(ErrorCode::InvalidArgument,
                    "mail address not formed: " + url.errorString().toStdString());
    return url;
}

} // namespace qm
