/*
 * Drives the rating prompt from one stored counter that each run raises by one and "later" resets
 * to zero.
 */
#include "pipeline/rating_prompt.h"

#include "core/settings_store.h"

namespace qm {

namespace {

constexpr const char* kCounter = "setReviewCounter";

} // namespace

bool RatingPrompt::isDue(const SettingsStore& store) {
    return store.getInt(kCounter) == promptAt;
}

void RatingPrompt::countRun(SettingsStore& store) {
    store.setInt(kCounter, store.getInt(kCounter) + 1);
}

void RatingPrompt::rateYes(SettingsStore& store) {
    // From 3 this gives 4, so isDue stays false as later runs keep adding.
    countRun(store);
}

void RatingPrompt::rateLater(SettingsStore& store) {
    store.setInt(kCounter, 0);
}

} // namespace qm
