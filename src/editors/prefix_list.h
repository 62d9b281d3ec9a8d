#pragma once

#include <QString>

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

class SettingsStore;

/// The prefix ("tag") list a name editor puts before its name: the entries in display order and the chosen
/// one, kept under two settings keys. Entry 0 can never be deleted, entries are unique under exact,
/// case-sensitive comparison and carry no white space at either end, and the chosen index always names an
/// entry. Choosing, adding and deleting write the store at once; `save` writes both keys again.
class PrefixList {
public:
    /// Where a list lives: its list key, its index key and the entries it has while the list key holds none.
    struct Keys {
        std::string list;
        std::string index;
        std::span<const std::string_view> builtIn;
    };

    /// Reads the list (the built-in entries when the key holds none) and the chosen index; an index outside
    /// the list chooses entry 0 (nothing is written until an action does).
    PrefixList(SettingsStore& store, Keys keys);

    const std::vector<QString>& entries() const { return entries_; }
    int size() const { return static_cast<int>(entries_.size()); }
    int selectedIndex() const { return selected_; }
    /// The chosen entry.
    QString selected() const;

    /// Chooses entry `row` and writes the index; a row outside the list does nothing.
    void choose(int row);
    /// Adds `text` trimmed of white space and line breaks at both ends, chooses it and writes both keys.
    /// Returns the refusal to show when nothing was added: "Please add tag name" for empty text, the text
    /// followed by " tag is already added" for an entry already present.
    std::optional<QString> add(const QString& text);
    /// Whether `row` may be deleted: an entry other than the first.
    bool canDelete(int row) const;
    /// Deletes entry `row` (when canDelete): the chosen entry falls back to entry 0 when it was this one and
    /// moves up one place when it came after it; writes both keys.
    void remove(int row);
    /// Writes the index and the list.
    void save();

private:
    void writeIndex();
    void writeList();

    SettingsStore& store_;
    Keys keys_;
    std::vector<QString> entries_;
    int selected_ = 0;
};

} // namespace qm
