#pragma once

namespace qm {

class SettingsStore;

/// When to ask for a rating, from the persistent counter "setReviewCounter": completed runs (and launches)
/// since it was last reset. The prompt shows when the counter is exactly 3; "Yes" moves it past 3 for good,
/// "Remind me later" starts the count again.
class RatingPrompt {
public:
    static constexpr int promptAt = 3;

    /// Whether a trigger now shows the prompt.
    static bool isDue(const SettingsStore& store);
    /// One more completed run.
    static void countRun(SettingsStore& store);
    /// "Yes": the caller asks for the review; the counter moves past the prompt.
    static void rateYes(SettingsStore& store);
    /// "Remind me later": the prompt comes back after three more runs.
    static void rateLater(SettingsStore& store);
};

} // namespace qm
