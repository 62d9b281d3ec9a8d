/*
 * Points QUILLMARK_HOME at a temporary folder for one test's lifetime, opening a settings store
 * there and making it the shared store. The destructor clears the shared store and then restores
 * the variable, or unsets it if it had none before.
 */
#include "support/temp_home.h"

#include <cstdlib>
#include <stdexcept>

namespace qm::test {

TempHome::TempHome() {
    if (const char* home = std::getenv("QUILLMARK_HOME")) {
        hadHome_ = true;
        previousHome_ = home;
    }
    // The variable is set before the store opens, so code that reads it during the test finds this
    // folder.
    setenv("QUILLMARK_HOME", dir_.path().toLocal8Bit().constData(), 1);
    std::filesystem::create_directories(library());
    auto opened = SettingsStore::open(path() / "settings.sqlite3");
    if (!opened)
        throw std::runtime_error(opened.error().describe());
    store_ = *opened;
    SettingsStore::setShared(store_);
}

TempHome::~TempHome() {
    SettingsStore::setShared(nullptr);
    if (hadHome_)
        setenv("QUILLMARK_HOME", previousHome_.c_str(), 1);
    else
        unsetenv("QUILLMARK_HOME");
}

} // namespace qm::test
