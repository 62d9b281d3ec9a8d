#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qm {

/// The sizes a drag on the position editor is measured against, in points.
struct DragMetrics {
    QSizeF screen;     ///< the screen (window) W_s × H_s
    QSizeF picture;    ///< the picture area W_b × H_b, the space every offset lives in
    double margin = 5; ///< how close to an edge an element may be pulled (`distnc`)
};

/// One element's drag on the position editor (the stamp or the date stamp): where the element goes, which of
/// the nine positions it is in and the offsets that put it back there. No widgets: the editor feeds it pan
/// events and moves its overlay to the frames it returns.
///
/// Frames are in the picture area's points, origin top left, y down. Offsets are the element's distance to
/// the picture edges its position names (an edge offset), or of its centre beyond the picture's centre line
/// (a centre offset), as StampPosition places them.
class PositionDrag {
public:
    enum class Phase { Began, Changed, Ended, Cancelled };

    /// An element in preset `index` (0 to 8) with its stored horizontal and vertical edge offsets; both bands
    /// are empty until the first event.
    PositionDrag(int index, double horizontalOffset, double verticalOffset);

    /// One pan event. While the phase is Began or Changed, `frame` is first pulled back inside (pullBack),
    /// then its centre moves by `translation` (the movement since the previous event). On every phase the
    /// position is named from the resulting frame and, when the name is one of the nine, the index and
    /// offsets follow (offsetsFor). Returns the frame the element now has.
    QRectF handle(Phase phase, const QRectF& frame, QPointF translation, const DragMetrics& metrics);

    const std::string& vertical() const { return vertical_; }
    const std::string& horizontal() const { return horizontal_; }
    /// The position name of the last event ("" before the first).
    const std::string& name() const { return name_; }
    int index() const { return index_; }
    double horizontalOffset() const { return horizontalOffset_; }
    double verticalOffset() const { return verticalOffset_; }

    /// What leaving the editor stores for the element.
    struct Saved {
        int index = 0;
        std::string name;            ///< the name at `index`
        std::int64_t horizontal = 0; ///< written to both the horizontal edge and centre keys
        std::int64_t vertical = 0;   ///< written to both the vertical edge and centre keys
    };
    /// The index, the name at that index, and the offsets after the margin rule (an offset under the margin
    /// becomes the margin unless its band is "Center"), truncated toward zero.
    Saved saved(double margin = 5) const;

    /// `frame` with its origin pulled back inside: x into [m, W_s − w − m] (the screen's width), y into
    /// [m, H_b − h − m] (the picture's height), the lower bound winning when both apply.
    static QRectF pullBack(const QRectF& frame, const DragMetrics& metrics);
    /// "Top", "Center" or "Bottom" for `frame`, or `previous` when no rule decides (a small element whose
    /// middle lies exactly at 0.66 of the picture height, a tall one low down).
    static std::string verticalBand(const QRectF& frame, const DragMetrics& metrics,
                                    std::string_view previous);
    /// "Left", "Center" or "Right" likewise.
    static std::string horizontalBand(const QRectF& frame, const DragMetrics& metrics,
                                      std::string_view previous);
    /// The bands joined by a space, "Center Center" read as "Center".
    static std::string positionName(std::string_view vertical, std::string_view horizontal);

    struct Offsets {
        int index = 0;
        double horizontal = 0;
        double vertical = 0;
    };
    /// The preset index of `name` and the offsets that describe `frame` in a picture of `picture` points,
    /// each raised to 0 when negative. Nothing for a name outside the nine.
    static std::optional<Offsets> offsetsFor(std::string_view name, const QRectF& frame,
                                             const QSizeF& picture);

private:
    std::string vertical_;
    std::string horizontal_;
    std::string name_;
    int index_;
    double horizontalOffset_;
    double verticalOffset_;
};

} // namespace qm
