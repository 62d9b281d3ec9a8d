#pragma once

#include <QPointF>
#include <QSizeF>

#include <array>
#include <string>
#include <string_view>

namespace qm {

class SettingsStore;

/// The four stored offsets of an element, in points of the container.
struct PositionOffsets {
    double xe = 0; ///< horizontal edge offset, used by the names ending in Left or Right
    double ye = 0; ///< vertical edge offset, used by the names starting with Top or Bottom
    double xc = 0; ///< horizontal centre offset, used by the names whose horizontal part is Center
    double yc = 0; ///< vertical centre offset, used by "Center Left", "Center" and "Center Right"
};

/// The constants of the two constraints that attach a view to its container, in points.
struct PinConstants {
    double leading = 0; ///< container's left edge to the view's left edge
    double bottom = 0;  ///< view's bottom edge up to the container's bottom edge

    friend bool operator==(const PinConstants&, const PinConstants&) = default;
};

/// The nine named positions of the stamp and the date stamp and the two ways of placing an element by them.
/// Names are compared exactly; any other name places the element like "Bottom Left".
class StampPosition {
public:
    /// "Top Left", "Top Center", "Top Right", "Center Left", "Center", "Center Right", "Bottom Left",
    /// "Bottom Center", "Bottom Right": the index is what "getPositionInt" and "getDSlocationInt" hold.
    static const std::array<std::string_view, 9>& names();
    /// The index of `name` in names(), or -1.
    static int indexOf(std::string_view name);

    /// The frame origin of a view of size `view` inside a container of size `container` (points, y down).
    static QPointF placeOverlay(const QSizeF& container, const QSizeF& view, std::string_view name,
                                const PositionOffsets& offsets);
    /// The leading and bottom constraint constants of the stamp container (the caller also shows the
    /// container, which may have been hidden). They match placeOverlay in the
    /// top and centre rows; in the bottom row the element stays a further screenWidth × 5 / 320 points
    /// above the container's bottom edge.
    static PinConstants pinStamp(const QSizeF& container, const QSizeF& view, std::string_view name,
                                 const PositionOffsets& offsets, double screenWidth);
    /// The same for the date label; also prints the name on the console.
    static PinConstants pinDate(const QSizeF& container, const QSizeF& view, std::string_view name,
                                const PositionOffsets& offsets, double screenWidth);

    /// The stamp's stored name ("position", "Bottom Left" when absent) and offsets ("setYvalue" is the
    /// horizontal and "setXvalue" the vertical edge offset, "setXvalueCenter", "setYvalueCenter").
    static std::string stampPositionName(const SettingsStore& store);
    static PositionOffsets stampOffsets(const SettingsStore& store);
    /// The date stamp's stored name ("getDatePosition", "Bottom Right" when absent) and offsets
    /// ("setdateXvalue", "setDateYvalue", "setDateXvalueCenter", "setDateYvalueCenter").
    static std::string datePositionName(const SettingsStore& store);
    static PositionOffsets dateOffsets(const SettingsStore& store);
};

} // namespace qm
