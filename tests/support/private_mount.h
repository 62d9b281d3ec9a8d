#pragma once

#include <filesystem>
#include <functional>

namespace qm::test {

/// Exit status of `inChildWithPrivateMount` when the mount could not be set up (not root, no namespaces).
constexpr int kCannotMount = 77;

/// Runs `body` in a forked child in which `dir` is a private tmpfs mounted with `flags` and `options`
/// (e.g. MS_RDONLY, or "size=256k" for a disk that fills up), invisible to every other process. Returns
/// the child's exit status (its `body()` result), kCannotMount, or 100 when it died of a signal.
int inChildWithPrivateMount(const std::filesystem::path& dir, unsigned long flags, const char* options,
                            const std::function<int()>& body);

} // namespace qm::test
