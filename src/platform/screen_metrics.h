#pragma once

namespace qm {

/// The app window's logical size in points and the device traits the scaling rules depend on.
struct ScreenMetrics {
    double width = 390;    ///< window width in points
    double height = 844;   ///< window height in points
    double topInset = 0;   ///< top safe-area inset in points; above 20 means the device has a notch
    bool isTablet = false; ///< tablet idiom: fonts get the tablet factors

    /// The metrics the program currently runs with (the default window until set).
    static ScreenMetrics current();
    static void setCurrent(const ScreenMetrics& metrics);
};

} // namespace qm
