#pragma once

#include <QImage>

namespace qm {

/// The sample photo the stamp previews show (resources/samples/preview.jpg, turned upright), read once; a
/// null image when it cannot be read.
QImage samplePicture();

} // namespace qm
