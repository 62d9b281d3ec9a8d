#pragma once

#include "pipeline/stamp_job.h"

#include <filesystem>
#include <vector>

namespace qm {
class SettingsStore;
}

namespace qm::test {

/// Brings `store` to its first-launch state and sets a credit name, so the stamp has both lines.
void prepareStampStore(SettingsStore& store);

/// A job over `inputs` with the design laid out from `store` on the default window, two at a time.
StampJob makeStampJob(const SettingsStore& store, std::vector<std::filesystem::path> inputs,
                      OutputPolicy output);

} // namespace qm::test
