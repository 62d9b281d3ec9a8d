/*
 * Builds two rows, each with a caption, a horizontal slider and a value label; the sliders work in
 * whole hundredths of a percent. A value v maps to slider position round(v × scale × 100) and back
 * by division, which lets the size panel (scale 1) and the transparency panel (scale 100) share
 * one implementation. A slider move updates the row's label and accessible description and emits
 * valueChanged. setValue makes the same updates with the slider's signals blocked, so loading
 * stored values emits nothing.
 */
#include "editors/position_slider_panel.h"

#include "stamp/screen_scaling.h"
#include "ui/theme.h"

#include <QGridLayout>
#include <QLabel>
#include <QSlider>

#include <cmath>

namespace qm {

PositionSliderPanel::PositionSliderPanel(const char* objectName, RowNames stamp, RowNames date,
                                         double minimum, double maximum, double scale, QWidget* parent)
    : QWidget(parent), scale_(scale) {
    setObjectName(objectName);
    setAttribute(Qt::WA_StyledBackground);
    stamp_ = makeRow(stamp, Row::Stamp);
    date_ = makeRow(date, Row::Date);
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(Theme::margin, Theme::space(1), Theme::margin, Theme::space(1));
    layout->setHorizontalSpacing(Theme::space(2));
    layout->setVerticalSpacing(0);
    int line = 0;
    for (const Controls* row : {&stamp_, &date_}) {
        // For transparency, minimum 0 and maximum 1 at scale 100 give the range 0..10000. For
        // sizes, 1 and 100 at scale 1 give 100..10000.
        row->slider->setRange(static_cast<int>(std::lround(minimum * scale * kSteps)),
                              static_cast<int>(std::lround(maximum * scale * kSteps)));
        // One step is one percent and one page is ten percent.
        row->slider->setSingleStep(static_cast<int>(kSteps));
        row->slider->setPageStep(static_cast<int>(10 * kSteps));
        layout->addWidget(row->caption, line, 0);
        layout->addWidget(row->slider, line, 1);
        layout->addWidget(row->value, line, 2);
        ++line;
    }
    layout->setColumnStretch(1, 1);
}

PositionSliderPanel::Controls PositionSliderPanel::makeRow(const RowNames& names, Row row) {
    Controls controls{new QLabel(names.captionText, this), new QSlider(Qt::Horizontal, this),
                      new QLabel(this)};
    controls.caption->setObjectName(names.caption);
    controls.slider->setObjectName(names.slider);
    controls.slider->setAccessibleName(names.captionText);
    controls.slider->setFocusPolicy(Qt::StrongFocus);
    controls.value->setObjectName(names.value);
    controls.value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    controls.caption->setBuddy(controls.slider);
    // Each lambda captures its row by value. Slider position 4560 at scale 1 reads as 45.6 and is
    // labelled "45 %".
    connect(controls.slider, &QSlider::valueChanged, this, [this, row](int position) {
        const double value = position / (scale_ * kSteps);
        valueLabel(row)->setText(label(value));
        this->slider(row)->setAccessibleDescription(label(value));
        emit valueChanged(row, value);
    });
    return controls;
}

double PositionSliderPanel::value(Row row) const {
    return controls(row).slider->value() / (scale_ * kSteps);
}

void PositionSliderPanel::setValue(Row row, double value) {
    const Controls& c = controls(row);
    // With signals blocked, valueChanged does not fire for values set by the editor itself, so the
    // label and description are updated here by hand.
    const QSignalBlocker block(c.slider);
    c.slider->setValue(static_cast<int>(std::lround(value * scale_ * kSteps)));
    // The label reads back the rounded slider position rather than the value passed in, so it
    // shows what the slider actually holds.
    c.value->setText(label(this->value(row)));
    c.slider->setAccessibleDescription(c.value->text());
}

std::int64_t PositionSliderPanel::wholePercent(double value) const {
    // The integer part (45.6 is 45); the slider's hundredths come back as 44.999… without the nudge.
    return static_cast<std::int64_t>(std::trunc(value * scale_ + 1e-9));
}

std::int64_t PositionSliderPanel::percent(Row row) const {
    return wholePercent(value(row));
}

QString PositionSliderPanel::label(double value) const {
    return QString::number(wholePercent(value)) + QStringLiteral(" %");
}

void PositionSliderPanel::setDateRowVisible(bool visible) {
    date_.caption->setVisible(visible);
    date_.slider->setVisible(visible);
    date_.value->setVisible(visible);
}

void PositionSliderPanel::applyMetrics() {
    const QFont base = Theme::font(Theme::Text::Body);
    for (const Controls* row : {&stamp_, &date_}) {
        row->caption->setFont(Theme::sized(base, ScreenScaling::scaledFont({}, 15).pointSizeF()));
        row->value->setFont(Theme::sized(base, ScreenScaling::scaledFont({}, 13).pointSizeF()));
        // Wide enough for "100 %", the label at both panels' maximum, plus two pixels.
        row->value->setMinimumWidth(row->value->fontMetrics().horizontalAdvance(QStringLiteral("100 %")) + 2);
    }
}

QSlider* PositionSliderPanel::slider(Row row) const {
    return controls(row).slider;
}

QLabel* PositionSliderPanel::valueLabel(Row row) const {
    return controls(row).value;
}

QLabel* PositionSliderPanel::caption(Row row) const {
    return controls(row).caption;
}

} // namespace qm
