/*
 * Keeps an ordered list of prefix strings and the chosen index in a SettingsStore, reading both
 * once at construction and writing them back after each change. The entry vector and `selected_`
 * are the only state; each mutator first brings `selected_` back inside the list, then calls
 * writeIndex, writeList or both.
 */
#include "editors/prefix_list.h"

#include "core/settings_store.h"

#include <algorithm>

namespace qm {

PrefixList::PrefixList(SettingsStore& store, Keys keys) : store_(store), keys_(std::move(keys)) {
    // A stored list wins over the built-in entries even when it is empty; with no entries
    // `selected()` returns an empty QString.
    if (const auto stored = store_.getStringList(keys_.list)) {
        for (const std::string& entry : *stored)
            entries_.push_back(QString::fromStdString(entry));
    } else {
        for (std::string_view entry : keys_.builtIn)
            entries_.push_back(QString::fromUtf8(entry.data(), static_cast<qsizetype>(entry.size())));
    }
    const std::int64_t index = store_.getInt(keys_.index);
    // For example, a stored index of 5 with three entries falls back to 0.
    selected_ = index >= 0 && index < size() ? static_cast<int>(index) : 0;
}

QString PrefixList::selected() const {
    return entries_.empty() ? QString() : entries_[static_cast<std::size_t>(selected_)];
}

void PrefixList::choose(int row) {
    if (row < 0 || row >= size())
        return;
    selected_ = row;
    writeIndex();
}

std::optional<QString> PrefixList::add(const QString& text) {
    const QString entry = text.trimmed();
    if (entry.isEmpty())
        return QStringLiteral("Please add tag name");
    if (std::find(entries_.begin(), entries_.end(), entry) != entries_.end())
        return entry + QStringLiteral(" tag is already added");
    entries_.push_back(entry);
    // The new entry is always last, so with four entries after the push the chosen index becomes
    // 3.
    selected_ = size() - 1;
    writeIndex();
    writeList();
    return std::nullopt;
}

bool PrefixList::canDelete(int row) const {
    return row > 0 && row < size();
}

void PrefixList::remove(int row) {
    if (!canDelete(row))
        return;
    entries_.erase(entries_.begin() + row);
    // For example, with entry 3 chosen, deleting row 1 moves the choice to 2, so it still names
    // the same entry.
    if (row == selected_)
        selected_ = 0;
    else if (row < selected_)
        --selected_;
    writeList();
    writeIndex();
}

void PrefixList::save() {
    writeIndex();
    writeList();
}

void PrefixList::writeIndex() {
    (void)store_.setInt(keys_.index, selected_);
}

void PrefixList::writeList() {
    std::vector<std::string> list;
    list.reserve(entries_.size());
    for (const QString& entry : entries_)
        list.push_back(entry.toStdString());
    (void)store_.setStringList(keys_.list, list);
}

} // namespace qm
