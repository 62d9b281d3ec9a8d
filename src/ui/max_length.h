#pragma once

#include <QString>

class QLineEdit;

namespace qm {

/// Length limits of text fields, counted in user-perceived characters (grapheme clusters), so an emoji
/// with its modifiers or a letter with combining accents counts once.
class MaxLength {
public:
    /// The limit a field has when none is set.
    static constexpr int defaultLimit = 150;

    /// Number of user-perceived characters in `text`.
    static int count(const QString& text);
    /// `text` cut after its first `limit` user-perceived characters (never inside one).
    static QString truncated(const QString& text, int limit);
    /// Cuts `field`'s text to `limit` characters whenever the user edits it, keeping the cursor in place.
    static void attach(QLineEdit* field, int limit = defaultLimit);
    /// The limit attached to `field` (defaultLimit when none was).
    static int limitOf(const QLineEdit* field);
};

} // namespace qm
