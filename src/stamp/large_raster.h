#pragma once

#include <QImage>
#include <QSize>

namespace qm {

/// A premultiplied ARGB image of `size`, uninitialised. When it spans megabytes its memory is asked for in
/// transparent huge pages where the system offers them on request: a stamp as wide as a 24 MP photo is then
/// a handful of page faults instead of over a thousand, which on a virtual machine is most of the cost of
/// drawing it. Only whole huge pages inside the buffer are marked, so the process holds no more memory than
/// the image needs. A null image when the memory cannot be had.
QImage largeRaster(QSize size);

} // namespace qm
