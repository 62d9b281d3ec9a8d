/*
 * Simulates faults in an SQLite settings file from outside the store under test. SettingsLock
 * keeps a second connection holding a lock for as long as the object lives. damageSettingsPages
 * folds the write-ahead log into the main file and then overwrites that file's pages after the
 * first.
 */
#include "support/settings_faults.h"

#include <sqlite3.h>

#include <fstream>
#include <string>

namespace qm::test {

SettingsLock::SettingsLock(const std::filesystem::path& file, bool exclusive) : exclusive_(exclusive) {
    if (sqlite3_open(file.c_str(), &db_) != SQLITE_OK)
        return;
    // Locking mode EXCLUSIVE keeps the locks a connection takes after its transaction ends, and
    // the SELECT reads the file. In the other case, BEGIN IMMEDIATE takes the write lock and
    // leaves the transaction open.
    const char* take = exclusive ? "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; COMMIT; "
                                   "SELECT count(*) FROM settings"
                                 : "BEGIN IMMEDIATE";
    held_ = sqlite3_exec(db_, take, nullptr, nullptr, nullptr) == SQLITE_OK;
}

SettingsLock::~SettingsLock() {
    // Only the IMMEDIATE case still has an open transaction to roll back; the exclusive lock ends
    // when the connection closes.
    if (held_ && !exclusive_)
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db_);
}

void damageSettingsPages(const std::filesystem::path& file) {
    sqlite3* db = nullptr;
    if (sqlite3_open(file.c_str(), &db) == SQLITE_OK) {
        // A write of its own changes the journal's index, so the open store drops its cached pages.
        sqlite3_exec(db,
                     "INSERT OR REPLACE INTO settings (key, kind, value) VALUES ('damage', 1, 1); "
                     "PRAGMA wal_checkpoint(TRUNCATE)",
                     nullptr, nullptr, nullptr);
    }
    // sqlite3_close accepts a null handle, so this line is reached whether or not the open
    // succeeded.
    sqlite3_close(db);
    const auto size = std::filesystem::file_size(file);
    constexpr std::uintmax_t kPage = 4096;
    std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
    const std::string garbage(kPage, '\xff');
    // Starting at 4096 spares the first page, which begins with the database header. Every later
    // 4096-byte step up to the file's size is filled with 0xff bytes.
    for (std::uintmax_t at = kPage; at < size; at += kPage) {
        out.seekp(static_cast<std::streamoff>(at));
        out.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
    }
}

} // namespace qm::test
