// libFuzzer target: see fuzz_entries.h.
#include "fuzz/fuzz_entries.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A broken invariant aborts, which libFuzzer reports as a crash for this input.
    if (!qm::fuzz::photo({data, size}))
        std::abort();
    return 0;
}
