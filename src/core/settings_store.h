#pragma once

#include "core/color.h"
#include "core/setting_value.h"
#include "platform/error.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace qm {

/// The persisted key-value store every screen and the stamp engine read at the point of use.
///
/// One SQLite file (WAL journal, readable by its owner only). Every write is committed before the call
/// returns (or when the enclosing transaction() ends); a second process waits up to the busy timeout (five
/// seconds unless set) for a lock. Reads of an absent key give false, 0, 0.0 or nothing; a key stored with
/// another kind converts as the platform store does (numbers and booleans into each other, numeric strings
/// into numbers, numbers into strings) and otherwise reads as absent. The getters also read a failed read
/// as absent; readValue() and transaction() tell the two apart. Thread-safe.
class SettingsStore {
public:
    /// Opens (creating when missing) the store at `file`. A file that is not a database or is damaged
    /// is moved aside to "<file>.damaged-<time>" with one console line, and a fresh store starts.
    /// Errors: Io when the folder or file cannot be created or opened.
    static Result<std::shared_ptr<SettingsStore>> open(const std::filesystem::path& file);

    /// The store the program uses: set by `setShared`, else opened at AppPaths::settingsFile() on first
    /// use (falling back, with a console line, to a store that keeps nothing when that fails; its
    /// notKeptReason() says why).
    static SettingsStore& shared();
    static void setShared(std::shared_ptr<SettingsStore> store);
    /// The store at `file`, or, when it cannot be opened, a store in memory that keeps nothing: its
    /// notKeptReason() says why and wantedFile() names `file`. Never null.
    static std::shared_ptr<SettingsStore> openOrKeepNothing(const std::filesystem::path& file);

    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    bool getBool(const std::string& key) const;
    std::int64_t getInt(const std::string& key) const;
    double getDouble(const std::string& key) const;
    std::optional<std::string> getString(const std::string& key) const;
    /// The list, or nothing when absent or not a list of strings.
    std::optional<std::vector<std::string>> getStringList(const std::string& key) const;
    /// The list of values under key (this store keeps lists of strings only), or nothing.
    std::optional<std::vector<std::string>> getList(const std::string& key) const {
        return getStringList(key);
    }
    std::optional<Bytes> getData(const std::string& key) const;
    /// The value exactly as stored, or nothing when absent or when the read failed.
    std::optional<SettingValue> getValue(const std::string& key) const;
    /// The value exactly as stored, or nothing when absent. Errors: Io when the store could not be read
    /// (locked by another process past the busy timeout, an I/O error, a damaged page).
    Result<std::optional<SettingValue>> readValue(const std::string& key) const;

    /// Runs `steps` as one transaction. The store is locked for writing first (waiting up to the busy
    /// timeout), so no other process changes it in between; every read and write inside belongs to the
    /// transaction, which is committed when `steps` returns. When the lock cannot be had, or a read or
    /// write inside fails, nothing `steps` wrote is kept and the first error is returned (Io). No other
    /// thread may use the store meanwhile; transactions do not nest.
    Result<void> transaction(const std::function<void()>& steps);
    /// True inside a transaction once a read or write in it has failed: the rest of the steps can stop, as
    /// nothing of them will be kept.
    bool transactionFailed() const { return failedTransaction().has_value(); }

    /// How long a read or write waits for a lock another process holds before it fails.
    void setBusyTimeout(std::chrono::milliseconds timeout);

    /// Stores `value` under key. On failure (read-only folder, full disk) the old value stays, the
    /// error is printed on the console and returned.
    Result<void> setValue(const std::string& key, const SettingValue& value);
    Result<void> setBool(const std::string& key, bool value) { return setValue(key, value); }
    Result<void> setInt(const std::string& key, std::int64_t value) { return setValue(key, value); }
    Result<void> setDouble(const std::string& key, double value) { return setValue(key, value); }
    Result<void> setString(const std::string& key, const std::string& value) { return setValue(key, value); }
    Result<void> setStringList(const std::string& key, const std::vector<std::string>& value) {
        return setValue(key, value);
    }
    /// Removes key; later reads behave as for a key never written.
    Result<void> remove(const std::string& key);
    /// Removes every key.
    Result<void> clear();
    /// Every stored key, sorted.
    std::vector<std::string> keys() const;
    /// A store in memory holding a copy of every key as it is now, for work that must see one state of the
    /// settings from its start to its end (a stamping run). Later writes to either store are not seen by the
    /// other. Errors: Internal when the copy cannot be made.
    Result<std::shared_ptr<SettingsStore>> snapshot() const;

    /// Archives `color` under key.
    void storeColor(const Color& color, const std::string& key);
    /// The colour under key; nothing when the key holds no data; white (and a console line starting
    /// "color error ") when the data is not a colour.
    std::optional<Color> loadColor(const std::string& key) const;
    /// The list under "ColorsKey"; empty when absent or undecodable.
    std::vector<Color> loadRecentColors() const;
    void storeRecentColors(const std::vector<Color>& colors);

    /// The file this store lives in (empty for the fallback store).
    const std::filesystem::path& file() const { return file_; }
    /// Why this store keeps nothing: set on the fallback store of shared(), nothing for a store on disk.
    const std::optional<Error>& notKeptReason() const { return notKeptReason_; }
    /// The file the store was meant to live in: file(), or for a store that keeps nothing the file that
    /// could not be opened.
    const std::filesystem::path& wantedFile() const { return wantedFile_; }

private:
    SettingsStore(sqlite3* db, std::filesystem::path file);
    static Result<std::shared_ptr<SettingsStore>> openMemory();

    /// Records the first failure inside a transaction.
    void noteFailure(const Error& error) const;
    /// The failure that ended the running transaction, if any: writes after it are refused.
    std::optional<Error> failedTransaction() const;

    sqlite3* db_;
    /// The read of one key, prepared on the first read and kept: a run reads dozens of keys, and preparing
    /// the statement cost more than running it. Used under `readMutex_`, reset after every read.
    mutable sqlite3_stmt* read_ = nullptr;
    mutable std::mutex readMutex_;
    std::filesystem::path file_;
    std::optional<Error> notKeptReason_;
    std::filesystem::path wantedFile_;
    bool inTransaction_ = false;
    mutable std::optional<Error> transactionError_;
};

} // namespace qm
