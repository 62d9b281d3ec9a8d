#pragma once

namespace qm {

/// The app window's logical size in points and the device traits the scaling rules depend on.
struct ScreenMetrics {
    /// The widest window the screen-size rules follow, in points (a large phone). A wider window keeps
    /// this width for every size derived from the width (fonts, insets, the stamp's layout) and for the
    /// centred column its lists and editors are laid out in; pictures use the whole window.
    static constexpr double maximumWidth = 430;
    /// The same for sizes derived from the window's height (row heights on devices without a notch).
    static constexpr double maximumHeight = 932;

    double width = 390;    ///< window width in points
    double height = 844;   ///< window height in points
    double topInset = 0;   ///< top safe-area inset in points; above 20 means the device has a notch
    bool isTablet = false; ///< tablet idiom: fonts get the tablet factors

    /// The height that sizes derived from the height follow: the window's, up to maximumHeight; a tablet's
    /// own height, which its rules are written for.
    double scalingHeight() const { return isTablet || height < maximumHeight ? height : maximumHeight; }

    /// The metrics of a window of `width` × `height` points: the width capped at maximumWidth, the height
    /// as it is (columns run the window's full height); inset and idiom as in `base`.
    static ScreenMetrics forWindow(double width, double height, const ScreenMetrics& base);
    /// The metrics the program currently runs with (the default window until set).
    static ScreenMetrics current();
    static void setCurrent(const ScreenMetrics& metrics);
};

} // namespace qm
