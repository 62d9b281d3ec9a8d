#pragma once

#include "core/launch_sequence.h"
#include "core/settings_store.h"

#include <QTemporaryDir>

#include <cstdlib>
#include <functional>
#include <memory>

/// The benchmarks' settings store: a fresh home in a temporary folder (also QUILLMARK_HOME), brought to the
/// first-launch state with a credit name, then changed by `extra`. Made once per program; aborts when the
/// store cannot be opened.
inline qm::SettingsStore& benchStore(const std::function<void(qm::SettingsStore&)>& extra = {}) {
    static QTemporaryDir home;
    static std::shared_ptr<qm::SettingsStore> opened = [&] {
        setenv("QUILLMARK_HOME", home.path().toLocal8Bit().constData(), 1);
        auto s = qm::SettingsStore::open(home.filePath("settings.sqlite3").toStdString());
        if (!s)
            std::abort();
        qm::ensureFirstLaunchState(**s, 390, "iPhone 13 Pro");
        (void)(*s)->setString("setShotByName", "Ada Lovelace");
        if (extra)
            extra(**s);
        return *s;
    }();
    return *opened;
}

/// The folder of the benchmarks' home.
inline QString benchHome() {
    return QString::fromLocal8Bit(std::getenv("QUILLMARK_HOME"));
}
