#pragma once

#include <QWidget>

#include <cstdint>

class QLabel;
class QSlider;

namespace qm {

/// A panel of the position editor with two slider rows, the stamp's and the date stamp's: the size panel
/// (`sliderView`, values in percent of the usable width) and the transparency panel (`viewTrans`, values
/// are opacities from 0 to 1). Each row has a caption, the slider and a value label reading the integer
/// part of the value in percent followed by " %".
class PositionSliderPanel : public QWidget {
    Q_OBJECT
public:
    /// The outlet names of one row: slider, caption, value label.
    struct RowNames {
        const char* slider;
        const char* caption;
        const char* value;
        QString captionText;
    };
    /// `scale` is the factor from a value to its percentage (1 for sizes, 100 for opacities); values lie in
    /// [minimum, maximum] in steps of a hundredth of a percent, the arrow keys move by one percent.
    PositionSliderPanel(const char* objectName, RowNames stamp, RowNames date, double minimum, double maximum,
                        double scale, QWidget* parent = nullptr);

    enum class Row { Stamp, Date };
    double value(Row row) const;
    void setValue(Row row, double value);
    /// The integer part of the row's value as a percentage (value × scale): what the editor stores.
    std::int64_t percent(Row row) const;
    /// The value label's text for a value: the integer part of value × scale, then " %".
    QString label(double value) const;
    /// Hides the date stamp's row (caption, slider and value label).
    void setDateRowVisible(bool visible);
    /// Fonts for the screen's width: captions 15, values 13 (scaled).
    void applyMetrics();

    QSlider* slider(Row row) const;
    QLabel* valueLabel(Row row) const;
    QLabel* caption(Row row) const;

signals:
    /// A slider moved (by the pointer, the keyboard or assistive technology).
    void valueChanged(PositionSliderPanel::Row row, double value);

private:
    struct Controls {
        QLabel* caption;
        QSlider* slider;
        QLabel* value;
    };
    Controls makeRow(const RowNames& names, Row row);
    const Controls& controls(Row row) const { return row == Row::Stamp ? stamp_ : date_; }

    std::int64_t wholePercent(double value) const;

    double scale_;
    // Slider positions are whole numbers: hundredths of a percent.
    static constexpr double kSteps = 100;
    Controls stamp_;
    Controls date_;
};

} // namespace qm
