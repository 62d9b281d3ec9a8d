#pragma once

#include "platform/error.h"

#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace qm {

/// Screens by identifier ("HomeVC", "AppPermissionViewController", …), so a screen can open another without
/// including it: each layer registers its screens and the program's start wires them all.
class ScreenRegistry {
public:
    /// Makes a new screen; the caller owns it.
    using Factory = std::function<std::unique_ptr<QWidget>()>;

    /// Registers `factory` under `identifier`, replacing an earlier one.
    void add(const std::string& identifier, Factory factory);
    bool contains(const std::string& identifier) const;
    /// A new screen for `identifier`. Errors: NotFound when nothing is registered under it.
    Result<std::unique_ptr<QWidget>> create(const std::string& identifier) const;

private:
    std::map<std::string, Factory> factories_;
};

} // namespace qm
