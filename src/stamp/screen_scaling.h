#pragma once

#include <QFont>

namespace qm {

/// Sizes relative to the screen (ScreenMetrics::current()), with 320 × 568 points as the reference screen.
class ScreenScaling {
public:
    /// `font` at W × size / 320 points (W = screen width), times 0.7 on a tablet. Most screens' labels.
    static QFont scaledFont(const QFont& font, double size);
    /// The same with the tablet factor 0.8: the sample labels of the name editors.
    static QFont scaledEditorFont(const QFont& font, double size);
    /// The same with the tablet factor 0.75: the feedback screen.
    static QFont scaledFeedbackFont(const QFont& font, double size);

    /// True when the top safe-area inset is greater than 20 points.
    static bool hasNotch();
    /// A layout length given for the reference screen: × W / 320 on a device with a notch, × H / 568 on
    /// the others (H capped at ScreenMetrics::maximumHeight, as W is at its maximum).
    static double scaledLength(double referenceLength);
    /// Navigation bar height: 88 points with a notch, 64 without.
    static double navigationBarHeight();

private:
    static QFont scaled(const QFont& font, double size, double tabletFactor);
};

} // namespace qm
