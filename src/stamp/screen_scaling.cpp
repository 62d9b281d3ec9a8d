/*
 * Scales fonts and layout lengths in proportion to the current screen against a 320 × 568
 * reference, reading ScreenMetrics afresh on each call.
 */
#include "stamp/screen_scaling.h"

#include "platform/screen_metrics.h"

namespace qm {

QFont ScreenScaling::scaled(const QFont& font, double size, double tabletFactor) {
    const ScreenMetrics screen = ScreenMetrics::current();
    // Example: a 375-point-wide screen and size 16 give 375 × 16 / 320 = 18.75 points; on a tablet
    // with factor 0.7 that becomes 13.125.
    double points = screen.width * size / 320;
    if (screen.isTablet)
        points *= tabletFactor;
    QFont out = font;
    // A non-positive result, such as from a zero width, leaves the font's own size unchanged.
    if (points > 0)
        out.setPointSizeF(points);
    return out;
}

QFont ScreenScaling::scaledFont(const QFont& font, double size) {
    return scaled(font, size, 0.7);
}

QFont ScreenScaling::scaledEditorFont(const QFont& font, double size) {
    return scaled(font, size, 0.8);
}

QFont ScreenScaling::scaledFeedbackFont(const QFont& font, double size) {
    return scaled(font, size, 0.75);
}

bool ScreenScaling::hasNotch() {
    return ScreenMetrics::current().topInset > 20;
}

double ScreenScaling::scaledLength(double referenceLength) {
    const ScreenMetrics screen = ScreenMetrics::current();
    return hasNotch() ? referenceLength * screen.width / 320 : referenceLength * screen.scalingHeight() / 568;
}

double ScreenScaling::navigationBarHeight() {
    return hasNotch() ? 88 : 64;
}

} // namespace qm
