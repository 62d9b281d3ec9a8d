/*
 * Counts and cuts text at grapheme-cluster boundaries found by QTextBoundaryFinder. A field's
 * limit is stored as a dynamic property on the QLineEdit and read back on every edit.
 */
#include "ui/max_length.h"

#include <QLineEdit>
#include <QTextBoundaryFinder>

namespace qm {

namespace {

constexpr const char* kLimitProperty = "graphemeLimit";

} // namespace

int MaxLength::count(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int n = 0;
    // Each boundary after position 0 closes one grapheme. toNextBoundary returns -1 at the end, so
    // empty text counts 0.
    while (finder.toNextBoundary() > 0)
        ++n;
    return n;
}

QString MaxLength::truncated(const QString& text, int limit) {
    if (limit <= 0)
        return {};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int n = 0;
    qsizetype end = 0;
    while (n < limit) {
        const qsizetype next = finder.toNextBoundary();
        // The text has fewer than `limit` graphemes, so it is returned whole.
        if (next < 0)
            return text;
        end = next;
        ++n;
    }
    return text.left(end);
}

void MaxLength::attach(QLineEdit* field, int limit) {
    field->setProperty(kLimitProperty, limit);
    // textEdited fires only for user edits, not for setText, so the setText below does not trigger
    // this handler again. The limit is read from the property each time, so a later attach with a
    // new limit applies here too.
    QObject::connect(field, &QLineEdit::textEdited, field, [field](const QString& text) {
        const int limit = limitOf(field);
        if (count(text) <= limit)
            return;
        const int cursor = field->cursorPosition();
        const QString cut = truncated(text, limit);
        field->setText(cut);
        // The cursor stays where it was, but no further than the end of the cut text.
        field->setCursorPosition(std::min<int>(cursor, static_cast<int>(cut.size())));
    });
}

int MaxLength::limitOf(const QLineEdit* field) {
    const QVariant limit = field->property(kLimitProperty);
    return limit.isValid() ? limit.toInt() : defaultLimit;
}

} // namespace qm
