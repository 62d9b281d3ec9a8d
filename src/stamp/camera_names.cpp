/*
 * Turns raw maker and model tag strings into a short display name. cleaned normalizes both
 * strings. nameOf first tries the device identifier table. Failing that, it maps the maker to a
 * brand through kBrands or strips company suffixes from an unknown maker. It then decides whether
 * the model stands alone or gets the brand in front. readableName caps the result in code points
 * and trims it.
 */
#include "stamp/camera_names.h"

#include "stamp/device_model_names.h"

#include <QString>
#include <QStringDecoder>

#include <algorithm>
#include <initializer_list>

namespace qm {

namespace {

// Each brand entry pairs its display name with the lowercase maker names that map to it.
struct Brand {
    QLatin1StringView name;
    /// The makers' names (compared ignoring letter case) that stand for this brand.
    std::initializer_list<QLatin1StringView> makers;
    /// Whether the brand's models are known by their own names ("iPhone 15", "Pixel 8 Pro").
    bool modelsStandAlone = false;
};

using L = QLatin1StringView;

// brandOfMaker returns the first entry whose maker list matches. brandLeading compares the display
// names.
const Brand kBrands[] = {
    {L("Apple"), {L("apple"), L("apple inc.")}, true},
    {L("Google"), {L("google"), L("google inc."), L("google llc")}, true},
    {L("Canon"), {L("canon"), L("canon inc.")}},
    {L("Nikon"), {L("nikon"), L("nikon corporation")}},
    {L("Sony"), {L("sony"), L("sony corporation"), L("sony mobile communications")}},
    {L("Fujifilm"), {L("fujifilm"), L("fujifilm corporation"), L("fuji photo film co., ltd.")}},
    {L("Olympus"),
     {L("olympus"), L("olympus corporation"), L("olympus imaging corp."), L("olympus optical co.,ltd")}},
    {L("OM System"), {L("om digital solutions"), L("om system")}},
    {L("Panasonic"), {L("panasonic")}},
    {L("Leica"), {L("leica"), L("leica camera ag"), L("leica camera")}},
    {L("Pentax"), {L("pentax"), L("pentax corporation"), L("asahi optical co.,ltd")}},
    {L("Ricoh"), {L("ricoh"), L("ricoh imaging company, ltd."), L("ricoh company, ltd.")}},
    {L("Kodak"), {L("kodak"), L("eastman kodak company")}},
    {L("Konica Minolta"), {L("konica minolta"), L("konica minolta camera, inc.")}},
    {L("Minolta"), {L("minolta"), L("minolta co., ltd.")}},
    {L("Casio"), {L("casio"), L("casio computer co.,ltd.")}},
    {L("Sigma"), {L("sigma"), L("sigma corporation")}},
    {L("Hasselblad"), {L("hasselblad")}},
    {L("GoPro"), {L("gopro")}},
    {L("DJI"), {L("dji")}},
    {L("Samsung"), {L("samsung"), L("samsung techwin"), L("samsung electronics")}},
    {L("Huawei"), {L("huawei")}},
    {L("Honor"), {L("honor")}},
    {L("Xiaomi"), {L("xiaomi")}},
    {L("OnePlus"), {L("oneplus")}},
    {L("Motorola"), {L("motorola")}},
    {L("Nokia"), {L("nokia"), L("hmd global")}},
    {L("LG"), {L("lg"), L("lge"), L("lg electronics")}},
    {L("HTC"), {L("htc"), L("htc corporation")}},
    {L("OPPO"), {L("oppo")}},
};

// Product lines people name without their maker.
constexpr L kLinesOfTheirOwn[] = {L("iPhone"), L("iPad"),   L("iPod"),  L("Pixel"),
                                  L("Nexus"),  L("Galaxy"), L("Redmi"), L("POCO")};

// Company forms an unknown maker's name may end in.
constexpr L kCompanySuffixes[] = {
    L(" co., ltd."),   L(" co.,ltd."), L(" co.,ltd"), L(" co. ltd."), L(" co ltd"),
    L(" corporation"), L(" corp."),    L(" corp"),    L(" inc."),     L(" inc"),
    L(" gmbh"),        L(" ag"),       L(" llc"),     L(" ltd."),     L(" ltd"),
    L(" limited"),     L(" company"),  L(" s.a."),    L(" s.p.a."),
};

// Tag text as a string: up to its first NUL, UTF-8 when it is valid UTF-8 and Latin-1 otherwise, control
// characters as spaces, runs of spaces as one, no spaces at the ends.
QString cleaned(std::string_view tag) {
    // Without a NUL, find returns npos and the whole view is kept.
    tag = tag.substr(0, tag.find('\0'));
    // The decoder is stateless, so hasError reflects only this one decode, and any invalid byte
    // sends the whole text to Latin-1.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(QByteArrayView(tag.data(), static_cast<qsizetype>(tag.size())));
    if (utf8.hasError())
        text = QString::fromLatin1(tag.data(), static_cast<qsizetype>(tag.size()));
    // Tabs and newlines are control characters too; simplified then collapses the resulting runs
    // of spaces and trims the ends.
    for (QChar& c : text)
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
    return text.simplified();
}

// Whether `text` begins with the word `word` (letter case ignored): followed by a space or the end.
bool startsWithWord(const QString& text, const QString& word) {
    // An empty word never matches, so an empty maker's first word cannot make every model stand
    // alone.
    if (word.isEmpty() || !text.startsWith(word, Qt::CaseInsensitive))
        return false;
    // "Canon EOS" starts with the word "Canon", but "Canonet" does not.
    return text.size() == word.size() || text.at(word.size()) == QLatin1Char(' ');
}

const Brand* brandOfMaker(const QString& make) {
    for (const Brand& brand : kBrands)
        for (const L maker : brand.makers)
            if (make.compare(maker, Qt::CaseInsensitive) == 0)
                return &brand;
    return nullptr;
}

// The brand a model names in its first words, the longest brand name first ("Konica Minolta" before
// "Minolta").
const Brand* brandLeading(const QString& model) {
    // When several brand names lead, the longest wins; among names of equal length, the first in
    // the table wins.
    const Brand* found = nullptr;
    for (const Brand& brand : kBrands)
        if (startsWithWord(model, QString(brand.name)) && (!found || brand.name.size() > found->name.size()))
            found = &brand;
    return found;
}

QString withoutCompanySuffix(QString make) {
    // The loop repeats until a pass cuts nothing, so stacked forms go one by one: "Acme Trading
    // Company Limited" → "Acme Trading Company" → "Acme Trading". The size check never lets a
    // suffix consume the whole name.
    for (bool cut = true; cut;) {
        cut = false;
        for (const L suffix : kCompanySuffixes)
            if (make.size() > suffix.size() && make.endsWith(suffix, Qt::CaseInsensitive)) {
                make.chop(suffix.size());
                // Leftover separators are dropped: "Acme, Inc." loses " inc." and then the comma,
                // leaving "Acme".
                while (make.endsWith(QLatin1Char(',')) || make.endsWith(QLatin1Char(' ')))
                    make.chop(1);
                cut = true;
            }
    }
    return make;
}

QString firstWord(const QString& text) {
    // This returns the text up to the first space, or the whole text when there is no space.
    return text.section(QLatin1Char(' '), 0, 0);
}

QString nameOf(const QString& make, const QString& model) {
    // A table hit wins over everything else, including the maker.
    if (!model.isEmpty())
        if (const auto known = DeviceModelNames::tableName(model.toStdString()))
            return QString::fromStdString(*known);
    const Brand* brand = brandOfMaker(make);
    const QString brandName = brand ? QString(brand->name) : withoutCompanySuffix(make);
    if (model.isEmpty())
        return brandName;
    if (const Brand* named = brandLeading(model)) {
        // Because the model starts with the brand as a whole word, the rest is empty or starts
        // with a space. "LEICA Q2" → "Leica Q2", and "PENTAX" alone → "Pentax".
        const QString rest = model.mid(named->name.size()).trimmed();
        return rest.isEmpty() ? QString(named->name) : QString(named->name) + QLatin1Char(' ') + rest;
    }
    // This is a plain prefix test, not a word test, so "iPhone15" counts as well as "iPhone 15".
    const bool lineOfItsOwn =
        std::any_of(std::begin(kLinesOfTheirOwn), std::end(kLinesOfTheirOwn),
                    [&](L line) { return model.startsWith(line, Qt::CaseInsensitive); });
    // The maker's first word is taken from the cleaned maker, suffix and all: maker "Acme Optics
    // Co., Ltd." with model "Acme X1" gives "Acme X1". An empty brand name also leaves the model
    // alone.
    if (lineOfItsOwn || (brand && brand->modelsStandAlone) || startsWithWord(model, firstWord(make)) ||
        brandName.isEmpty())
        return model;
    // For example, "SONY" + "ILCE-7M4" gives "Sony ILCE-7M4".
    return brandName + QLatin1Char(' ') + model;
}

} // namespace

std::string CameraNames::readableName(std::string_view make, std::string_view model) {
    // UTF-32 makes the cut count code points, so it never splits a UTF-16 surrogate pair.
    std::u32string name = nameOf(cleaned(make), cleaned(model)).toStdU32String();
    // The trimming after the cut removes any space left at the cut point.
    if (name.size() > static_cast<std::size_t>(kMaxLength))
        name.resize(kMaxLength);
    return QString::fromStdU32String(name).trimmed().toStdString();
}

} // namespace qm
