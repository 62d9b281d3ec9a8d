#pragma once

#include <QScrollArea>

namespace qm {

class TableRow;
class TableSection;

/// The home screen's more panel (`viewMore`): "Get In Touch" (send an error) and "Find Us" (other apps,
/// the privacy policy and the version, which shows the application's version instead of an arrow).
class HomeMorePanel : public QScrollArea {
    Q_OBJECT
public:
    explicit HomeMorePanel(const QString& version, QWidget* parent = nullptr);

    void applyMetrics();
    TableRow* row(int section, int row) const;
    TableSection* section(int section) const { return section == 0 ? getInTouch_ : findUs_; }

signals:
    void rowSelected(int section, int row);

private:
    TableSection* getInTouch_;
    TableSection* findUs_;
};

} // namespace qm
