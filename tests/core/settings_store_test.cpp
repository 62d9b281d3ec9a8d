/*
 * Tests SettingsStore, a key-value store kept in an SQLite file, through its typed getters and
 * setters, snapshots, colour helpers, transactions and failure paths. Most tests use TempHome's
 * store; those that need their own path or a second connection open one with openStore inside a
 * QTemporaryDir. Absent keys read as zero-like defaults, while readValue tells an absent key from
 * a failed read. Two tests fork: one fills a private tmpfs to reach a full disk, the other kills a
 * looping writer with SIGKILL, and each child reports back through its exit status or a pipe.
 */
#include "core/color_archive.h"
#include "core/settings_store.h"
#include "support/console_capture.h"
#include "support/private_mount.h"
#include "support/settings_faults.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <chrono>
#include <csignal>
#include <fstream>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qm {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Records a test failure carrying the error text when opening fails and then returns nullptr, so
// callers can ASSERT on the pointer before using it.
std::shared_ptr<SettingsStore> openStore(const fs::path& file) {
    auto store = SettingsStore::open(file);
    EXPECT_TRUE(store.has_value()) << (store ? "" : store.error().describe());
    return store ? *store : nullptr;
}

TEST(SettingsStore, AbsentAndRemovedKeysReadAsPlatformDefaults) {
    test::TempHome home;
    SettingsStore& store = home.store();
    // Every getter must agree on absence: false, 0, 0.0 or an empty optional, including loadColor
    // and the raw getValue.
    auto expectAbsent = [&](const std::string& key) {
        EXPECT_FALSE(store.getBool(key));
        EXPECT_EQ(store.getInt(key), 0);
        EXPECT_EQ(store.getDouble(key), 0.0);
        EXPECT_FALSE(store.getString(key));
        EXPECT_FALSE(store.getStringList(key));
        EXPECT_FALSE(store.getData(key));
        EXPECT_FALSE(store.loadColor(key));
        EXPECT_FALSE(store.getValue(key));
    };
    expectAbsent("setShotByName");
    ASSERT_TRUE(store.setString("setShotByName", "Jane"));
    // Removing the key must leave the same state as never having set it.
    ASSERT_TRUE(store.remove("setShotByName"));
    expectAbsent("setShotByName");
    // Keys are case-sensitive.
    ASSERT_TRUE(store.setInt("setShotByIndex", 4));
    EXPECT_EQ(store.getInt("setshotbyindex"), 0);
}

TEST(SettingsStore, EveryKindRoundTripsAcrossReopen) {
    QTemporaryDir dir;
    const fs::path file = fs::path(dir.path().toStdString()) / "settings.sqlite3";
    // The integer is -(2^53 + 1), which a double cannot hold exactly; 0.1 + 0.2 is not exactly
    // 0.3; the string carries quotes and SQL that must be stored literally; and the empty string,
    // empty list and data with zero bytes must all stay distinct from absent.
    const std::vector<std::pair<std::string, SettingValue>> rows = {
        {"b", SettingValue{true}},
        {"i", SettingValue{std::int64_t{-9007199254740993}}},
        {"d", SettingValue{0.1 + 0.2}},
        {"s", SettingValue{std::string("Zoë \"quoted\" ' ; DROP TABLE settings; --")}},
        {"empty", SettingValue{std::string()}},
        {"l", SettingValue{std::vector<std::string>{"Shot With", "", "Captured by ✓"}}},
        {"emptyList", SettingValue{std::vector<std::string>{}}},
        {"data", SettingValue{Bytes{0, 1, 2, 255, 0}}},
    };
    {
        // This scope closes the first store before the second one opens the same file, so the
        // values are read back from disk.
        auto store = openStore(file);
        for (const auto& [key, value] : rows)
            ASSERT_TRUE(store->setValue(key, value)) << key;
    }
    auto store = openStore(file);
    for (const auto& [key, value] : rows) {
        auto read = store->getValue(key);
        ASSERT_TRUE(read) << key;
        EXPECT_EQ(*read, value) << key;
    }
    // keys counts exactly the rows written, so the empty values also count as present.
    EXPECT_EQ(store->keys().size(), rows.size());
}

TEST(SettingsStore, SnapshotCopiesEveryKindAndIsIndependentAfterwards) {
    test::TempHome home;
    SettingsStore& store = home.store();
    const std::vector<std::pair<std::string, SettingValue>> rows = {
        {"b", SettingValue{true}},
        {"i", SettingValue{std::int64_t{-9007199254740993}}},
        {"d", SettingValue{0.1 + 0.2}},
        {"s", SettingValue{std::string("Zoë")}},
        {"l", SettingValue{std::vector<std::string>{"Shot With", ""}}},
        {"data", SettingValue{Bytes{0, 1, 255}}},
    };
    for (const auto& [key, value] : rows)
        ASSERT_TRUE(store.setValue(key, value)) << key;
    auto snapshot = store.snapshot();
    ASSERT_TRUE(snapshot) << snapshot.error().describe();
    SettingsStore& copy = **snapshot;
    EXPECT_EQ(copy.keys(), store.keys());
    for (const auto& [key, value] : rows)
        EXPECT_EQ(copy.getValue(key), value) << key;
    // An empty file path marks the copy as held in memory.
    EXPECT_TRUE(copy.file().empty()) << "the copy lives in memory";

    // Changes on either side after the snapshot must not reach the other: the copy keeps the old
    // string and bool, and the original keeps its integer.
    ASSERT_TRUE(store.setString("s", "changed"));
    ASSERT_TRUE(store.remove("b"));
    ASSERT_TRUE(copy.setInt("i", 1));
    EXPECT_EQ(copy.getString("s"), "Zoë");
    EXPECT_TRUE(copy.getBool("b"));
    EXPECT_EQ(store.getInt("i"), -9007199254740993);
}

// Expected result of reading one stored value through each typed getter; asString is empty when
// that kind has no string form.
struct ConversionRow {
    const char* name;
    SettingValue stored;
    bool asBool;
    std::int64_t asInt;
    double asDouble;
    std::optional<std::string> asString;
};

TEST(SettingsStore, CrossKindReadsConvertLikeThePlatformStore) {
    test::TempHome home;
    SettingsStore& store = home.store();
    // getInt truncates toward zero (3.75 gives 3, -2.5 gives -2) and 1e300 gives INT64_MAX. A
    // string with a leading space still parses (" 17.9" gives 17 and 17.9). "YES" and "true" read
    // as true, "000" and "no" as false, and all four read 0 as numbers. Lists and data give false,
    // zero and no string.
    const ConversionRow rows[] = {
        {"true", SettingValue{true}, true, 1, 1.0, "1"},
        {"false", SettingValue{false}, false, 0, 0.0, "0"},
        {"int", SettingValue{std::int64_t{42}}, true, 42, 42.0, "42"},
        {"zero", SettingValue{std::int64_t{0}}, false, 0, 0.0, "0"},
        {"double", SettingValue{3.75}, true, 3, 3.75, "3.75"},
        {"negative double", SettingValue{-2.5}, true, -2, -2.5, "-2.5"},
        {"huge double", SettingValue{1e300}, true, INT64_MAX, 1e300, "1e+300"},
        {"numeric string", SettingValue{std::string(" 17.9")}, true, 17, 17.9, " 17.9"},
        {"yes string", SettingValue{std::string("YES")}, true, 0, 0.0, "YES"},
        {"true string", SettingValue{std::string("true")}, true, 0, 0.0, "true"},
        {"zero string", SettingValue{std::string("000")}, false, 0, 0.0, "000"},
        {"word", SettingValue{std::string("no")}, false, 0, 0.0, "no"},
        {"list", SettingValue{std::vector<std::string>{"1"}}, false, 0, 0.0, std::nullopt},
        {"data", SettingValue{Bytes{1, 2}}, false, 0, 0.0, std::nullopt},
    };
    for (const auto& row : rows) {
        // One key is overwritten for every row, so this also checks that setValue replaces a value
        // of another kind.
        ASSERT_TRUE(store.setValue("k", row.stored));
        EXPECT_EQ(store.getBool("k"), row.asBool) << row.name;
        EXPECT_EQ(store.getInt("k"), row.asInt) << row.name;
        EXPECT_DOUBLE_EQ(store.getDouble("k"), row.asDouble) << row.name;
        EXPECT_EQ(store.getString("k"), row.asString) << row.name;
        // A list or data value comes back only when it was stored as that kind.
        EXPECT_EQ(store.getStringList("k").has_value(), kindOf(row.stored) == StoredKind::StringList)
            << row.name;
        EXPECT_EQ(store.getData("k").has_value(), kindOf(row.stored) == StoredKind::Data) << row.name;
    }
}

TEST(SettingsStore, ColoursRoundTripExactly) {
    test::TempHome home;
    SettingsStore& store = home.store();
    // 1/3 has no exact decimal form, and 0.7000000000000001 would come back as 0.7 from any
    // encoding that rounds.
    const Color odd{0.1, 1.0 / 3.0, 0.7000000000000001, 0.25};
    store.storeColor(odd, "saveColor");
    EXPECT_EQ(store.loadColor("saveColor"), odd);

    // The recent list must keep order and duplicates: odd appears twice.
    const std::vector<Color> recent = {Color::white(),       odd, Color::clear(), Color::black(),
                                       {0.5, 0.5, 0.5, 0.5}, odd};
    store.storeRecentColors(recent);
    EXPECT_EQ(store.loadRecentColors(), recent);
}

TEST(SettingsStore, UndecodableColourReadsWhiteWithAConsoleLine) {
    test::TempHome home;
    SettingsStore& store = home.store();
    // Four bytes that do not decode as a stored colour.
    ASSERT_TRUE(store.setValue("saveColor", Bytes{'n', 'o', 'p', 'e'}));
    test::ConsoleCapture console;
    // Undecodable data reads as white and prints exactly one line that starts with "color error ".
    EXPECT_EQ(store.loadColor("saveColor"), Color::white());
    ASSERT_EQ(console.lines().size(), 1u);
    EXPECT_EQ(console.lines()[0].rfind("color error ", 0), 0u) << console.lines()[0];
    // A string under a colour key is not data: the caller's default applies.
    ASSERT_TRUE(store.setString("setBGColor", "#FFFFFF"));
    EXPECT_FALSE(store.loadColor("setBGColor"));
}

TEST(SettingsStore, FileIsReadableByItsOwnerOnly) {
    QTemporaryDir dir;
    // The nested folder does not exist yet, so open has to create it.
    const fs::path file = fs::path(dir.path().toStdString()) / "nested" / "settings.sqlite3";
    auto store = openStore(file);
    ASSERT_TRUE(store->setInt("LaunchCounter", 1));
    // Checked after a write, both the database and its "-wal" file must have mode 0600, read and
    // write for the owner only.
    for (const fs::path& path : {file, fs::path(file.string() + "-wal")}) {
        struct stat info {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0) << path;
        EXPECT_EQ(info.st_mode & 0777, 0600u) << path;
    }
}

TEST(SettingsStore, DamagedFilesAreMovedAsideAndAFreshStoreStarts) {
    // The first damage is 4096 'x' bytes with no valid header at all.
    const std::vector<std::pair<const char*, std::string>> damages = {
        {"not a database", std::string(4096, 'x')},
        // The 16-byte magic, page size 4096, file format versions 1 and 1, no reserved bytes, then the file
        // ends; the literal's own size, never a count that could read past it.
        {"truncated header", "SQLite format 3\0\x10\0\x01\x01\0\0"s},
    };
    for (const auto& [name, content] : damages) {
        QTemporaryDir dir;
        const fs::path folder = dir.path().toStdString();
        const fs::path file = folder / "settings.sqlite3";
        // The damaged content goes where the store expects its file.
        std::ofstream(file, std::ios::binary) << content;

        test::ConsoleCapture console;
        auto store = openStore(file);
        ASSERT_TRUE(store) << name;
        // Exactly one console line reports the damage, and the fresh store accepts and returns
        // writes.
        EXPECT_EQ(console.lines().size(), 1u) << name;
        EXPECT_TRUE(store->setInt("LaunchCounter", 3)) << name;
        EXPECT_EQ(store->getInt("LaunchCounter"), 3) << name;

        int damagedFiles = 0;
        // Exactly one file named "settings.sqlite3.damaged-" plus a suffix must exist, holding the
        // old content byte for byte.
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (entry.path().filename().string().rfind("settings.sqlite3.damaged-", 0) == 0) {
                ++damagedFiles;
                std::ifstream in(entry.path(), std::ios::binary);
                const std::string kept((std::istreambuf_iterator<char>(in)), {});
                EXPECT_EQ(kept, content) << name << ": the damaged file is kept as it was";
            }
        }
        EXPECT_EQ(damagedFiles, 1) << name;
    }
}

TEST(SettingsStore, FolderThatCannotHoldTheFileIsAnError) {
    QTemporaryDir dir;
    // A regular file sits where the store's folder should be, so the folder cannot be created and
    // open fails with ErrorCode::Io.
    const fs::path blocker = fs::path(dir.path().toStdString()) / "blocker";
    std::ofstream(blocker) << "a file where the folder should be";
    auto store = SettingsStore::open(blocker / "settings.sqlite3");
    ASSERT_FALSE(store);
    EXPECT_EQ(store.error().code, ErrorCode::Io);
}

TEST(SettingsStore, WriteOnAFullDiskKeepsTheOldValueAndReports) {
    QTemporaryDir dir;
    const fs::path folder = dir.path().toStdString();
    // The body runs in a child with a private 256k tmpfs mounted on folder; its return value
    // becomes the exit status, coded 10 to 13 as the message below lists.
    const int result = test::inChildWithPrivateMount(folder, 0, "size=256k", [&] {
        // Console output from the child is dropped.
        Console::setSink([](const std::string&) {});
        auto opened = SettingsStore::open(folder / "settings.sqlite3");
        if (!opened)
            return 10;
        SettingsStore& store = **opened;
        if (!store.setString("setShotByName", "Jane"))
            return 11;
        // Fill the disk with a file beside the store, then try a write that needs new pages.
        {
            // Writes 4096-byte blocks until a write fails, leaving the tmpfs full.
            std::ofstream filler(folder / "filler", std::ios::binary);
            const std::string block(4096, 'f');
            while (filler.write(block.data(), block.size()))
                ;
        }
        bool failed = false;
        // Tries at most 50 values, each over 20000 bytes and one byte longer than the one before,
        // stopping at the first write that fails.
        for (int i = 0; i < 50 && !failed; ++i)
            failed = !store.setString("setShotByName", std::string(20000 + i, 'x'));
        if (!failed)
            return 12;
        // After the failed write, the value committed earlier must still read back.
        if (store.getString("setShotByName") != "Jane")
            return 13;
        return 0;
    });
    // Mounting needs privileges a test host may not have, so that case skips rather than fails.
    if (result == test::kCannotMount)
        GTEST_SKIP() << "cannot mount a private tmpfs here (needs root and mount namespaces)";
    EXPECT_EQ(result, 0) << "10 open failed, 11 first write failed, 12 no write failed on a full disk, "
                            "13 the old value was lost";
}

TEST(SettingsStore, EveryCommittedWriteSurvivesSigkill) {
    QTemporaryDir dir;
    const fs::path file = fs::path(dir.path().toStdString()) / "settings.sqlite3";
    // The child sends each finished index through this pipe, so the parent knows the last value
    // surely committed before it kills the child.
    int acks[2];
    ASSERT_EQ(pipe(acks), 0);
    const pid_t writer = fork();
    if (writer == 0) {
        // The child closes the read end and uses only the write end.
        close(acks[0]);
        auto store = SettingsStore::open(file);
        if (!store)
            _exit(1);
        // Writes the same number i as count and as name, without end, until killed; exit codes 1
        // to 3 mean a failure.
        for (std::int64_t i = 1;; ++i) {
            if (!(*store)->setInt("setStampCount", i) ||
                !(*store)->setString("setShotByName", std::to_string(i)))
                _exit(2);
            // Acknowledge only after both writes returned, that is, after they were committed.
            if (write(acks[1], &i, sizeof i) != sizeof i)
                _exit(3);
        }
    }
    // The parent closes its write end so that read returns end-of-file if the child exits early,
    // instead of blocking forever.
    close(acks[1]);
    std::int64_t lastAcknowledged = 0;
    std::int64_t value = 0;
    // Stops after at least 300 acknowledgements, or when the pipe closes.
    while (lastAcknowledged < 300 && read(acks[0], &value, sizeof value) == sizeof value)
        lastAcknowledged = value;
    // SIGKILL leaves the writer no chance to finish a write or close the database.
    kill(writer, SIGKILL);
    int status = 0;
    waitpid(writer, &status, 0);
    close(acks[0]);
    // The writer must have been killed by the signal, not have exited with one of its failure
    // codes.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped on its own with status " << WEXITSTATUS(status);
    ASSERT_GE(lastAcknowledged, 300);

    test::ConsoleCapture console;
    auto store = openStore(file);
    ASSERT_TRUE(store);
    // Reopening after the kill must not take the damaged-file path, which would print a line.
    EXPECT_TRUE(console.lines().empty()) << "the store must not be reported damaged";
    const std::int64_t count = store->getInt("setStampCount");
    // The count may exceed the last acknowledgement, since the writer may commit more before the
    // kill reaches it.
    EXPECT_GE(count, lastAcknowledged);
    // The two keys were written in order, so the name is the count or the one before it.
    const std::int64_t name = std::stoll(store->getString("setShotByName").value_or("0"));
    EXPECT_TRUE(name == count || name == count - 1) << name << " vs " << count;
}

// The read statement is kept between reads, but no read leaves it holding a transaction: each read sees
// what another connection committed since the one before.
TEST(SettingsStore, EachReadSeesWhatAnotherConnectionWroteSinceTheLast) {
    QTemporaryDir dir;
    const fs::path file = fs::path(dir.path().toStdString()) / "settings.sqlite3";
    // Two separate connections open the same file.
    const auto reader = openStore(file);
    const auto writer = openStore(file);
    ASSERT_TRUE(reader && writer);
    EXPECT_EQ(reader->getInt("setStampCount"), 0);
    for (const int count : {1, 2, 3}) {
        ASSERT_TRUE(writer->setInt("setStampCount", count));
        // Each read must see the count the other connection has just committed.
        EXPECT_EQ(reader->getInt("setStampCount"), count);
    }
    ASSERT_TRUE(writer->remove("setStampCount"));
    // A removal by the other connection is seen as absence.
    EXPECT_FALSE(reader->getValue("setStampCount"));
}

TEST(SettingsStore, AFailedReadIsToldFromAnAbsentKey) {
    test::TempHome home;
    SettingsStore& store = home.store();
    ASSERT_TRUE(store.setString("setShotByName", "Jane"));
    // For an absent key, readValue succeeds and holds an empty optional; for a present key, it
    // holds the value.
    const auto absent = store.readValue("setDeviceName");
    ASSERT_TRUE(absent);
    EXPECT_FALSE(*absent);
    EXPECT_EQ(store.readValue("setShotByName"), SettingValue{std::string("Jane")});

    // Once pages are damaged, reading the present key fails with ErrorCode::Io and a message that
    // names the key.
    test::damageSettingsPages(home.path() / "settings.sqlite3");
    test::ConsoleCapture quiet;
    const auto failed = store.readValue("setShotByName");
    ASSERT_FALSE(failed) << "a damaged page is a failure, not an absent key";
    EXPECT_EQ(failed.error().code, ErrorCode::Io);
    EXPECT_NE(failed.error().message.find("setShotByName"), std::string::npos) << failed.error().message;
    // After the damage, reading the absent key also reports failure rather than absence.
    EXPECT_FALSE(store.readValue("setDeviceName")) << "nor is an absent key";
}

TEST(SettingsStore, TransactionWaitsForTheLockAndKeepsItsWritesTogether) {
    test::TempHome home;
    SettingsStore& store = home.store();
    // A 50 ms busy timeout makes the locked case give up quickly.
    store.setBusyTimeout(std::chrono::milliseconds(50));
    const fs::path file = home.path() / "settings.sqlite3";
    {
        // Another holder keeps the lock on the same file, so transaction must fail with Io and
        // never call its body.
        test::SettingsLock other(file, false);
        ASSERT_TRUE(other.held());
        bool ran = false;
        const auto locked = store.transaction([&] { ran = true; });
        ASSERT_FALSE(locked);
        EXPECT_EQ(locked.error().code, ErrorCode::Io);
        EXPECT_FALSE(ran) << "nothing runs without the lock";
    }
    // With the lock released the body runs, and both of its writes are committed together and read
    // back by a new connection.
    const auto done = store.transaction([&] {
        ASSERT_TRUE(store.setInt("LaunchCounter", 4));
        ASSERT_TRUE(store.setString("setShotByName", "Jane"));
        // Inside, the transaction reads its own writes.
        EXPECT_EQ(store.getInt("LaunchCounter"), 4);
    });
    ASSERT_TRUE(done) << done.error().describe();
    auto other = openStore(file);
    EXPECT_EQ(other->getInt("LaunchCounter"), 4);
    EXPECT_EQ(other->getString("setShotByName"), "Jane");
}

} // namespace
} // namespace qm
