/*
 * Exercises the `quillmark settings` commands along with top-level help, version and display
 * handling, with each run a separate process over a QTemporaryDir home. The tests read and write
 * only through the tool, parse its standard output and error, and check its exit codes: 0 for
 * success, 1 for an absent value or a change that is not stored, and 2 for usage and validation
 * errors. The lock tests hold settings.sqlite3 from this process with SettingsLock while the tool
 * runs. The last tests change this process's environment before starting the runs and restore it
 * afterwards.
 */
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/settings_schema.h"
#include "support/cli_runner.h"
#include "support/photo_fixtures.h"
#include "support/settings_faults.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

namespace {

using Output = qm::test::CliOutput;
using qm::test::quillmark;

TEST(SettingsCommand, ListShowsTheFirstLaunchStateOfAFreshStore) {
    QTemporaryDir home;
    const Output result = quillmark(home, {"settings", "list"});
    ASSERT_EQ(result.status, 0) << result.err;
    std::istringstream lines(result.out);
    std::string line;
    int rows = 0;
    std::map<std::string, std::pair<std::string, std::string>> table;
    // Each line of `list` is read as a key, a kind, then the rest of the line as the value, so
    // values with spaces, such as the date format, stay whole.
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string key, kind, value;
        fields >> key >> kind;
        std::getline(fields >> std::ws, value);
        table[key] = {kind, value};
        ++rows;
    }
    // Lines are counted, not table entries, so every schema key must produce exactly one line.
    EXPECT_EQ(rows, static_cast<int>(qm::settingsSchema().size())) << "one row per key of the schema";
    // Keys without a default print "absent"; keys with defaults print them, with colors in full
    // #RRGGBBAA form.
    EXPECT_EQ(table["setDeviceNameFromCamera"], std::make_pair(std::string("bool"), std::string("absent")));
    EXPECT_EQ(table["setShotByName"], std::make_pair(std::string("string"), std::string("absent")));
    EXPECT_EQ(table["setDeviceName"].second, "iPhone 13 Pro");
    EXPECT_EQ(table["saveColor"], std::make_pair(std::string("color"), std::string("#000000FF")));
    EXPECT_EQ(table["ColorsKey"].second, "#FFFFFFFF,#FFFFFFFF,#FFFFFFFF,#FFFFFFFF,#FFFFFFFF");
    EXPECT_EQ(table["getDateFormat"].second, "MM/dd/yy hh:mm aaa");
    // Only the app counts launches: its first start after the command line is still its first launch.
    EXPECT_EQ(table["LaunchCounter"].second, "absent");

    // Running again does not count a launch or rewrite anything.
    ASSERT_EQ(quillmark(home, {"settings", "set", "setStampSliderValue", "64"}).status, 0);
    // LaunchCounter is still unset after a `set`, so running the tool counted no launch.
    EXPECT_EQ(quillmark(home, {"settings", "get", "LaunchCounter"}).status, 1);
    EXPECT_EQ(quillmark(home, {"settings", "get", "setStampSliderValue"}).out, "64\n");
}

TEST(SettingsCommand, SetAndGetRoundTripEachKind) {
    QTemporaryDir home;
    // Each row is the key, the value to set and the exact output `get` must print. Colors without
    // alpha come back with FF added, each entry of a color list is expanded the same way, and a
    // value holding quotes and shell characters must come back unchanged.
    const std::tuple<const char*, const char*, const char*> rows[] = {
        {"setShotByName", "Jane \"JD\" O'Neil; rm -rf /", "Jane \"JD\" O'Neil; rm -rf /\n"},
        {"getShotBy", "true", "true\n"},
        {"setYvalue", "-12", "-12\n"},
        {"getTopLogoWidthRatio", "1.75", "1.75\n"},
        {"setQuillmarkArr", R"(["Shot With","Captured on"])", "[\"Shot With\",\"Captured on\"]\n"},
        {"saveColor", "#FF8800", "#FF8800FF\n"},
        {"setBGColor", "#11223344", "#11223344\n"},
        {"ColorsKey", "#000000FF,#FFFFFF80,#FF0000,#00FF00,#0000FF",
         "#000000FF,#FFFFFF80,#FF0000FF,#00FF00FF,#0000FFFF\n"},
        // The ends of a declared range are inside it.
        {"setStampSliderValue", "0", "0\n"},
        {"setDateTransValue", "100", "100\n"},
        {"maxPhotoMegapixels", "10000", "10000\n"},
    };
    // Each row sets the key, then reads it back in a separate run, so the value must have been
    // stored, not just accepted.
    for (const auto& [key, value, printed] : rows) {
        const Output set = quillmark(home, {"settings", "set", key, value});
        EXPECT_EQ(set.status, 0) << key << ": " << set.err;
        const Output get = quillmark(home, {"settings", "get", key});
        EXPECT_EQ(get.status, 0) << key;
        EXPECT_EQ(get.out, printed) << key;
    }
}

TEST(SettingsCommand, RefusesBadInputWithClearMessages) {
    QTemporaryDir home;
    // Each row is the arguments, the expected exit code and text that standard error must contain.
    // An unset key exits 1; unknown keys, values that do not parse, out-of-range values and
    // unknown commands exit 2. The largest 64-bit integer for maxPhotoMegapixels is refused with
    // the key's range in the message.
    const std::tuple<QStringList, int, const char*> rows[] = {
        {{"settings", "get", "setShotByName"}, 1, "absent"},
        {{"settings", "get", "noSuchKey"}, 2, "unknown key"},
        {{"settings", "set", "noSuchKey", "1"}, 2, "unknown key"},
        {{"settings", "set", "setYvalue", "12px"}, 2, "not a valid int"},
        {{"settings", "set", "getShotBy", "maybe"}, 2, "not a valid bool"},
        {{"settings", "set", "saveColor", "#GG0000"}, 2, "not a valid color"},
        {{"settings", "set", "setQuillmarkArr", "[1,2]"}, 2, "not a valid list"},
        {{"settings", "set", "setYvalue", "1", "--kind", "blob"}, 2, "--kind"},
        // Values outside a key's declared range, refused with the range.
        {{"settings", "set", "setStampSliderValue", "101"}, 2, "setStampSliderValue: 0 to 100"},
        {{"settings", "set", "setDateTransValue", "-1"}, 2, "setDateTransValue: 0 to 100"},
        {{"settings", "set", "ColorsKey", "#000000,#FFFFFF"}, 2, "ColorsKey: at least 5 entries"},
        {{"settings", "set", "getDateFontSize", "0"}, 2, "getDateFontSize: 1 to 500"},
        {{"settings", "set", "getPositionInt", "9"}, 2, "getPositionInt: 0 to 8"},
        {{"settings", "set", "setShotByIndex", "-1"}, 2, "setShotByIndex: at least 0"},
        {{"settings", "set", "getTopLogoWidthRatio", "0"}, 2, "getTopLogoWidthRatio: 0.01 to 100"},
        {{"settings", "set", "maxPhotoMegapixels", "9223372036854775807"},
         2,
         "maxPhotoMegapixels: 1 to 10000"},
        {{"settings", "frobnicate"}, 2, "usage"},
        {{"no-such-command"}, 2, "unknown command"},
    };
    // The same home is used for every row, and no row stores anything, so the first row's key
    // stays absent.
    for (const auto& [args, status, message] : rows) {
        const Output result = quillmark(home, args);
        EXPECT_EQ(result.status, status) << args.join(' ').toStdString();
        EXPECT_NE(result.err.find(message), std::string::npos)
            << args.join(' ').toStdString() << ": " << result.err;
    }
}

TEST(SettingsCommand, KindMustAgreeWithTheDeclaredKind) {
    QTemporaryDir home;
    // A --kind that matches the key's declared kind is accepted and the value is stored.
    ASSERT_EQ(quillmark(home, {"settings", "set", "setYvalue", "7", "--kind", "int"}).status, 0);
    // A mismatched --kind exits 2 and names both kinds; the gets below show that neither refused
    // run stored anything.
    const Output wrong = quillmark(home, {"settings", "set", "setYvalue", "7.9", "--kind", "double"});
    EXPECT_EQ(wrong.status, 2);
    EXPECT_NE(wrong.err.find("setYvalue holds int values, not double"), std::string::npos) << wrong.err;
    EXPECT_EQ(quillmark(home, {"settings", "set", "setShotByName", "5", "--kind", "int"}).status, 2);
    EXPECT_EQ(quillmark(home, {"settings", "get", "setYvalue"}).out, "7\n");
    EXPECT_EQ(quillmark(home, {"settings", "get", "setShotByName"}).status, 1) << "nothing was stored";
}

// A store that keeps nothing (its file cannot be opened, or another process holds it past the busy
// timeout) makes the change fail, with the reason.
TEST(SettingsCommand, ChangesThatAreNotKeptFail) {
    {
        QTemporaryDir home;
        // A folder where the settings file belongs.
        ASSERT_TRUE(QDir(home.path()).mkdir("settings.sqlite3"));
        // set and reset must both fail with status 1, with the same reason, when the file cannot
        // be opened.
        for (const QStringList& args :
             {QStringList{"settings", "set", "setShotByName", "Jane"}, QStringList{"settings", "reset"}}) {
            const Output result = quillmark(home, args);
            EXPECT_EQ(result.status, 1) << args.join(' ').toStdString();
            EXPECT_NE(result.err.find("nothing was stored: cannot open the settings file"), std::string::npos)
                << result.err;
        }
    }
    QTemporaryDir home;
    ASSERT_EQ(quillmark(home, {"settings", "set", "setShotByName", "Jane"}).status, 0);
    {
        // While this process holds the lock, the write fails with a "locked" reason; after the
        // block releases it, the earlier value is still stored.
        qm::test::SettingsLock other(home.path().toStdString() + "/settings.sqlite3", true);
        ASSERT_TRUE(other.held());
        const Output locked = quillmark(home, {"settings", "set", "setShotByName", "Joe"});
        EXPECT_EQ(locked.status, 1);
        EXPECT_NE(locked.err.find("nothing was stored"), std::string::npos) << locked.err;
        EXPECT_NE(locked.err.find("locked"), std::string::npos) << locked.err;
    }
    EXPECT_EQ(quillmark(home, {"settings", "get", "setShotByName"}).out, "Jane\n");
}

// While another process holds the write lock, a store that is already set up can still be read.
TEST(SettingsCommand, ReadingNeedsNoWriteLock) {
    QTemporaryDir home;
    ASSERT_EQ(quillmark(home, {"settings", "set", "setShotByName", "Jane"}).status, 0);
    // Unlike the lock above, this one is taken with false, and a get must still succeed while it
    // is held.
    qm::test::SettingsLock writer(home.path().toStdString() + "/settings.sqlite3", false);
    ASSERT_TRUE(writer.held());
    const Output get = quillmark(home, {"settings", "get", "setShotByName"});
    EXPECT_EQ(get.status, 0) << get.err;
    EXPECT_EQ(get.out, "Jane\n");
}

TEST(SettingsCommand, ResetReturnsToTheFirstLaunchState) {
    QTemporaryDir home;
    ASSERT_EQ(quillmark(home, {"settings", "set", "setShotByName", "Jane"}).status, 0);
    ASSERT_EQ(quillmark(home, {"settings", "set", "setStampSliderValue", "90"}).status, 0);
    ASSERT_EQ(quillmark(home, {"settings", "reset"}).status, 0);
    EXPECT_EQ(quillmark(home, {"settings", "get", "setShotByName"}).status, 1);
    // After reset, a key without a default is absent again (status 1) and setStampSliderValue is
    // back to its default of 50.
    EXPECT_EQ(quillmark(home, {"settings", "get", "setStampSliderValue"}).out, "50\n");
}

TEST(SettingsCommand, KeysListsTheSchemaWithoutOpeningTheStore) {
    QTemporaryDir home;
    const Output result = quillmark(home, {"settings", "keys"});
    ASSERT_EQ(result.status, 0) << result.err;
    // The expected output is one key per line, in schema order.
    std::string expected;
    for (const qm::SettingSpec& spec : qm::settingsSchema())
        expected += std::string(spec.key) + "\n";
    EXPECT_EQ(result.out, expected);
    // `keys` must not create settings.sqlite3, so it lists from the schema alone; an extra
    // argument is a usage error.
    EXPECT_FALSE(QDir(home.path()).exists("settings.sqlite3"));
    EXPECT_EQ(quillmark(home, {"settings", "keys", "extra"}).status, 2);
}

TEST(SettingsCommand, VersionAndHelp) {
    QTemporaryDir home;
    const Output version = quillmark(home, {"--version"});
    EXPECT_EQ(version.status, 0);
    // rfind at position 0 checks only that the output starts with "quillmark ".
    EXPECT_EQ(version.out.rfind("quillmark ", 0), 0u);
    const Output help = quillmark(home, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("settings"), std::string::npos);
    const Output settingsHelp = quillmark(home, {"settings", "--help"});
    EXPECT_EQ(settingsHelp.status, 0);
    EXPECT_NE(settingsHelp.out.find("settings set KEY VALUE"), std::string::npos);
    // Running with no arguments at all is a usage error.
    EXPECT_EQ(quillmark(home, {}).status, 2);
}

// Help and the version are answered before Qt's GUI module starts, so they work where no platform can.
TEST(SettingsCommand, VersionAndHelpNeedNoPlatform) {
    QTemporaryDir home;
    // The old value is saved and restored by hand right after the two runs; isNull tells an unset
    // variable apart from an empty one, so an unset variable is removed again rather than left
    // empty.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    qputenv("QT_QPA_PLATFORM", "no-such-platform");
    const Output version = quillmark(home, {"--version"});
    const Output help = quillmark(home, {"help"});
    if (platform.isNull())
        qunsetenv("QT_QPA_PLATFORM");
    else
        qputenv("QT_QPA_PLATFORM", platform);
    EXPECT_EQ(version.status, 0) << version.err;
    EXPECT_EQ(version.out.rfind("quillmark ", 0), 0u) << version.out;
    EXPECT_EQ(help.status, 0) << help.err;
    EXPECT_NE(help.out.find("commands:"), std::string::npos) << help.out;
}

// Restores an environment variable as it was when the scope ends.
class EnvironmentOverride {
public:
    // A null value removes the variable for the scope. Only the pointer to the name is kept, so
    // the name must outlive the object; the tests pass string literals.
    EnvironmentOverride(const char* name, const char* value) : name_(name), before_(qgetenv(name)) {
        if (value)
            qputenv(name, value);
        else
            qunsetenv(name);
    }
    ~EnvironmentOverride() {
        if (before_.isNull())
            qunsetenv(name_);
        else
            qputenv(name_, before_);
    }

private:
    const char* name_;
    QByteArray before_;
};

// Over ssh, in cron or in a container, QT_QPA_PLATFORM may name the X server while there is none: commands
// that draw nothing never touch it, and those that draw go offscreen.
TEST(SettingsCommand, NoCommandNeedsADisplayWhenTheEnvironmentNamesOne) {
    QTemporaryDir home;
    // xcb is forced and WAYLAND_DISPLAY removed, so only DISPLAY changes across the loop.
    EnvironmentOverride platform("QT_QPA_PLATFORM", "xcb");
    EnvironmentOverride wayland("WAYLAND_DISPLAY", nullptr);
    const QString photo = home.filePath("a.jpg");
    qm::test::writeJpegFixture(photo.toStdString(), qm::test::photoLikeImage(480, 320), {});
    // DISPLAY is tried unset, with two display addresses and with a value that is not an address.
    for (const char* display : {static_cast<const char*>(nullptr), ":97", "localhost:97.0", "nonsense"}) {
        EnvironmentOverride x("DISPLAY", display);
        const std::string shown = display ? display : "(unset)";
        // The list covers every settings command, reset included, plus the two commands that draw,
        // preview and stamp.
        const QStringList commands[] = {{"settings", "keys"},
                                        {"settings", "list"},
                                        {"settings", "set", "setShotByName", "Jane Doe"},
                                        {"settings", "get", "setShotByName"},
                                        {"settings", "reset"},
                                        {"settings", "set", "setShotByName", "Jane Doe"},
                                        {"preview", "-o", home.filePath("preview.png")},
                                        {"stamp", "--out", home.filePath("out"), photo}};
        // Every command must succeed, and standard error must not mention "display".
        for (const QStringList& args : commands) {
            const Output result = quillmark(home, args);
            EXPECT_EQ(result.status, 0) << shown << ": " << args.join(' ').toStdString() << "\n"
                                        << result.err;
            EXPECT_EQ(result.err.find("display"), std::string::npos) << shown << ": " << result.err;
        }
        // The preview path is the same on every pass, so this checks that the file exists after
        // each pass.
        EXPECT_TRUE(QFile::exists(home.filePath("preview.png")));
    }
    // The same photo is stamped once per pass, four passes in all, and four files must be left in
    // the folder, so a later stamp does not overwrite an earlier output.
    EXPECT_EQ(QDir(home.filePath("out")).entryList(QDir::Files).size(), 4);
}

} // namespace
