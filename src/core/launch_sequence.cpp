#include "core/launch_sequence.h"

#include "core/color.h"
#include "core/color_archive.h"
#include "core/settings_schema.h"
#include "core/settings_store.h"
#include "platform/console.h"

#include <cmath>
#include <vector>

namespace qm {

namespace {

std::vector<Color> fiveWhites() {
    return std::vector<Color>(5, Color::white());
}

std::string boolText(bool value) {
    return value ? "true" : "false";
}

} // namespace

int LaunchSequence::repairedPositionIndex(const std::string& oldName) {
    // Indices in the nine-name order every reader uses: Top Left 0, Top Right 2, Bottom Left 6, Bottom
    // Right 8.
    if (oldName == "topLeft")
        return 0;
    if (oldName == "topRight")
        return 2;
    if (oldName == "bottomRight")
        return 8;
    if (oldName == "bottomLeft")
        return 6;
    return -1;
}

bool LaunchSequence::run() {
    // 1. A background task whose expiry ends it.
    if (auto* tasks = services_.backgroundTasks) {
        auto task = std::make_shared<int>(0);
        *task = tasks->begin([tasks, task] { tasks->end(*task); });
    }
    // 2. Connectivity.
    if (services_.startConnectivityMonitor)
        services_.startConnectivityMonitor();
    // 3 to 12 as one transaction: a read that fails must not pass for an absent key, or an existing store
    // would be taken for a fresh installation and overwritten with first-launch values.
    if (auto settled = services_.store->transaction([this] { settleSettings(); }); !settled) {
        Console::print("Quillmark cannot use its settings (" + settled.error().describe() +
                       "); the launch stops and nothing was changed");
        return false;
    }
    // 13.
    startPushClient();
    // 14.
    if (auto* telemetry = services_.telemetry) {
        telemetry->configureAnalytics();
        telemetry->startCrashReporter(true);
    }
    // 15.
    return true;
}

void LaunchSequence::settleSettings() {
    SettingsStore& store = *services_.store;
    const double width = services_.screen.width;
    // 3, 4.
    store.setInt("setReviewCounter", saturatingAdd(store.getInt("setReviewCounter"), 1));
    store.setString("setStampSize", "XL");
    // 5. First launch of a fresh installation.
    if (!store.getBool("setFirstTime")) {
        store.setInt("setQuillmarkIndex", 1);
        store.setInt("setShotByIndex", 1);
        store.setString("getDateFormat", "MM/dd/yy hh:mm aaa");
        store.setInt("setDateFormatInt", 10);
        store.setBool("setFirstTime", true);
        store.setInt("setReviewCounter", 0);
        store.setString("setStampSize", "XL");
        store.setInt("getDateFontSize", static_cast<std::int64_t>(std::trunc(width)) * 30 / 320);
        store.setInt("setStampSliderValue", 50);
        store.setInt("setDateSliderValue", 30);
        store.setInt("setStampTransValue", 100);
        store.setInt("setDateTransValue", 100);
    }
    // 6. The date stamp's preset index names the position its name is read as when absent ("Bottom Right",
    // index 8), so the position editor, which stores the name of the index, keeps it there.
    if (!store.getBool("setDSIntBool")) {
        store.setInt("getDSlocationInt", 8);
        store.setBool("setDSIntBool", true);
    }
    // 7. There are 28 built-in logos.
    if (!store.getBool("getCollviewBool") && store.getInt("getSelectedImageIndex") > 27)
        store.setInt("getSelectedImageIndex", 0);
    // 8.
    if (store.getDouble("getTopLogoWidthRatio") == 0.0)
        store.setDouble("getTopLogoWidthRatio", 1.0);
    // What was read so far may be wrong; nothing beyond the store may act on it.
    if (store.transactionFailed())
        return;
    // 9.
    const std::int64_t launches = saturatingAdd(store.getInt("LaunchCounter"), 1);
    store.setInt("LaunchCounter", launches);
    if (services_.keyboard)
        services_.keyboard->setEnabled(true);
    // 10. Older installations without a date font size get the date stamp switched on once.
    if (store.getInt("getDateFontSize") == 0) {
        store.storeColor(Color::black(), "getDSColor");
        store.setInt("setDSColorInt", 2);
        store.setInt("getDateFontSize", static_cast<std::int64_t>(std::trunc(width * 12.0)) / 320);
        store.setBool("getDateTimeStamp", true);
    }
    // 11. Old position names.
    if (const auto position = store.getString("position")) {
        static const std::pair<const char*, const char*> renames[] = {{"topLeft", "Top Left"},
                                                                      {"topRight", "Top Right"},
                                                                      {"bottomRight", "Bottom Right"},
                                                                      {"bottomLeft", "Bottom Left"}};
        for (const auto& [oldName, newName] : renames) {
            if (*position == oldName) {
                store.setString("position", newName);
                store.setInt("getPositionInt", repairedPositionIndex(oldName));
            }
        }
    }
    if (store.transactionFailed())
        return;
    // 12.
    if (launches == 1) {
        const std::string device =
            services_.detectedDeviceName ? services_.detectedDeviceName() : std::string();
        Console::print(device);
        // On a fresh installation none of these keys holds anything yet. A store the command line set up
        // before the app's first start keeps what the user chose there.
        const auto fill = [&store](const char* key, const SettingValue& value) {
            if (!store.getValue(key))
                (void)store.setValue(key, value);
        };
        fill("setDeviceName", device);
        fill("setCustomDeviceName", device);
        fill("saveColor", archiveColor(Color::black()));
        fill("setlogoColor", archiveColor(Color::black()));
        fill("getPositionInt", std::int64_t{6});
        fill("getlogoColourBool", true);
        fill("setcolorint", std::int64_t{2});
        fill("setcolorintlogo", store.getInt("setcolorint"));
        fill("ColorsKey", archiveColorList(fiveWhites()));
        fill("getrecentColorsBool", true);
        fill("getrecentColorint", std::int64_t{20});
        // Step 3 counted this launch for the rating prompt; on a fresh installation step 5 took it back,
        // after the command line's set-up it is taken back here.
        store.setInt("setReviewCounter", 0);
    } else {
        if (!store.getBool("getlogoColourBool")) {
            store.setBool("getlogoColourBool", true);
            store.storeColor(store.loadColor("saveColor").value_or(Color::black()), "setlogoColor");
        }
        if (!store.getBool("getrecentColorsBool")) {
            store.storeRecentColors(fiveWhites());
            store.setBool("getrecentColorsBool", true);
            store.setInt("getrecentColorint", 20);
        }
        if (!store.getBool("getNewUpdate") && launches != 0) {
            store.setInt("setSelectedIndex", saturatingAdd(store.getInt("setSelectedIndex"), 3));
            store.setBool("getNewUpdate", true);
        }
    }
    // Entry 0 of the custom logo store is the add tile, whichever program created the store.
    if (services_.ensureAddTile)
        services_.ensureAddTile();
}

void LaunchSequence::startPushClient() {
    PushClient* push = services_.push;
    if (!push)
        return;
    auto received = [](const PushMessage& message) {
        Console::print("Received Notification: " + (message.identifier.empty() ? "nil" : message.identifier));
        Console::print("launchURL = " + (message.launchUrl.empty() ? "None" : message.launchUrl));
        Console::print("content_available = " + boolText(message.contentAvailable));
    };
    push->initialize(services_.pushAppId, received, services_.pushOpened);
    push->requestPermission(
        [](bool accepted) { Console::print("User accepted notifications: " + boolText(accepted)); });
}

Result<void> ensureFirstLaunchState(SettingsStore& store, double screenWidth,
                                    const std::string& detectedDeviceName) {
    // A store set up before needs no write lock: most commands only read.
    if (const auto setUp = store.readValue("setFirstTime"); !setUp)
        return std::unexpected(setUp.error());
    else if (*setUp && store.getBool("setFirstTime"))
        return {};
    return store.transaction([&] {
        if (store.getBool("setFirstTime"))
            return;
        const FirstLaunchContext context{screenWidth, detectedDeviceName};
        for (const SettingSpec& spec : settingsSchema()) {
            // Only the app counts launches, so its first start still runs as the first launch.
            if (spec.rule == FirstLaunchRule::LaunchCount)
                continue;
            if (auto value = firstLaunchValue(spec, context))
                (void)store.setValue(std::string(spec.key), *value);
        }
    });
}

} // namespace qm
