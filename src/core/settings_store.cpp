/*
 * Keeps typed settings in one SQLite table of (key, kind, value) rows and converts between kinds
 * when they are read. open gives the file owner-only permissions, opens it in WAL mode with full
 * syncing and runs a quick check. If the database is damaged, it moves the file aside and tries
 * once more on a fresh file. openOrKeepNothing falls back to an in-memory store, and shared()
 * creates one process-wide store lazily under a mutex. Writes made inside transaction() record the
 * first failure through noteFailure; after that, failedTransaction makes later writes refuse, and
 * the whole batch is rolled back.
 */
#include "core/settings_store.h"

#include "core/color_archive.h"
#include "platform/app_paths.h"
#include "platform/console.h"
#include "platform/local_time.h"

#include <sqlite3.h>

#include <charconv>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace qm {

namespace fs = std::filesystem;

namespace {

// Lets Statement finalize a prepared statement on every return path.
struct StatementDeleter {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

// When the SQL fails to compile, this returns an empty Statement; callers test for that and then
// read sqlite3_errcode for the reason.
Statement prepare(sqlite3* db, const char* sql) {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    return Statement(statement);
}

// String lists are stored as a blob of (32-bit little-endian length, UTF-8 bytes) pairs.
Bytes encodeList(const std::vector<std::string>& list) {
    Bytes out;
    for (const auto& item : list) {
        const auto size = static_cast<std::uint32_t>(item.size());
        // The length is written low byte first, so ["ab"] encodes as 02 00 00 00 61 62, and an
        // empty list encodes as an empty blob.
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<std::uint8_t>(size >> (8 * i)));
        out.insert(out.end(), item.begin(), item.end());
    }
    return out;
}

// Reverses encodeList. It returns nothing when a length prefix is cut short or claims more bytes
// than remain, so a truncated blob never yields a partial list. A blob of size 0 decodes to an
// empty list.
std::optional<std::vector<std::string>> decodeList(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> list;
    std::size_t at = 0;
    while (at < size) {
        if (size - at < 4)
            return std::nullopt;
        std::uint32_t length = 0;
        for (int i = 0; i < 4; ++i)
            length |= static_cast<std::uint32_t>(data[at + i]) << (8 * i);
        at += 4;
        // Comparing the remaining bytes with length, rather than computing at + length, keeps a
        // huge stored length from overflowing the index.
        if (size - at < length)
            return std::nullopt;
        list.emplace_back(reinterpret_cast<const char*>(data + at), length);
        at += length;
    }
    return list;
}

// Only space, tab and newline are skipped; a carriage return stays in place.
std::string_view trimLeadingSpace(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n'))
        text.remove_prefix(1);
    return text;
}

// The platform's string-to-boolean rule: after spaces, a sign and zeros, "Y", "y", "T", "t" or 1-9.
bool stringToBool(std::string_view text) {
    text = trimLeadingSpace(text);
    if (!text.empty() && (text.front() == '+' || text.front() == '-'))
        text.remove_prefix(1);
    // For example, "-0t" loses its sign and its zero and is true by 't', "007" is true by '7', and
    // "000" ends up empty and is false.
    while (!text.empty() && text.front() == '0')
        text.remove_prefix(1);
    if (text.empty())
        return false;
    const char c = text.front();
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

// The copy supplies the terminating null that strtod needs. strtod reads the longest numeric
// prefix, so "2.5px" gives 2.5 and text with no number gives 0.0.
double stringToDouble(std::string_view text) {
    const std::string copy(trimLeadingSpace(text));
    return std::strtod(copy.c_str(), nullptr);
}

// Leading integer part of a numeric string, clamped to the 64-bit range; 0 when there is none.
std::int64_t stringToInt(std::string_view text) {
    // strtoll stops at the first non-digit, so "12.9" gives 12; values out of range saturate at
    // the long long limits.
    const std::string copy(trimLeadingSpace(text));
    errno = 0;
    const long long value = std::strtoll(copy.c_str(), nullptr, 10);
    return static_cast<std::int64_t>(value);
}

// Converting a double outside the int64 range is undefined, so NaN and values at or beyond ±2^63
// are mapped first. For example, 1e19 gives INT64_MAX and -3.7 truncates to -3.
std::int64_t doubleToInt(double value) {
    if (std::isnan(value))
        return 0;
    if (value >= 9.2233720368547758e18)
        return INT64_MAX;
    if (value <= -9.2233720368547758e18)
        return INT64_MIN;
    return static_cast<std::int64_t>(value);
}

// std::to_chars without a format gives the shortest text that reads back as the same double, so
// 0.1 prints as "0.1".
std::string doubleToString(double value) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, end);
}

// Masking off the extended-code bits makes, for example, SQLITE_CORRUPT_VTAB count as corrupt.
// Only "not a database" and "corrupt" lead open to move the file aside.
bool isDamage(int code) {
    const int primary = code & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

// Prepares an opened connection; returns the SQLite result code of the first failing step.
int initialise(sqlite3* db) {
    // Another connection's lock is waited on for up to 5 seconds before a statement fails as busy.
    sqlite3_busy_timeout(db, 5000);
    // WAL lets readers continue while another connection writes, and synchronous=FULL syncs at
    // every commit. The value column has no declared type, so it keeps integers, reals, text or
    // blobs exactly as they are bound.
    const char* steps[] = {
        "PRAGMA journal_mode=WAL",
        "PRAGMA synchronous=FULL",
        "CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value)",
    };
    for (const char* sql : steps) {
        const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            return rc;
    }
    // A healthy database returns the single row "ok"; any other text is reported as
    // SQLITE_CORRUPT, so open treats it as damage.
    Statement check = prepare(db, "PRAGMA quick_check");
    if (!check)
        return sqlite3_errcode(db);
    const int rc = sqlite3_step(check.get());
    if (rc != SQLITE_ROW)
        return rc;
    const auto* result = reinterpret_cast<const char*>(sqlite3_column_text(check.get(), 0));
    return result && std::string_view(result) == "ok" ? SQLITE_OK : SQLITE_CORRUPT;
}

// Makes sure the file exists and only its owner can read or write it, before SQLite opens it; SQLite gives
// the journal files the same mode.
Result<void> prepareFile(const fs::path& file) {
    std::error_code ec;
    // Only a folder created here is restricted to its owner (0700); a folder that already exists
    // keeps its mode.
    if (file.has_parent_path() && !fs::exists(file.parent_path())) {
        fs::create_directories(file.parent_path(), ec);
        if (ec)
            return fail(ErrorCode::Io, "cannot create the settings folder: " + ec.message(),
                        file.parent_path());
        ::chmod(file.parent_path().c_str(), 0700);
    }
    // The 0600 given with O_CREAT applies only to a new file and is reduced by the umask, so
    // fchmod then sets 0600 on any file, new or existing.
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return fail(ErrorCode::Io, std::string("cannot open the settings file: ") + std::strerror(errno),
                    file);
    ::fchmod(fd, 0600);
    ::close(fd);
    return {};
}

// The damaged file gets a suffix of the current local time to the second. Its WAL and
// shared-memory files are deleted so the fresh database does not pick up their pages.
void moveAside(const fs::path& file) {
    const fs::path target = file.string() + ".damaged-" + localTimestamp("%Y%m%d-%H%M%S");
    std::error_code ec;
    fs::rename(file, target, ec);
    for (const char* suffix : {"-wal", "-shm"})
        fs::remove(file.string() + suffix, ec);
    Console::print("settings file " + file.string() + " was damaged; moved it to " + target.string() +
                   " and started with fresh settings");
}

// Guards sharedStore for shared() and setShared().
std::mutex sharedMutex;
std::shared_ptr<SettingsStore> sharedStore;

} // namespace

// wantedFile_ starts equal to file_; openOrKeepNothing overwrites it on a memory store to record
// the path that was meant.
SettingsStore::SettingsStore(sqlite3* db, fs::path file)
    : db_(db), file_(std::move(file)), wantedFile_(file_) {}

// Finalizing the cached read statement first lets sqlite3_close_v2 release the connection at once
// instead of keeping it open until its statements are finalized.
SettingsStore::~SettingsStore() {
    sqlite3_finalize(read_);
    sqlite3_close_v2(db_);
}

Result<std::shared_ptr<SettingsStore>> SettingsStore::open(const fs::path& file) {
    // There are at most two attempts. A damaged file is moved aside and the second attempt runs on
    // a fresh file; a second failure, or any failure other than damage, returns an error.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (auto prepared = prepareFile(file); !prepared)
            return std::unexpected(prepared.error());
        sqlite3* db = nullptr;
        // FULLMUTEX serialises use of the connection across threads. No create flag is needed
        // because prepareFile has already created the file.
        int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr);
        if (rc == SQLITE_OK)
            rc = initialise(db);
        if (rc == SQLITE_OK)
            return std::shared_ptr<SettingsStore>(new SettingsStore(db, file));
        // A failed open usually still returns a handle that carries the message; sqlite3_errstr
        // covers the case of a null handle.
        const std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close_v2(db);
        if (!isDamage(rc) || attempt > 0)
            return fail(ErrorCode::Io, "cannot open the settings store: " + message, file);
        moveAside(file);
    }
    return fail(ErrorCode::Internal, "unreachable", file);
}

// Serves as the fallback store and as the target of snapshots; its contents disappear when the
// store is destroyed.
Result<std::shared_ptr<SettingsStore>> SettingsStore::openMemory() {
    sqlite3* db = nullptr;
    if (sqlite3_open(":memory:", &db) != SQLITE_OK || initialise(db) != SQLITE_OK) {
        sqlite3_close_v2(db);
        return fail(ErrorCode::Internal, "cannot open an in-memory settings store");
    }
    return std::shared_ptr<SettingsStore>(new SettingsStore(db, {}));
}

// Always returns a store: either the file store, or a memory store that records in notKeptReason_
// why changes are not kept and which file was wanted.
std::shared_ptr<SettingsStore> SettingsStore::openOrKeepNothing(const fs::path& file) {
    auto opened = open(file);
    if (opened)
        return *opened;
    const Error reason = opened.error();
    Console::print(reason.describe() + "; settings changes will not be kept");
    auto memory = openMemory();
    if (!memory) {
        // SQLite without memory for an empty database: nothing else could run either.
        Console::print(memory.error().describe());
        std::abort();
    }
    (*memory)->notKeptReason_ = reason;
    (*memory)->wantedFile_ = file;
    return *memory;
}

// The first call opens AppPaths::settingsFile(). After setShared replaces the store, the old
// object lives on only while another shared_ptr owns it.
SettingsStore& SettingsStore::shared() {
    std::lock_guard lock(sharedMutex);
    if (!sharedStore)
        sharedStore = openOrKeepNothing(AppPaths::settingsFile());
    return *sharedStore;
}

// Passing null makes the next call to shared() open the settings file again.
void SettingsStore::setShared(std::shared_ptr<SettingsStore> store) {
    std::lock_guard lock(sharedMutex);
    sharedStore = std::move(store);
}

// The read error is dropped here (noteFailure has already recorded it if a transaction is open),
// so a failed read looks like an absent key.
std::optional<SettingValue> SettingsStore::getValue(const std::string& key) const {
    auto value = readValue(key);
    return value ? std::move(*value) : std::nullopt;
}

Result<std::optional<SettingValue>> SettingsStore::readValue(const std::string& key) const {
    const auto failed = [&] {
        Error error{ErrorCode::Io, "setting " + key + " could not be read: " + sqlite3_errmsg(db_),
                    file_.string()};
        noteFailure(error);
        return std::unexpected(std::move(error));
    };
    // readMutex_ serialises use of the one cached statement, whose bindings and cursor would
    // otherwise be shared between threads.
    std::lock_guard lock(readMutex_);
    // The read statement is prepared once, with the persistent hint, and reused for every read.
    if (!read_)
        sqlite3_prepare_v3(db_, "SELECT kind, value FROM settings WHERE key = ?1", -1,
                           SQLITE_PREPARE_PERSISTENT, &read_, nullptr);
    if (!read_)
        return failed();
    // Reset on every way out: a statement left stepped would hold its read transaction open.
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> reset(read_, sqlite3_reset);
    sqlite3_stmt* s = read_;
    sqlite3_bind_text(s, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    const int rc = sqlite3_step(s);
    // No row means the key is absent, which is a success with no value rather than a failure.
    if (rc == SQLITE_DONE)
        return std::nullopt;
    if (rc != SQLITE_ROW)
        return failed();
    const auto blob = [&]() -> std::pair<const std::uint8_t*, std::size_t> {
        return {static_cast<const std::uint8_t*>(sqlite3_column_blob(s, 1)),
                static_cast<std::size_t>(sqlite3_column_bytes(s, 1))};
    };
    // The kind column holds the variant index written by setValue; an unknown number falls through
    // and returns nothing.
    switch (static_cast<StoredKind>(sqlite3_column_int(s, 0))) {
    case StoredKind::Bool:
        return SettingValue{sqlite3_column_int64(s, 1) != 0};
    case StoredKind::Int:
        return SettingValue{static_cast<std::int64_t>(sqlite3_column_int64(s, 1))};
    case StoredKind::Double:
        return SettingValue{sqlite3_column_double(s, 1)};
    case StoredKind::String: {
        // sqlite3_column_text may return null for an empty or NULL value. The length comes from
        // sqlite3_column_bytes so that embedded null bytes survive.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
        return SettingValue{
            std::string(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(s, 1)))};
    }
    case StoredKind::StringList: {
        auto [data, size] = blob();
        auto list = decodeList(data, size);
        // A list blob that does not decode reads as an absent key, not as an error.
        if (!list)
            return std::nullopt;
        return SettingValue{std::move(*list)};
    }
    case StoredKind::Data: {
        auto [data, size] = blob();
        return SettingValue{Bytes(data, data + size)};
    }
    }
    return std::nullopt;
}

// Converts across kinds: a string "yes" and a double 0.5 both give true, while absent keys, lists
// and data give false.
bool SettingsStore::getBool(const std::string& key) const {
    const auto value = getValue(key);
    if (!value)
        return false;
    switch (kindOf(*value)) {
    case StoredKind::Bool:
        return std::get<bool>(*value);
    case StoredKind::Int:
        return std::get<std::int64_t>(*value) != 0;
    case StoredKind::Double:
        return std::get<double>(*value) != 0.0;
    case StoredKind::String:
        return stringToBool(std::get<std::string>(*value));
    default:
        return false;
    }
}

// For example, 2.9 gives 2, " 42abc" gives 42, true gives 1, and an absent key gives 0.
std::int64_t SettingsStore::getInt(const std::string& key) const {
    const auto value = getValue(key);
    if (!value)
        return 0;
    switch (kindOf(*value)) {
    case StoredKind::Bool:
        return std::get<bool>(*value) ? 1 : 0;
    case StoredKind::Int:
        return std::get<std::int64_t>(*value);
    case StoredKind::Double:
        return doubleToInt(std::get<double>(*value));
    case StoredKind::String:
        return stringToInt(std::get<std::string>(*value));
    default:
        return 0;
    }
}

// A string is read by its numeric prefix; an absent key, a list or data gives 0.0.
double SettingsStore::getDouble(const std::string& key) const {
    const auto value = getValue(key);
    if (!value)
        return 0.0;
    switch (kindOf(*value)) {
    case StoredKind::Bool:
        return std::get<bool>(*value) ? 1.0 : 0.0;
    case StoredKind::Int:
        return static_cast<double>(std::get<std::int64_t>(*value));
    case StoredKind::Double:
        return std::get<double>(*value);
    case StoredKind::String:
        return stringToDouble(std::get<std::string>(*value));
    default:
        return 0.0;
    }
}

// Numbers become text (true gives "1", 7 gives "7"); lists and data give nothing.
std::optional<std::string> SettingsStore::getString(const std::string& key) const {
    const auto value = getValue(key);
    if (!value)
        return std::nullopt;
    switch (kindOf(*value)) {
    case StoredKind::String:
        return std::get<std::string>(*value);
    case StoredKind::Bool:
        return std::string(std::get<bool>(*value) ? "1" : "0");
    case StoredKind::Int:
        return std::to_string(std::get<std::int64_t>(*value));
    case StoredKind::Double:
        return doubleToString(std::get<double>(*value));
    default:
        return std::nullopt;
    }
}

// No conversion is done: only a stored string list is returned.
std::optional<std::vector<std::string>> SettingsStore::getStringList(const std::string& key) const {
    auto value = getValue(key);
    if (!value || kindOf(*value) != StoredKind::StringList)
        return std::nullopt;
    return std::get<std::vector<std::string>>(std::move(*value));
}

std::optional<Bytes> SettingsStore::getData(const std::string& key) const {
    auto value = getValue(key);
    if (!value || kindOf(*value) != StoredKind::Data)
        return std::nullopt;
    return std::get<Bytes>(std::move(*value));
}

// The upsert keeps one row per key and overwrites the kind together with the value, so a key can
// change kind.
Result<void> SettingsStore::setValue(const std::string& key, const SettingValue& value) {
    // Inside a transaction that has already failed, writing is refused, so nothing is committed
    // outside the batch that will be rolled back.
    if (auto stopped = failedTransaction())
        return std::unexpected(*stopped);
    Statement statement =
        prepare(db_, "INSERT INTO settings (key, kind, value) VALUES (?1, ?2, ?3) "
                     "ON CONFLICT(key) DO UPDATE SET kind = excluded.kind, value = excluded.value");
    int rc = statement ? SQLITE_OK : sqlite3_errcode(db_);
    if (statement) {
        sqlite3_stmt* s = statement.get();
        sqlite3_bind_text(s, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        // The stored kind is the variant's alternative index, which readValue casts back to
        // StoredKind, so the two orders must agree.
        sqlite3_bind_int(s, 2, static_cast<int>(value.index()));
        Bytes encoded;
        std::visit(
            [&](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                // Booleans are stored as the integers 0 or 1; the last branch binds the Bytes
                // alternative as a blob.
                if constexpr (std::is_same_v<T, bool>)
                    sqlite3_bind_int64(s, 3, v ? 1 : 0);
                else if constexpr (std::is_same_v<T, std::int64_t>)
                    sqlite3_bind_int64(s, 3, v);
                else if constexpr (std::is_same_v<T, double>)
                    sqlite3_bind_double(s, 3, v);
                else if constexpr (std::is_same_v<T, std::string>)
                    sqlite3_bind_text(s, 3, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
                else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
                    encoded = encodeList(v);
                    sqlite3_bind_blob(s, 3, encoded.data(), static_cast<int>(encoded.size()),
                                      SQLITE_TRANSIENT);
                } else
                    sqlite3_bind_blob(s, 3, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
            },
            value);
        rc = sqlite3_step(s);
    }
    // A successful INSERT step returns SQLITE_DONE. Anything else, including a failed prepare, is
    // printed and recorded against an open transaction.
    if (rc == SQLITE_DONE)
        return {};
    const std::string message = "setting " + key + " not saved: " + sqlite3_errmsg(db_);
    Console::print(message);
    noteFailure(Error{ErrorCode::Io, message, file_.string()});
    return fail(ErrorCode::Io, message, file_);
}

// Deleting a key that is not there still returns SQLITE_DONE, so removing an unknown key succeeds.
Result<void> SettingsStore::remove(const std::string& key) {
    if (auto stopped = failedTransaction())
        return std::unexpected(*stopped);
    Statement statement = prepare(db_, "DELETE FROM settings WHERE key = ?1");
    if (statement) {
        sqlite3_bind_text(statement.get(), 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(statement.get()) == SQLITE_DONE)
            return {};
    }
    const std::string message = "setting " + key + " not removed: " + sqlite3_errmsg(db_);
    Console::print(message);
    noteFailure(Error{ErrorCode::Io, message, file_.string()});
    return fail(ErrorCode::Io, message, file_);
}

Result<void> SettingsStore::clear() {
    if (auto stopped = failedTransaction())
        return std::unexpected(*stopped);
    if (sqlite3_exec(db_, "DELETE FROM settings", nullptr, nullptr, nullptr) == SQLITE_OK)
        return {};
    const std::string message = std::string("settings not cleared: ") + sqlite3_errmsg(db_);
    Console::print(message);
    noteFailure(Error{ErrorCode::Io, message, file_.string()});
    return fail(ErrorCode::Io, message, file_);
}

// Only the first failure within a transaction is kept, so the error that transaction() reports is
// the one that started the trouble. Outside a transaction this does nothing.
void SettingsStore::noteFailure(const Error& error) const {
    if (inTransaction_ && !transactionError_)
        transactionError_ = error;
}

std::optional<Error> SettingsStore::failedTransaction() const {
    // After a failure SQLite may have rolled the transaction back already; a later write would then be
    // committed on its own.
    return inTransaction_ ? transactionError_ : std::nullopt;
}

// Calls must not nest: a BEGIN inside an open transaction fails, so the inner call returns an
// error.
Result<void> SettingsStore::transaction(const std::function<void()>& steps) {
    // IMMEDIATE takes the write lock up front, so nothing read inside can change before it is written.
    if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        return fail(ErrorCode::Io, std::string("settings could not be locked: ") + sqlite3_errmsg(db_),
                    file_.string());
    inTransaction_ = true;
    transactionError_.reset();
    steps();
    inTransaction_ = false;
    // The error is taken and cleared before the commit, so the next transaction starts clean.
    std::optional<Error> error = std::move(transactionError_);
    transactionError_.reset();
    if (!error && sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        error =
            Error{ErrorCode::Io, std::string("settings not saved: ") + sqlite3_errmsg(db_), file_.string()};
    if (error) {
        // Runs after a failed step or a failed commit. Its own result is not checked, since SQLite
        // may have rolled back already.
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        return std::unexpected(std::move(*error));
    }
    return {};
}

// Replaces the 5-second wait set in initialise; a timeout of 0 makes locked operations fail at
// once.
void SettingsStore::setBusyTimeout(std::chrono::milliseconds timeout) {
    sqlite3_busy_timeout(db_, static_cast<int>(timeout.count()));
}

// Keys come sorted by their bytes; a failed prepare gives an empty list.
std::vector<std::string> SettingsStore::keys() const {
    std::vector<std::string> result;
    Statement statement = prepare(db_, "SELECT key FROM settings ORDER BY key");
    while (statement && sqlite3_step(statement.get()) == SQLITE_ROW)
        result.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), 0)));
    return result;
}

// Copies every key into a fresh memory store within one transaction. Keys that read as absent,
// such as list blobs that fail to decode, are not copied.
Result<std::shared_ptr<SettingsStore>> SettingsStore::snapshot() const {
    auto copy = openMemory();
    if (!copy)
        return copy;
    SettingsStore& target = **copy;
    const auto copied = target.transaction([&] {
        for (const std::string& key : keys())
            if (auto value = getValue(key))
                (void)target.setValue(key, *value);
    });
    if (!copied)
        return fail(ErrorCode::Internal, "cannot copy the settings: " + copied.error().message);
    return copy;
}

// The colour is archived into a data blob; a failure is only printed.
void SettingsStore::storeColor(const Color& color, const std::string& key) {
    if (auto stored = setValue(key, archiveColor(color)); !stored)
        Console::print("error color key data not saved " + stored.error().message);
}

// An absent or non-data key gives nothing, but data that cannot be unarchived gives white, so a
// broken value reads the same as a stored white.
std::optional<Color> SettingsStore::loadColor(const std::string& key) const {
    const auto data = getData(key);
    if (!data)
        return std::nullopt;
    auto color = unarchiveColor(*data);
    if (!color) {
        Console::print("color error " + color.error().message);
        return Color::white();
    }
    return *color;
}

// Recent colours live under "ColorsKey"; an archive that does not decode reads as an empty list,
// the same as an absent key.
std::vector<Color> SettingsStore::loadRecentColors() const {
    const auto data = getData("ColorsKey");
    if (!data)
        return {};
    auto colors = unarchiveColorList(*data);
    return colors ? *colors : std::vector<Color>{};
}

// The result is discarded here, but setValue has already printed any failure and recorded it for
// an open transaction.
void SettingsStore::storeRecentColors(const std::vector<Color>& colors) {
    (void)setValue("ColorsKey", archiveColorList(colors));
}

} // namespace qm
