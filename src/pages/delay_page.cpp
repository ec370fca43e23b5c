/*
 * Builds the delay page: eight rows, one per output, above a panel of draggable markers. Every row
 * control writes through a SetLinked* call and then redraws all eight rows with Refresh, since the
 * write may also have changed linked outputs. A delay time can come from the edit (EnterDelay),
 * the spin arrows or a dragged marker; all three end in ApplyDelay, which lets the panel hold the
 * value, shows it in the row and sends it. Times are shown and sent in tenths of a millisecond,
 * and spin positions count tenths.
 */
#include "pages/delay_page.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cmath>

#include "app/console_app.h"
#include "app/texts.h"
#include "pages/page_controls.h"
#include "protocol/context.h"
#include "speakers/delay.h"
#include "speakers/output_ops.h"
#include "widgets/delay_panel.h"
#include "widgets/output_tabs.h"
#include "widgets/up_down.h"
#include "widgets/value_text.h"
#include "widgets/wheel_router.h"

namespace dsp::gui {
namespace {

// The ids of one row's widgets, in the order of the Row fields; kRowIds holds one entry per
// output.
struct RowIds {
  int caption, highFrequency, channel, on, crossover, crossoverText, edit, spin;
};
constexpr RowIds kRowIds[CDelayDlg::kOutputs] = {{1123, 1190, 1191, 1293, 1014, 1008, 1038, 1242},
                                                 {1124, 1192, 1193, 1294, 1015, 1009, 1039, 1243},
                                                 {1125, 1194, 1195, 1295, 1016, 1010, 1040, 1244},
                                                 {1126, 1196, 1197, 1296, 1017, 1011, 1041, 1245},
                                                 {1131, 1198, 1199, 1297, 1018, 1012, 1042, 1246},
                                                 {1135, 1200, 1201, 1298, 1019, 1013, 1043, 1247},
                                                 {1132, 1202, 1203, 1299, 1022, 1020, 1044, 1248},
                                                 {1136, 1204, 1205, 1300, 1023, 1021, 1045, 1249}};

// Caption of a crossover step, through HfDelayFrequency to the frequency it stands for.
QString Hz(int step) {
  return HzText(HfDelayFrequency(step));
}

}  // namespace

CDelayDlg::CDelayDlg(ConsoleApp& app, QWidget* parent) : ConsolePage(app, page::kDelay, 0, parent) {
  PaintDialogBackground(this);
  tabs_ = new OutputTabRow([this](int id, int argument) { Navigate(id, argument); }, this);
  tabs_->SetPressed(OutputTabRow::kDelayTab);
  tabs_->SetAction(OutputTabRow::kDelayTab, {});

  auto* grid = new QGridLayout;
  grid->setVerticalSpacing(2);
  for (int k = 0; k < kOutputs; ++k) BuildRow(k, grid);
  grid->setColumnStretch(4, 1);

  panel_ = new CDelayPanel(this);
  // Markers are limited to 1.5–100 ms, the same range EnterDelay clamps typed values to.
  for (int k = 0; k < kOutputs; ++k) panel_->SetLimits(k, kLowestMs, kHighestMs);
  connect(panel_, &CDelayPanel::ValueDragged, this, [this](int k, double ms) {
    // The edit shows tenths; the processor gets what the edit shows.
    ApplyDelay(k, std::round(ms * 10) / 10);
  });

  auto* page = new QVBoxLayout(this);
  page->addWidget(tabs_);
  page->addLayout(grid);
  page->addWidget(panel_, 1);

  // A focused delay edit steps its delay, wherever the pointer is.
  WheelRouter* wheel = WheelRouter::Of(this);
  // Rows are already built at this point, so every edit and spin exists; each wheel handler holds
  // its own spin pointer.
  for (Row& r : rows_) {
    wheel->Add(
        r.edit, [spin = r.spin](int positions) { spin->Step(positions); },
        WheelRouter::When::Focused);
  }
  Relabel();
}

void CDelayDlg::BuildRow(int k, QGridLayout* grid) {
  Row& r = rows_[k];
  const RowIds& id = kRowIds[k];
  r.caption = Tagged(new QLabel(this), id.caption);
  r.highFrequency = Tagged(new QRadioButton(this), id.highFrequency);
  r.channel = Tagged(new QRadioButton(this), id.channel);
  auto* modes = new QButtonGroup(this);
  modes->addButton(r.highFrequency);
  modes->addButton(r.channel);
  // Only a starting state; Refresh checks the mode the context holds.
  r.highFrequency->setChecked(true);
  r.on = Tagged(new QCheckBox(this), id.on);
  r.crossover = Tagged(new QSlider(Qt::Horizontal, this), id.crossover);
  r.crossover->setRange(0, kHfDelaySteps - 1);
  r.crossover->setMinimumWidth(120);
  r.crossoverText = Tagged(new QLabel(Hz(0), this), id.crossoverText);
  // Widths are fixed for the widest expected text so the columns do not shift as values change.
  r.crossoverText->setMinimumWidth(
      QFontMetrics(r.crossoverText->font()).horizontalAdvance("3000Hz "));
  r.edit = Tagged(new QLineEdit(this), id.edit);
  r.edit->setFixedWidth(QFontMetrics(r.edit->font()).horizontalAdvance("100.0ms") + 16);
  r.spin = Tagged(new UpDownControl(this), id.spin);
  r.spin->SetRange(kSpinLow, kSpinHigh);
  r.metres = new QLabel(this);
  r.metres->setMinimumWidth(QFontMetrics(r.metres->font()).horizontalAdvance("34.3m "));

  const int c[] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
  grid->addWidget(r.caption, k, c[0]);
  grid->addWidget(r.highFrequency, k, c[1]);
  grid->addWidget(r.channel, k, c[2]);
  grid->addWidget(r.on, k, c[3]);
  grid->addWidget(r.crossover, k, c[4]);
  grid->addWidget(r.crossoverText, k, c[5]);
  grid->addWidget(r.edit, k, c[6]);
  grid->addWidget(r.spin, k, c[7]);
  grid->addWidget(r.metres, k, c[8]);

  // The lambdas below hold a reference to the context, so it has to outlive the page's
  // connections.
  DspContext& ctx = app_.Context();
  // Linked outputs follow every change of a row, as they do on the output page.
  connect(r.highFrequency, &QRadioButton::clicked, this, [this, k, &ctx] {
    SetLinkedDelayMode(ctx, k, kDelayModeHighFrequency);
    Refresh();
  });
  connect(r.channel, &QRadioButton::clicked, this, [this, k, &ctx] {
    SetLinkedDelayMode(ctx, k, kDelayModeChannel);
    Refresh();
  });
  connect(r.on, &QCheckBox::clicked, this, [this, k, &ctx](bool on) {
    SetLinkedDelayOn(ctx, k, on);
    Refresh();
  });
  // valueChanged also fires on setValue from code; Refresh blocks this slider's signals so a
  // redraw does not write the step back.
  connect(r.crossover, &QSlider::valueChanged, this, [this, k, &ctx](int step) {
    SetLinkedHfDelayStep(ctx, k, step);
    Refresh();
  });
  connect(r.edit, &QLineEdit::returnPressed, this, [this, k] { EnterDelay(k); });
  // A spin position counts tenths: 125 becomes 12.5 ms.
  connect(r.spin, &UpDownControl::Stepped, this,
          [this, k](int position) { ApplyDelay(k, position / 10.0); });
}

void CDelayDlg::EnableRow(int k) {
  Row& r = rows_[k];
  // The mode buttons follow the switch, and the crossover slider and its text work only when the
  // switch is on and the high-frequency mode is chosen.
  const bool on = r.on->isChecked();
  r.highFrequency->setEnabled(on);
  r.channel->setEnabled(on);
  const bool crossover = on && r.highFrequency->isChecked();
  r.crossover->setEnabled(crossover);
  r.crossoverText->setEnabled(crossover);
}

void CDelayDlg::ShowDelay(int k, double ms) {
  Row& r = rows_[k];
  r.edit->setText(MsText(ms, 1));
  r.metres->setText(DelayMetresText(ms));
  // The small nudge keeps truncation from losing a tenth: 12.3 × 10 can come out as 122.999…,
  // which would truncate to 122.
  r.spin->SetPosition(static_cast<int>(ms * 10 + 1e-6));
}

void CDelayDlg::ApplyDelay(int k, double ms) {
  if (k < 0 || k >= kOutputs) return;
  // The row and the write both use the value the panel keeps, not the one asked for.
  const double held = panel_->SetValue(k, ms);
  ShowDelay(k, held);
  // All rows are redrawn only when the write returns true; otherwise only this row, updated above,
  // changes.
  if (SetLinkedDelayMs(app_.Context(), k, static_cast<float>(held))) Refresh();
}

void CDelayDlg::EnterDelay(int k) {
  if (k < 0 || k >= kOutputs) return;
  // Typed text may be milliseconds or metres; the result is clamped, so 0.5 becomes 1.5 and 250
  // becomes 100.
  const double ms =
      std::clamp(DelayMsOfText(rows_[k].edit->text().toStdString()), kLowestMs, kHighestMs);
  // As with a dragged marker, the processor gets the tenths the edit shows (a distance rarely
  // falls on a tenth of a millisecond).
  ApplyDelay(k, std::round(ms * 10) / 10);
  // Focus goes back to the edit so the wheel, routed only to a focused edit, keeps stepping this
  // row.
  rows_[k].edit->setFocus();
}

void CDelayDlg::Refresh() {
  const DspContext& ctx = app_.Context();
  for (int k = 0; k < kOutputs; ++k) {
    Row& r = rows_[k];
    const double ms = OutputDelayMs(ctx, k);
    panel_->ShowValue(k, ms);
    ShowDelay(k, ms);
    r.on->setChecked(OutputDelayOn(ctx, k));
    (DelayMode(ctx, k) == kDelayModeHighFrequency ? r.highFrequency : r.channel)->setChecked(true);
    const int step = HfDelayStep(ctx, k);
    {
      const QSignalBlocker quiet(r.crossover);
      r.crossover->setValue(step);
    }
    r.crossoverText->setText(Hz(step));
    // Runs after the switch and mode buttons are set, so the enabled states match the new values.
    EnableRow(k);
  }
}

void CDelayDlg::Relabel() {
  const int lang = app_.Language();
  tabs_->Relabel(lang);
  panel_->SetLanguage(lang);
  for (int k = 0; k < kOutputs; ++k) {
    Row& r = rows_[k];
    // Captions count from 1: row 0 reads "CH 1".
    r.caption->setText(Pick(lang, "通道", "CH ") + QString::number(k + 1));
    r.highFrequency->setText(Pick(lang, "高频延时", "High Freq "));
    r.channel->setText(Pick(lang, "通道延时", "Channel"));
    r.on->setText(Pick(lang, "开关", "ON"));
  }
  ConsolePage::Relabel();
  Refresh();
}

namespace {
// Registers a factory for this page; the int argument is not used.
const PageRegistration kDelayPage({page::kDelay, "CDelayDlg", "延时", "Delay", {{"delay_page", 0}}},
                                  [](ConsoleApp& app, int, QWidget* parent) {
                                    return new CDelayDlg(app, parent);
                                  });
}  // namespace

}  // namespace dsp::gui
