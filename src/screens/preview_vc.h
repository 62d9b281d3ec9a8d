#pragma once

#include "pipeline/app_services.h"
#include "ui/screen.h"

class QLabel;

namespace qm {

class NavigationBar;

class StampPreviewArea;

/// The stamp preview screen: the stamp and the date stamp as the current settings make them, over the
/// sample picture shown across the screen's width, placed exactly as a photo of that shape is stamped. It
/// saves and changes nothing. Each appearance rebuilds the overlays from the settings; with the date stamp
/// off no date overlay shows.
class PreviewVC : public Screen {
    Q_OBJECT
public:
    PreviewVC(AppServices services, Presenter& presenter, QWidget* parent = nullptr);

    void viewWillAppear() override;
    void viewDidAppear() override;
    /// `btnback:` and the edge swipe: dismiss the progress overlay and pop.
    void goBack() override;

    StampPreviewArea* previewArea() const { return backView_; }
    NavigationBar* navigationBar() const { return navigationBar_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void placePicture();

    AppServices services_;
    NavigationBar* navigationBar_;
    QWidget* stage_;
    QLabel* caption_;
    StampPreviewArea* backView_;
};

} // namespace qm
