#pragma once

#include <QImage>
#include <QSize>
#include <QString>

namespace qm {

/// The app's PhotoLoader (see ui/photo_loader.h): HEIC and AVIF through the stamper's own HEIF reader,
/// which Qt's image plugins lack, everything else through Qt's readers.
QImage loadPhoto(const QString& file, QSize bound, Qt::AspectRatioMode mode);

} // namespace qm
