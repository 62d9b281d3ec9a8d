/*
 * Follows one drag of the stamp over the preview and turns its frame into a named position and
 * offsets. Each handle call pulls the frame inside the margins, moves it and sorts it into a
 * vertical and a horizontal band. It then joins the bands into a position name and, when
 * StampPosition knows that name, keeps its index and the offsets from the matching edges or centre
 * lines. Band ties keep the previous answer, so state carries over from call to call; saved()
 * turns the last state into stored values.
 */
#include "pipeline/position_drag.h"

#include "stamp/stamp_position.h"

#include <algorithm>
#include <cmath>

namespace qm {

namespace {

// One axis of the band rules: the element's start and length, the picture's length, the screen's length
// and the closeness that still counts as centred for large elements.
std::string band(double start, double length, double picture, double screen, double closeness,
                 std::string_view low, std::string_view high, std::string_view previous) {
    // For a 50-point element at x 10 on a 320-point picture, the middle is 35, below 105.6, so the
    // result is low ("Left"). A middle exactly at 0.66 of the picture matches no rule and keeps
    // `previous`.
    if (length < 0.33 * picture) {
        const double middle = start + length / 2;
        if (middle < 0.33 * picture)
            return std::string(low);
        if (middle > 0.66 * picture)
            return std::string(high);
        if (middle < 0.66 * picture)
            return "Center";
        return std::string(previous);
    }
    // Large elements are judged against where a centred one would start on the screen: a width of
    // 200 on a 320 screen centres at 60, so with a closeness of 20 any start from 40 to 80 counts
    // as centred if its middle is below 0.66 of the picture.
    const double centred = (screen - length) / 2;
    if (start < centred - closeness)
        return std::string(low);
    if (start > centred + closeness)
        return std::string(high);
    if (start + length / 2 < 0.66 * picture)
        return "Center";
    return std::string(previous);
}

} // namespace

PositionDrag::PositionDrag(int index, double horizontalOffset, double verticalOffset)
    : index_(index), horizontalOffset_(horizontalOffset), verticalOffset_(verticalOffset) {}

QRectF PositionDrag::pullBack(const QRectF& frame, const DragMetrics& metrics) {
    const double m = metrics.margin;
    QRectF pulled = frame;
    // Only one side is corrected per axis; the horizontal bound uses the screen's width and the
    // vertical bound the picture's height.
    if (pulled.x() < m)
        pulled.moveLeft(m);
    else if (pulled.x() > metrics.screen.width() - pulled.width() - m)
        pulled.moveLeft(metrics.screen.width() - pulled.width() - m);
    if (pulled.y() < m)
        pulled.moveTop(m);
    else if (pulled.y() > metrics.picture.height() - pulled.height() - m)
        pulled.moveTop(metrics.picture.height() - pulled.height() - m);
    return pulled;
}

std::string PositionDrag::verticalBand(const QRectF& frame, const DragMetrics& metrics,
                                       std::string_view previous) {
    // Tall elements count as centred within 40 reference points (of a 568-point screen) of the middle.
    return band(frame.y(), frame.height(), metrics.picture.height(), metrics.picture.height(),
                metrics.screen.height() * 40 / 568, "Top", "Bottom", previous);
}

std::string PositionDrag::horizontalBand(const QRectF& frame, const DragMetrics& metrics,
                                         std::string_view previous) {
    // The closeness scales with the screen: 20 points on a 320-point-wide screen.
    return band(frame.x(), frame.width(), metrics.picture.width(), metrics.screen.width(),
                metrics.screen.width() * 20 / 320, "Left", "Right", previous);
}

std::string PositionDrag::positionName(std::string_view vertical, std::string_view horizontal) {
    // Only both centres collapse to a single word; otherwise the result is, for example, "Top
    // Left" or "Center Right".
    if (vertical == "Center" && horizontal == "Center")
        return "Center";
    return std::string(vertical) + " " + std::string(horizontal);
}

std::optional<PositionDrag::Offsets> PositionDrag::offsetsFor(std::string_view name, const QRectF& frame,
                                                              const QSizeF& picture) {
    const int index = StampPosition::indexOf(name);
    if (index < 0)
        return std::nullopt;
    const double x = frame.x(), y = frame.y(), w = frame.width(), h = frame.height();
    const double left = x;
    const double centreX = x + w / 2 - picture.width() / 2;
    const double right = picture.width() - (x + w);
    const double top = y;
    const double centreY = y + h / 2 - picture.height() / 2;
    const double bottom = picture.height() - (y + h);
    // index % 3 picks the column's offset and index / 3 the row's. For x 10 and width 100 on a 320
    // picture, centreX is -100, which is stored as 0.
    const double horizontal[3] = {left, centreX, right};
    const double vertical[3] = {top, centreY, bottom};
    // Left of, or above, the centre line a centre offset is 0: the element is then placed centred.
    return Offsets{index, std::max(0.0, horizontal[index % 3]), std::max(0.0, vertical[index / 3])};
}

QRectF PositionDrag::handle(Phase phase, const QRectF& frame, QPointF translation,
                            const DragMetrics& metrics) {
    QRectF moved = frame;
    if (phase == Phase::Began || phase == Phase::Changed) {
        // The margin pull-back is applied before the translation, so the returned frame can sit
        // outside the margins by this step; other phases use `frame` unmoved.
        moved = pullBack(frame, metrics);
        moved.translate(translation);
    }
    vertical_ = verticalBand(moved, metrics, vertical_);
    horizontal_ = horizontalBand(moved, metrics, horizontal_);
    name_ = positionName(vertical_, horizontal_);
    // A name StampPosition does not know leaves the index and the offsets as they were.
    if (const auto offsets = offsetsFor(name_, moved, metrics.picture)) {
        index_ = offsets->index;
        horizontalOffset_ = offsets->horizontal;
        verticalOffset_ = offsets->vertical;
    }
    return moved;
}

PositionDrag::Saved PositionDrag::saved(double margin) const {
    double horizontal = horizontalOffset_;
    double vertical = verticalOffset_;
    // On an axis that is not centred, the offset is raised to at least the margin; a centred axis
    // may stay at 0.
    if (horizontal < margin && horizontal_ != "Center")
        horizontal = margin;
    if (vertical < margin && vertical_ != "Center")
        vertical = margin;
    const auto& names = StampPosition::names();
    const int index = std::clamp(index_, 0, static_cast<int>(names.size()) - 1);
    // std::trunc drops fractions toward zero, so 12.9 is stored as 12.
    return {index, std::string(names[static_cast<std::size_t>(index)]),
            static_cast<std::int64_t>(std::trunc(horizontal)),
            static_cast<std::int64_t>(std::trunc(vertical))};
}

} // namespace qm
