#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <functional>

namespace qm {

/// Decodes a photo file for showing it: upright (its orientation applied), scaled down to `bound` with
/// `mode` when it is larger (an invalid `bound` keeps its size); a null image when the file cannot be read.
/// Called on worker threads as well as the GUI thread.
using PhotoLoader = std::function<QImage(const QString& file, QSize bound, Qt::AspectRatioMode mode)>;

/// The PhotoLoader of Qt's image readers (the formats its plugins know), for widgets given no other.
QImage loadPhotoWithQt(const QString& file, QSize bound, Qt::AspectRatioMode mode);

} // namespace qm
