/*
 * Keeps the journal in one SQLite table keyed by the album path plus the input's device, inode,
 * size and modification time, each row naming the file that was saved. open creates the folder and
 * the database, switches it to WAL mode and creates the table. saved and record each prepare a
 * fresh statement under the instance mutex and bind the same five key columns through
 * Statement::bind. saved returns a path only while that file is still a regular file, so deleting
 * an output makes its input be stamped again.
 */
#include "pipeline/album_journal.h"

#include <sqlite3.h>
#include <sys/stat.h>

namespace qm {

namespace fs = std::filesystem;

namespace {

// Shards that share one home record at the same moment: a writer waits for the other's short transaction.
constexpr int kBusyTimeoutMs = 30'000;

// Owns one prepared statement and finalizes it when destroyed; a failed prepare leaves it null,
// which operator bool reports. Copying is deleted so the handle is finalized exactly once.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement() { sqlite3_finalize(statement_); }
    sqlite3_stmt* get() const { return statement_; }
    explicit operator bool() const { return statement_ != nullptr; }

    // Parameters 1 to 5 follow the column order both the SELECT and the INSERT text use; device
    // and inode are cast to SQLite's signed integer the same way on both paths, so lookups match
    // what was recorded.
    void bind(const fs::path& album, const AlbumJournal::Identity& identity) {
        sqlite3_bind_text(statement_, 1, album.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(statement_, 2, static_cast<sqlite3_int64>(identity.device));
        sqlite3_bind_int64(statement_, 3, static_cast<sqlite3_int64>(identity.inode));
        sqlite3_bind_int64(statement_, 4, identity.size);
        sqlite3_bind_int64(statement_, 5, identity.modified);
    }

private:
    sqlite3_stmt* statement_ = nullptr;
};

// db is null when no connection could be allocated, and then there is no message to read.
Error sqliteError(sqlite3* db, const std::string& what, const fs::path& file = {}) {
    return {ErrorCode::Io, what + ": " + (db ? sqlite3_errmsg(db) : "out of memory"), file.string()};
}

} // namespace

std::optional<AlbumJournal::Identity> AlbumJournal::identify(const fs::path& input) {
    struct stat info {};
    if (::stat(input.c_str(), &info) != 0)
        return std::nullopt;
    // Time in nanoseconds: for example tv_sec 2 and tv_nsec 500 give 2 000 000 500.
    return Identity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
                    static_cast<std::int64_t>(info.st_size),
                    static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

Result<std::unique_ptr<AlbumJournal>> AlbumJournal::open(const fs::path& file) {
    std::error_code error;
    // A failure here is ignored: sqlite3_open_v2 then fails and reports the reason.
    fs::create_directories(file.parent_path(), error);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        Error reason = sqliteError(db, "cannot open the album journal", file);
        // sqlite3_open_v2 can return a handle even when it fails, and that handle must still be
        // closed.
        sqlite3_close(db);
        return std::unexpected(reason);
    }
    // A writer blocked by another process's transaction retries for up to 30 seconds before
    // failing with SQLITE_BUSY.
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    const char* steps[] = {
        "PRAGMA journal_mode=WAL",
        // A record lost to a power cut only means that file is stamped once more.
        "PRAGMA synchronous=NORMAL",
        "CREATE TABLE IF NOT EXISTS saves (album TEXT NOT NULL, device INTEGER NOT NULL, inode INTEGER NOT "
        "NULL, size INTEGER NOT NULL, modified INTEGER NOT NULL, saved TEXT NOT NULL, PRIMARY KEY (album, "
        "device, inode, size, modified)) WITHOUT ROWID",
    };
    for (const char* sql : steps)
        if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
            Error reason = sqliteError(db, "cannot open the album journal", file);
            sqlite3_close(db);
            return std::unexpected(reason);
        }
    // The constructor is private, so std::make_unique cannot reach it.
    return std::unique_ptr<AlbumJournal>(new AlbumJournal(db));
}

AlbumJournal::~AlbumJournal() {
    sqlite3_close(db_);
}

std::optional<fs::path> AlbumJournal::saved(const fs::path& album, const Identity& identity) {
    std::optional<fs::path> file;
    {
        std::lock_guard lock(mutex_);
        // Each lookup prepares its statement anew while holding the lock, so concurrent threads
        // never share a statement.
        Statement query(db_, "SELECT saved FROM saves WHERE album = ?1 AND device = ?2 AND inode = ?3 AND "
                             "size = ?4 AND modified = ?5");
        if (!query)
            return std::nullopt;
        query.bind(album, identity);
        if (sqlite3_step(query.get()) == SQLITE_ROW)
            file = fs::path(reinterpret_cast<const char*>(sqlite3_column_text(query.get(), 0)));
    }
    // The existence check runs after the lock is released, since it needs only the path.
    std::error_code error;
    if (file && fs::is_regular_file(*file, error))
        return file;
    return std::nullopt;
}

Result<void> AlbumJournal::record(const fs::path& album, const Identity& identity, const fs::path& file) {
    std::lock_guard lock(mutex_);
    // INSERT OR REPLACE: saving the same unchanged input into the same album again overwrites the
    // recorded path instead of failing on the primary key.
    Statement insert(db_, "INSERT OR REPLACE INTO saves (album, device, inode, size, modified, saved) VALUES "
                          "(?1, ?2, ?3, ?4, ?5, ?6)");
    if (!insert)
        return std::unexpected(sqliteError(db_, "cannot record the save in the album journal"));
    insert.bind(album, identity);
    sqlite3_bind_text(insert.get(), 6, file.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(insert.get()) != SQLITE_DONE)
        return std::unexpected(sqliteError(db_, "cannot record the save in the album journal"));
    return {};
}

} // namespace qm
