/*
 * Replaces a decompressor's virtual block-array hooks so that each whole-image coefficient array
 * gets its own anonymous mapping, sized in whole 2 MB steps and advised for huge pages. install
 * saves the original memory manager in a State kept in client_data. Requesting an array only
 * records its size. Realizing first runs the original realize, then maps every unmapped array and
 * builds its row pointers. Access returns a slice of those pointers. Mappings go when the image
 * pool is freed or the manager self-destructs, and shareWith gives a compressor the same access
 * hook.
 */
#include "media/jpeg_coefficient_memory.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <sys/mman.h>
#include <vector>

#include <jerror.h>

namespace qm {

namespace {

constexpr std::size_t hugePage = 2 * 1024 * 1024;

// One virtual block array: a single mapping with a row pointer for each block row.
struct BlockArray {
    JDIMENSION blocksPerRow = 0;
    JDIMENSION rows = 0;
    void* mapping = nullptr;
    std::size_t mappedBytes = 0;
    // Holds one pointer per block row into the mapping. realize fills it, and accessBlockArray
    // hands out slices of it.
    std::vector<JBLOCKROW> rowPointers;

    ~BlockArray() {
        if (mapping)
            ::munmap(mapping, mappedBytes);
    }
};

struct State {
    // The memory manager as it was before install. Its hooks still serve every other allocation
    // and are chained from realize, freePool and selfDestruct.
    jpeg_memory_mgr original{};
    std::vector<std::unique_ptr<BlockArray>> arrays;
};

State& stateOf(j_common_ptr info) {
    return *static_cast<State*>(info->client_data);
}

[[noreturn]] void outOfMemory(j_common_ptr info) {
    info->err->msg_code = JERR_OUT_OF_MEMORY;
    info->err->error_exit(info);
    // Only reached if error_exit returns, which would break the [[noreturn]] promise.
    std::abort(); // error_exit does not return
}

// The handle is a BlockArray pointer cast to libjpeg's opaque type, so only accessBlockArray can
// read it. Pools other than the image pool are refused with an out-of-memory error. Nothing is
// mapped until realize.
jvirt_barray_ptr requestBlockArray(j_common_ptr info, int poolId, boolean, JDIMENSION blocksPerRow,
                                   JDIMENSION rows, JDIMENSION) {
    if (poolId != JPOOL_IMAGE)
        outOfMemory(info);
    auto array = std::make_unique<BlockArray>();
    array->blocksPerRow = blocksPerRow;
    array->rows = rows;
    stateOf(info).arrays.push_back(std::move(array));
    return reinterpret_cast<jvirt_barray_ptr>(stateOf(info).arrays.back().get());
}

void realize(j_common_ptr info) {
    State& state = stateOf(info);
    state.original.realize_virt_arrays(info);
    for (auto& array : state.arrays) {
        if (array->mapping)
            continue;
        const std::size_t rowBytes = std::size_t(array->blocksPerRow) * sizeof(JBLOCK);
        const std::size_t bytes = rowBytes * array->rows;
        // Rounds up to whole huge pages, e.g. 3 MB of blocks maps 4 MB. A zero-byte array rounds
        // to 0, so std::max still maps one page.
        const std::size_t mapped = (bytes + hugePage - 1) / hugePage * hugePage;
        void* memory = ::mmap(nullptr, std::max(mapped, hugePage), PROT_READ | PROT_WRITE,
                              MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED)
            outOfMemory(info);
        array->mapping = memory;
        array->mappedBytes = std::max(mapped, hugePage);
        ::madvise(memory, array->mappedBytes, MADV_HUGEPAGE);
        array->rowPointers.resize(array->rows);
        for (JDIMENSION row = 0; row < array->rows; ++row)
            array->rowPointers[row] =
                reinterpret_cast<JBLOCKROW>(static_cast<char*>(memory) + rowBytes * row);
    }
}

JBLOCKARRAY accessBlockArray(j_common_ptr info, jvirt_barray_ptr handle, JDIMENSION startRow, JDIMENSION rows,
                             boolean) {
    auto* array = reinterpret_cast<BlockArray*>(handle);
    // Compares against rows − startRow so that startRow + rows cannot wrap. With 10 rows, startRow
    // 8 and 2 rows pass, but 3 rows fail.
    if (!array->mapping || startRow > array->rows || rows > array->rows - startRow) {
        info->err->msg_code = JERR_BAD_VIRTUAL_ACCESS;
        info->err->error_exit(info);
    }
    return array->rowPointers.data() + startRow;
}

void freePool(j_common_ptr info, int poolId) {
    State& state = stateOf(info);
    if (poolId == JPOOL_IMAGE)
        state.arrays.clear();
    state.original.free_pool(info, poolId);
}

void selfDestruct(j_common_ptr info) {
    auto* state = static_cast<State*>(info->client_data);
    info->client_data = nullptr;
    // Copied out first because the hook lives in the State that is deleted next.
    const auto destroy = state->original.self_destruct;
    delete state;
    destroy(info);
}

} // namespace

void JpegCoefficientMemory::install(jpeg_decompress_struct& info) {
    auto* state = new State;
    state->original = *info.mem;
    info.client_data = state;
    info.mem->request_virt_barray = requestBlockArray;
    info.mem->realize_virt_arrays = realize;
    info.mem->access_virt_barray = accessBlockArray;
    info.mem->free_pool = freePool;
    info.mem->self_destruct = selfDestruct;
}

void JpegCoefficientMemory::shareWith(jpeg_compress_struct& writer) {
    writer.mem->access_virt_barray = accessBlockArray;
}

} // namespace qm
