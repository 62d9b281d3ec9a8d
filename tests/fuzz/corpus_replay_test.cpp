#include "fuzz/fuzz_entries.h"
#include "support/photo_fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace qm {
namespace {

namespace fs = std::filesystem;

struct FuzzTarget {
    const char* name; // the corpus folder, tests/fuzz/corpus/<name>
    bool (*entry)(std::span<const std::uint8_t>);
};

class CorpusReplay : public testing::TestWithParam<FuzzTarget> {};

// Every input kept from fuzzing (each the reproducer of a fault that was mended, or a seed) goes through the
// fuzz target's own code again and is handled as the target requires.
TEST_P(CorpusReplay, EveryKeptInputIsHandled) {
    const fs::path folder = fs::path(QUILLMARK_SOURCE_DIR) / "tests" / "fuzz" / "corpus" / GetParam().name;
    int inputs = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::vector<std::uint8_t> bytes = test::fileBytes(entry.path());
        EXPECT_TRUE(GetParam().entry(bytes)) << entry.path().filename();
        ++inputs;
    }
    EXPECT_GT(inputs, 0) << "an empty corpus " << folder;
}

INSTANTIATE_TEST_SUITE_P(Targets, CorpusReplay,
                         testing::Values(FuzzTarget{"photo", &fuzz::photo}, FuzzTarget{"video", &fuzz::video},
                                         FuzzTarget{"colours", &fuzz::colours},
                                         FuzzTarget{"push_message", &fuzz::pushMessage},
                                         FuzzTarget{"configuration", &fuzz::configuration}),
                         [](const testing::TestParamInfo<FuzzTarget>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace qm
