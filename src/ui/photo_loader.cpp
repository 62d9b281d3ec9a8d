#include "ui/photo_loader.h"

#include <QImageReader>

namespace qm {

QImage loadPhotoWithQt(const QString& file, QSize bound, Qt::AspectRatioMode mode) {
    QImageReader reader(file);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    // Decoded at the reduced size where the format can (JPEG scales in the DCT).
    if (bound.isValid() && full.isValid() && full.scaled(bound, mode).width() < full.width())
        reader.setScaledSize(full.scaled(bound, mode));
    return reader.read();
}

} // namespace qm
