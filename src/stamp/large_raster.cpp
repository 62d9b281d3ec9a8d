/*
 * Returns an uninitialised premultiplied ARGB image: images under one megabyte come from QImage
 * itself, larger ones from a buffer aligned to 2 MiB that the image frees through release when its
 * last copy goes.
 */
#include "stamp/large_raster.h"

#include <cstdint>
#include <cstdlib>
#include <sys/mman.h>

namespace qm {

namespace {

constexpr std::size_t hugePage = std::size_t(2) << 20;

void release(void* memory) {
    std::free(memory);
}

} // namespace

QImage largeRaster(QSize size) {
    if (size.isEmpty())
        return {};
    const qsizetype bytesPerLine = qsizetype(size.width()) * 4;
    const std::size_t bytes = std::size_t(bytesPerLine) * std::size_t(size.height());
    if (bytes < hugePage / 2)
        return QImage(size, QImage::Format_ARGB32_Premultiplied);
    // aligned_alloc needs a size that is a multiple of the alignment. Example: 6000 × 4000 × 4 =
    // 24,000,000 bytes rounds up to 12 pages, 25,165,824 bytes.
    const std::size_t whole = (bytes + hugePage - 1) / hugePage * hugePage;
    void* memory = std::aligned_alloc(hugePage, whole);
    if (!memory)
        return {};
#ifdef MADV_HUGEPAGE
    ::madvise(memory, whole, MADV_HUGEPAGE);
#endif
    return QImage(static_cast<uchar*>(memory), size.width(), size.height(), bytesPerLine,
                  QImage::Format_ARGB32_Premultiplied, release, memory);
}

} // namespace qm
