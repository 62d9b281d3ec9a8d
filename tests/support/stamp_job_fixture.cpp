/*
 * Builds stamp jobs for tests. prepareStampStore puts a settings store into its first-launch state
 * and gives it a credit name. makeStampJob lays out the design from such a store and wraps it with
 * the inputs, an output policy and a parallelism of two.
 */
#include "support/stamp_job_fixture.h"

#include "core/launch_sequence.h"
#include "core/settings_store.h"
#include "platform/screen_metrics.h"

#include <gtest/gtest.h>

namespace qm::test {

void prepareStampStore(SettingsStore& store) {
    EXPECT_TRUE(ensureFirstLaunchState(store, 390, "Test Phone"));
    EXPECT_TRUE(store.setString("setShotByName", "Jane Doe"));
}

StampJob makeStampJob(const SettingsStore& store, std::vector<std::filesystem::path> inputs,
                      OutputPolicy output) {
    auto design = StampDesign::fromSettings(store, ScreenMetrics{});
    // A design that fails to lay out fails the test, but a job with a default design is still
    // returned, so the caller can go on.
    EXPECT_TRUE(design) << (design ? "" : design.error().describe());
    StampJob job;
    job.inputs = std::move(inputs);
    job.design = design ? *design : StampDesign{};
    job.output = std::move(output);
    job.parallelism = 2;
    return job;
}

} // namespace qm::test
