#pragma once

#include <QImage>
#include <QSize>

namespace qm {

/// A premultiplied ARGB image of `size`, uninitialised. From a megabyte on, its memory is asked for in
/// transparent huge pages where the system offers them on request: a stamp as wide as a 24 MP photo is then
/// a handful of page faults instead of over a thousand, which on a virtual machine is most of the cost of
/// drawing it. The buffer is rounded up to whole huge pages, so the last can hold up to one huge page more
/// than the image needs. A null image when the memory cannot be had.
QImage largeRaster(QSize size);

} // namespace qm
