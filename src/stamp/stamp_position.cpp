/*
 * Maps the nine position names and four offsets to where an overlay or pinned view sits in its
 * container. placementOf turns a name into a column and a row. The shared leadingOf gives the
 * horizontal coordinate both for placeOverlay (a frame origin, with y measured down from the top)
 * and for pin (constraint constants, with the bottom measured up from the bottom edge). The store
 * readers return names with defaults, and offsets whose integer values come straight from the
 * settings.
 */
#include "stamp/stamp_position.h"

#include "core/settings_store.h"
#include "platform/console.h"

#include <algorithm>

namespace qm {

namespace {

enum class Column { Left, Center, Right };
enum class Row { Top, Center, Bottom };

struct Placement {
    Column column;
    Row row;
};

// Index 6, "Bottom Left", has no case: it and every unknown name (index -1) fall to the default.
Placement placementOf(std::string_view name) {
    switch (StampPosition::indexOf(name)) {
    case 0:
        return {Column::Left, Row::Top};
    case 1:
        return {Column::Center, Row::Top};
    case 2:
        return {Column::Right, Row::Top};
    case 3:
        return {Column::Left, Row::Center};
    case 4:
        return {Column::Center, Row::Center};
    case 5:
        return {Column::Right, Row::Center};
    case 7:
        return {Column::Center, Row::Bottom};
    case 8:
        return {Column::Right, Row::Bottom};
    default:
        return {Column::Left, Row::Bottom};
    }
}

double leadingOf(const Placement& p, const QSizeF& container, const QSizeF& view, const PositionOffsets& o) {
    switch (p.column) {
    case Column::Left:
        return o.xe;
    case Column::Center:
        return (container.width() - view.width()) * 0.5 + o.xc;
    case Column::Right:
        // The right-hand names keep 5 points more from the edge, except in the centre row.
        return container.width() - view.width() - o.xe - (p.row == Row::Center ? 0 : 5);
    }
    // Only reached for a value outside the three enumerators.
    return o.xe;
}

PinConstants pin(const QSizeF& container, const QSizeF& view, std::string_view name, const PositionOffsets& o,
                 double screenWidth) {
    const Placement p = placementOf(name);
    double bottom = 0;
    switch (p.row) {
    case Row::Top:
        // Measured up from the bottom edge: a container 400 high, a view 50 high and ye 10 put the
        // view's bottom 340 above it, so its top is ye below the container's top, as in
        // placeOverlay.
        bottom = container.height() - view.height() - o.ye;
        break;
    case Row::Center:
        // Minus yc matches placeOverlay's centre row, where a positive yc moves the view down and
        // so shrinks the distance to the bottom edge.
        bottom = (container.height() - view.height()) * 0.5 - o.yc;
        break;
    case Row::Bottom:
        // On a 320-point screen this is 5 + ye.
        bottom = screenWidth * 5 / 320 + o.ye;
        break;
    }
    return {leadingOf(p, container, view, o), bottom};
}

double number(const SettingsStore& store, const char* key) {
    return static_cast<double>(store.getInt(key));
}

} // namespace

const std::array<std::string_view, 9>& StampPosition::names() {
    static constexpr std::array<std::string_view, 9> list = {
        "Top Left",     "Top Center",  "Top Right",     "Center Left",  "Center",
        "Center Right", "Bottom Left", "Bottom Center", "Bottom Right",
    };
    return list;
}

int StampPosition::indexOf(std::string_view name) {
    const auto& list = names();
    const auto it = std::find(list.begin(), list.end(), name);
    // The iterator difference is the position in names(), so the index follows the order listed
    // there.
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

QPointF StampPosition::placeOverlay(const QSizeF& container, const QSizeF& view, std::string_view name,
                                    const PositionOffsets& offsets) {
    const Placement p = placementOf(name);
    double y = 0;
    switch (p.row) {
    case Row::Top:
        y = offsets.ye;
        break;
    case Row::Center:
        y = (container.height() - view.height()) * 0.5 + offsets.yc;
        break;
    case Row::Bottom:
        y = container.height() - view.height() - offsets.ye;
        break;
    }
    return {leadingOf(p, container, view, offsets), y};
}

PinConstants StampPosition::pinStamp(const QSizeF& container, const QSizeF& view, std::string_view name,
                                     const PositionOffsets& offsets, double screenWidth) {
    return pin(container, view, name, offsets, screenWidth);
}

PinConstants StampPosition::pinDate(const QSizeF& container, const QSizeF& view, std::string_view name,
                                    const PositionOffsets& offsets, double screenWidth) {
    Console::print(std::string(name));
    return pin(container, view, name, offsets, screenWidth);
}

std::string StampPosition::stampPositionName(const SettingsStore& store) {
    return store.getString("position").value_or("Bottom Left");
}

PositionOffsets StampPosition::stampOffsets(const SettingsStore& store) {
    return {number(store, "setYvalue"), number(store, "setXvalue"), number(store, "setXvalueCenter"),
            number(store, "setYvalueCenter")};
}

std::string StampPosition::datePositionName(const SettingsStore& store) {
    return store.getString("getDatePosition").value_or("Bottom Right");
}

PositionOffsets StampPosition::dateOffsets(const SettingsStore& store) {
    return {number(store, "setdateXvalue"), number(store, "setDateYvalue"),
            number(store, "setDateXvalueCenter"), number(store, "setDateYvalueCenter")};
}

} // namespace qm
