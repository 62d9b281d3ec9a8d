/*
 * Tries the HEIF reader first and falls back to Qt's readers whenever it gives back nothing for
 * the file.
 */
#include "screens/photo_loading.h"

#include "media/heif_reader.h"
#include "ui/photo_loader.h"

namespace qm {

QImage loadPhoto(const QString& file, QSize bound, Qt::AspectRatioMode mode) {
    if (auto heif = decodeHeifForDisplay(file.toStdString(), bound, mode))
        return *heif;
    return loadPhotoWithQt(file, bound, mode);
}

} // namespace qm
