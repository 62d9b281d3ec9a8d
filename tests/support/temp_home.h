#pragma once

#include "core/settings_store.h"

#include <QTemporaryDir>

#include <filesystem>
#include <memory>

namespace qm::test {

/// A fresh QUILLMARK_HOME for one test: a temporary folder holding a new settings store (made the shared
/// store) and an empty library; both are removed and the previous environment restored afterwards.
class TempHome {
public:
    TempHome();
    ~TempHome();

    std::filesystem::path path() const { return dir_.path().toStdString(); }
    /// The folder itself, for running the `quillmark` program on this home (test::quillmark).
    const QTemporaryDir& dir() const { return dir_; }
    std::filesystem::path library() const { return path() / "Pictures"; }
    SettingsStore& store() { return *store_; }
    std::shared_ptr<SettingsStore> storePtr() { return store_; }

private:
    QTemporaryDir dir_;
    std::shared_ptr<SettingsStore> store_;
    std::string previousHome_;
    bool hadHome_ = false;
};

} // namespace qm::test
