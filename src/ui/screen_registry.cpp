/*
 * Maps identifiers to factories in a sorted map. create looks the identifier up and calls its
 * factory, turning a missing identifier into NotFound and a null screen into Internal.
 */
#include "ui/screen_registry.h"

namespace qm {

void ScreenRegistry::add(const std::string& identifier, Factory factory) {
    factories_[identifier] = std::move(factory);
}

bool ScreenRegistry::contains(const std::string& identifier) const {
    return factories_.contains(identifier);
}

Result<std::unique_ptr<QWidget>> ScreenRegistry::create(const std::string& identifier) const {
    const auto found = factories_.find(identifier);
    if (found == factories_.end())
        return fail(ErrorCode::NotFound, "no screen is registered as \"" + identifier + "\"");
    std::unique_ptr<QWidget> screen = found->second();
    if (!screen)
        return fail(ErrorCode::Internal, "the screen \"" + identifier + "\" could not be made");
    return screen;
}

} // namespace qm
