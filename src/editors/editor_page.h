#pragma once

class QBoxLayout;
class QPushButton;
class QWidget;

namespace qm {

class Presenter;
class SettingsStore;

/// The "Preview Stamp" button at the bottom of an editor, in the accent style, named `objectName`.
QPushButton* makePreviewButton(const char* objectName, QWidget* parent);
/// Lays `screen` out as an editor: `bar` at the top, `page` filling the middle and `preview` in a band at
/// the bottom. Returns the band, for fitPreviewBand.
QBoxLayout* layOutEditor(QWidget* screen, QWidget* bar, QWidget* page, QPushButton* preview);
/// Centres the preview button vertically in a band 55 points high on the reference screen (scaled by the
/// screen-size rule; on a tablet × H / 568): sets `footer`'s margins.
void fitPreviewBand(QBoxLayout* footer);
/// Opens the stamp preview ("PreviewVC"); while both stamp lines are switched off it only says so in a
/// message and stays.
void openStampPreview(const SettingsStore& store, Presenter& presenter);

} // namespace qm
