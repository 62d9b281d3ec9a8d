#pragma once

#include <filesystem>

struct sqlite3;

namespace qm::test {

/// A second connection to a settings file, as another process would hold it. With `exclusive`, it takes the
/// file for itself (locking mode EXCLUSIVE) so that no other connection can open or read it; otherwise it
/// holds the write lock only (readers go on, writers wait). The lock is released when the object dies.
class SettingsLock {
public:
    SettingsLock(const std::filesystem::path& file, bool exclusive);
    ~SettingsLock();
    SettingsLock(const SettingsLock&) = delete;
    SettingsLock& operator=(const SettingsLock&) = delete;

    /// Whether the lock was taken.
    bool held() const { return held_; }

private:
    sqlite3* db_ = nullptr;
    bool held_ = false;
    bool exclusive_;
};

/// Moves the settings file's journal into the file through a second connection, then overwrites every page
/// after the first with garbage: an open store's next read of any key fails as damaged.
void damageSettingsPages(const std::filesystem::path& file);

} // namespace qm::test
