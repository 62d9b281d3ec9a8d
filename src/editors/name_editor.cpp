/*
 * Builds the screen shared by the name editors. It has a bar with back and Save, a top section
 * holding the line switch and the prefix row, a stretching body that subclasses fill, and a
 * preview row at the bottom. The switch writes the store at once, and the prefix row opens a
 * PrefixPanel whose `prefixChanged` refreshes the row's value. Back closes an open panel before it
 * saves. Each resize recomputes bar height, row heights and fonts from ScreenScaling.
 */
#include "editors/name_editor.h"

#include "core/settings_store.h"
#include "editors/prefix_panel.h"
#include "pipeline/run_guards.h"
#include "platform/screen_metrics.h"
#include "stamp/screen_scaling.h"
#include "ui/navigation_bar.h"
#include "ui/presenter.h"
#include "ui/switch_row.h"
#include "ui/table_row.h"
#include "ui/table_section.h"
#include "ui/theme.h"

#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace qm {

NameEditor::NameEditor(const Spec& spec, AppServices services, Presenter& presenter, QWidget* parent)
    : Screen(presenter, parent), services_(std::move(services)), hiddenKey_(spec.hiddenKey),
      prefixes_(*services_.store, spec.prefixKeys), navigationBar_(new NavigationBar(spec.title, true, this)),
      saveButton_(NavigationBar::makeTextButton(tr("Save"), navigationBar_)), content_(new QWidget(this)),
      top_(new TableSection(QStringLiteral(" "), content_)), switch_(new SwitchRow(spec.switchTitle)),
      prefixRow_(new TableRow(tr("Prefix"))), body_(new QVBoxLayout),
      previewButton_(new TableRow(tr("Preview Stamp"), QStringLiteral("ic_preview"))), panel_(nullptr) {
    saveButton_->setObjectName("btnSave");
    navigationBar_->addAction(saveButton_);
    connect(navigationBar_, &NavigationBar::backClicked, this, &NameEditor::goBack);
    connect(saveButton_, &QToolButton::clicked, this, [this] { save(); });

    switch_->setObjectName(spec.switchName);
    // The store keeps a "hidden" flag while the switch shows "visible", so both reading and
    // writing invert: on means not hidden.
    switch_->setChecked(!services_.store->getBool(hiddenKey_));
    connect(switch_, &SwitchRow::toggled, this,
            [this](bool on) { (void)services_.store->setBool(hiddenKey_, !on); });
    top_->addRow(switch_);
    prefixRow_->setObjectName("btnTxtTag");
    top_->addRow(prefixRow_);

    previewButton_->setObjectName("btnPreview");
    previewButton_->setRoundedEdges(true, true);
    previewButton_->setSeparatorVisible(false);
    connect(previewButton_, &TableRow::clicked, this, [this] { preview(); });

    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, Theme::space(2));
    column->setSpacing(0);
    column->addWidget(top_);
    body_->setContentsMargins(0, 0, 0, 0);
    body_->setSpacing(0);
    // Stretch 1 gives the body all spare height, which keeps the preview button at the bottom.
    column->addLayout(body_, 1);
    auto* bottom = new QVBoxLayout;
    bottom->setContentsMargins(Theme::margin, Theme::space(2), Theme::margin, 0);
    bottom->addWidget(previewButton_);
    column->addLayout(bottom);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(navigationBar_);
    layout->addWidget(content_, 1);

    panel_ = new PrefixPanel(prefixes_, presenter, *services_.queue, this, content_);
    connect(prefixRow_, &TableRow::clicked, panel_, &PrefixPanel::openList);
    connect(panel_, &PrefixPanel::prefixChanged, this, &NameEditor::showPrefix);
    // Fills the row's value from the current selection now, rather than waiting for a change
    // signal.
    showPrefix();
}

void NameEditor::goBack() {
    // While any panel is open, back only closes it and nothing is saved.
    if (panel_->state() != PrefixPanel::State::None) {
        panel_->closePanels();
        return;
    }
    save();
}

void NameEditor::showPrefix() {
    prefixRow_->setValueText(prefixes_.selected());
}

bool NameEditor::bothLinesHidden() const {
    // Both stored flags true means both stamp lines are switched off.
    return services_.store->getBool("getQuillmark") && services_.store->getBool("getShotBy");
}

bool NameEditor::refuseBothLinesHidden() {
    if (!bothLinesHidden())
        return false;
    const std::string_view message = RunGuards::message(RunRefusal::BothLinesOff);
    // A string_view need not end in a null, so it is converted with its explicit length.
    presenter().showMessage({QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size()))});
    return true;
}

QString NameEditor::trimBlanks(const QString& text) {
    // Line breaks count as content. For example, "  Ann\n " gives "Ann\n": the trailing space
    // goes, then the "\n" stops the scan.
    const auto blank = [](QChar c) {
        return c.isSpace() && c != QLatin1Char('\n') && c != QLatin1Char('\r');
    };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && blank(text[begin]))
        ++begin;
    // The `end > begin` bound means all-blank text such as "   " meets at begin = end = 3 and
    // returns empty.
    while (end > begin && blank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

QFont NameEditor::bodyFont() {
    return Theme::sized(Theme::font(Theme::Text::Body), ScreenScaling::scaledFont({}, 14).pointSizeF());
}

void NameEditor::resizeEvent(QResizeEvent* event) {
    Screen::resizeEvent(event);
    navigationBar_->setFixedHeight(static_cast<int>(ScreenScaling::navigationBarHeight()));
    const QFont title = bodyFont();
    const QFont value =
        Theme::sized(Theme::font(Theme::Text::Callout), ScreenScaling::scaledFont({}, 13).pointSizeF());
    top_->setHeaderHeight(ScreenScaling::scaledLength(15));
    top_->setRowHeight(ScreenScaling::scaledLength(50));
    for (TableRow* row : top_->rows())
        row->setFonts(title, value);
    previewButton_->setFonts(title, value);
    // Rounded rather than truncated, so a scaled 60.5 becomes 61.
    previewButton_->setFixedHeight(static_cast<int>(std::lround(ScreenScaling::scaledLength(55))));
}

} // namespace qm
