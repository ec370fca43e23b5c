/*
 * Builds the record page and keeps it in step with the model. Each level slider, the compressor
 * switch and the compressor controls write to the processor as soon as they move. Refresh works
 * the other way: it reads the model and puts every value back on the controls. Relabel changes the
 * language of the tabs, the compressor and the equalizer, then calls Refresh, which sets the title
 * text again in the new language. The constructor shows the equalizer before the first Refresh.
 */
#include "pages/record_page.h"

#include <QApplication>
#include <QCheckBox>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>

#include "app/console_app.h"
#include "app/texts.h"
#include "dynamics/compressor.h"
#include "eq/eq_banks.h"
#include "protocol/context.h"
#include "protocol/param_keys.h"
#include "protocol/write_path.h"
#include "widgets/eq_section.h"
#include "widgets/output_tabs.h"
#include "widgets/slider_row.h"
#include "widgets/table_range.h"
#include "widgets/value_text.h"

namespace dsp::gui {
namespace {

// Control id of the title label, used by Tagged.
constexpr int kTitleId = 1258;
// Mixes 0..3 and the record level (4): slider, value and caption ids.
constexpr int kLevelSliderIds[5] = {1041, 1042, 1043, 1044, 1045};
constexpr int kLevelValueIds[5] = {1127, 1128, 1129, 1130, 1131};
constexpr int kLevelCaptionIds[5] = {1123, 1124, 1125, 1126, 1132};
constexpr int kCompSwitchId = 1081;
// Caption, slider and value ids of threshold, ratio, attack and release.
const CompressorControls::Rows kCompRows = {{{1005, 1015, 1225, "阀(阈)", "Threshold"},
                                             {1007, 1016, 1226, "衰减比例", "Decay ratio"},
                                             {1006, 1017, 1227, "启动时间", "Attack time"},
                                             {1002, 1018, 1228, "释放时间", "Release time"}}};

// Indices 0..3 pick the record mixes in the order of key::kRecord.Mix(). Any higher index, in
// practice 4, picks the record level.
ParamKey LevelKey(int i) {
  return i < CDialogRec::kMixes ? key::kRecord.Mix()[static_cast<size_t>(i)] : key::kRecord.level;
}

}  // namespace

CDialogRec::CDialogRec(ConsoleApp& app, QWidget* parent)
    : ConsolePage(app, page::kRecord, 0, parent) {
  PaintDialogBackground(this);
  // Tab clicks go to Navigate with the tab's id and argument.
  tabs_ = new OutputTabRow([this](int id, int arg) { Navigate(id, arg); }, this);
  // The record tab is shown pressed and given an empty action. The compressor tab is hidden on
  // this page.
  tabs_->SetPressed(OutputTabRow::kRecordTab);
  tabs_->SetAction(OutputTabRow::kRecordTab, {});
  tabs_->SetHidden(OutputTabRow::kCompressorTab, true);

  title_ = Tagged(new QLabel(this), kTitleId);
  QFont f = title_->font();
  f.setPixelSize(20);
  f.setBold(true);
  title_->setFont(f);
  title_->setStyleSheet(QStringLiteral("color: rgb(20, 80, 160);"));

  eq_ = new EqualizerSection(app_.Context(), this);
  eq_->SetListColors(QColor(0, 200, 255), QColor(20, 20, 20));

  auto* upper = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  left->addWidget(title_);
  left->addWidget(BuildLevels(), 1);
  upper->addLayout(left, 3);
  upper->addWidget(BuildCompressor(), 2);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 4, 6, 6);
  layout->setSpacing(4);
  layout->addWidget(tabs_);
  layout->addLayout(upper);
  layout->addWidget(eq_, 1);

  // The equalizer gets the record bank, the record bypass key and five band rows.
  eq_->Show(kRecordBank, key::kRecord.eqBypass, kRows);
  // Relabel ends in another Refresh, so the controls are filled twice while the page is built.
  Refresh();
  Relabel();
}

QWidget* CDialogRec::BuildLevels() {
  auto* box = new QGroupBox(this);
  auto* g = new QGridLayout(box);
  g->setVerticalSpacing(2);
  // kMixes + 1 rows: rows 0..3 are the mixes and row 4 is the record level, matching LevelKey.
  for (int i = 0; i < kMixes + 1; ++i) {
    levels_[i] = AddSliderRow(
        g, i, 0, {kLevelCaptionIds[i], kLevelSliderIds[i], kLevelValueIds[i], 0, 100, "100%", 120});
    SetTableRange(levels_[i].slider, LevelKey(i));
    // Each change writes the slider position straight to the parameter and formats its own value
    // text.
    connect(levels_[i].slider, &QSlider::valueChanged, this, [this, i](int p) {
      SetParameter(app_.Context(), LevelKey(i), p);
      levels_[i].value->setText(PercentText(p));
    });
  }
  return box;
}

QWidget* CDialogRec::BuildCompressor() {
  auto* box = new QGroupBox(this);
  auto* g = new QGridLayout(box);
  g->setVerticalSpacing(2);
  compOn_ = Tagged(new QCheckBox(box), kCompSwitchId);
  // The stored key is an off flag, so the meaning is inverted: ticked writes 0 and unticked writes
  // 1.
  connect(compOn_, &QCheckBox::clicked, this,
          [this](bool on) { SetParameter(app_.Context(), key::kRecord.compOff, on ? 0 : 1); });
  g->addWidget(compOn_, 0, 0, 1, 3);
  // Each move of a compressor setting is passed to MoveCompressor for the record compressor, along
  // with the setting it belongs to.
  comp_ = new CompressorControls(
      kCompRows,
      [this](CompressorSetting s, float value) {
        MoveCompressor(app_.Context(), kRecordCompressor, s, value);
      },
      box);
  g->addWidget(comp_, 1, 0, 1, 3);
  g->setColumnStretch(1, 1);
  return box;
}

void CDialogRec::Refresh() {
  DspContext& ctx = app_.Context();
  title_->setText(app_.Text("录音输出", "Record output"));
  for (int i = 0; i < kMixes + 1; ++i) {
    const QSlider* slider = levels_[i].slider;
    // The model value is held to the slider's range, and the text shows that held value too. For
    // example, 130 on a slider whose maximum is 100 shows position 100 and the text for 100.
    const int v = std::clamp(ctx.model.ModelInt(LevelKey(i)), slider->minimum(), slider->maximum());
    levels_[i].Show(v, PercentText(v));
  }
  eq_->Show(kRecordBank, key::kRecord.eqBypass, kRows);

  // Only an off flag of 0 ticks the box. Any other value leaves it unticked.
  compOn_->setChecked(ctx.model.ModelInt(key::kRecord.compOff) == 0);
  comp_->Show(CompressorValues(ctx, kRecordCompressor));
}

void CDialogRec::Relabel() {
  tabs_->Relabel(app_.Language());
  comp_->Relabel(app_.Language());
  // The base relabel runs after the tabs and the compressor, and before the equalizer switches
  // language.
  ConsolePage::Relabel();
  eq_->SetLanguage(app_.Language());
  Refresh();
}

namespace {
// Registers the page under page::kRecord. The factory ignores its output argument, since this page
// has no output of its own.
const PageRegistration kRecordPage(
    {page::kRecord, "CDialogRec", "录音输出", "Record output", {{"record_page", 0}}},
    [](ConsoleApp& app, int, QWidget* parent) { return new CDialogRec(app, parent); });
}  // namespace

}  // namespace dsp::gui
