/*
 * Reads the bundled sample photo once, turned upright, in a function-local static. Its initializer
 * runs only on the first call.
 */
#include "ui/sample_picture.h"

#include "platform/app_paths.h"

#include <QImageReader>

namespace qm {

QImage samplePicture() {
    static const QImage sample = [] {
        QImageReader reader(
            QString::fromStdString((AppPaths::resourcesDir() / "samples" / "preview.jpg").string()));
        reader.setAutoTransform(true);
        return reader.read();
    }();
    return sample;
}

} // namespace qm
