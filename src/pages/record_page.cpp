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
#include "widgets/value_text.h"

namespace dsp::gui {
namespace {

constexpr int kTitleId = 1258;
// Mixes 0..3 and the record level (4): slider, value and caption ids.
constexpr int kLevelSliderIds[5] = {1041, 1042, 1043, 1044, 1045};
constexpr int kLevelValueIds[5] = {1127, 1128, 1129, 1130, 1131};
constexpr int kLevelCaptionIds[5] = {1123, 1124, 1125, 1126, 1132};
constexpr int kCompSwitchId = 1081;
// Threshold, ratio, attack, release.
constexpr int kCompSliderIds[4] = {1015, 1016, 1017, 1018};
constexpr int kCompCaptionIds[4] = {1005, 1007, 1006, 1002};
constexpr int kCompValueIds[4] = {1225, 1226, 1227, 1228};
struct Range {
  int min, max, start;
};
constexpr Range kCompRanges[4] = {{-60, 0, 0}, {10, 300, 10}, {1, 100, 1}, {1, 1000, 100}};

ParamKey LevelKey(int i) {
  return i < CDialogRec::kMixes ? key::kRecord.Mix()[static_cast<size_t>(i)] : key::kRecord.level;
}

}  // namespace

CDialogRec::CDialogRec(ConsoleApp& app, QWidget* parent)
    : ConsolePage(app, page::kRecord, 0, parent) {
  PaintDialogBackground(this);
  tabs_ = new OutputTabRow([this](int id, int arg) { Navigate(id, arg); }, this);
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

  eq_->Show(kRecordBank, key::kRecord.eqBypass, kRows);
  Refresh();
  Relabel();
}

QWidget* CDialogRec::BuildLevels() {
  auto* box = new QGroupBox(this);
  auto* g = new QGridLayout(box);
  g->setVerticalSpacing(2);
  for (int i = 0; i < kMixes + 1; ++i) {
    levels_[i] = AddSliderRow(
        g, i, 0, {kLevelCaptionIds[i], kLevelSliderIds[i], kLevelValueIds[i], 0, 100, "100%", 120});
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
  connect(compOn_, &QCheckBox::clicked, this,
          [this](bool on) { SetParameter(app_.Context(), key::kRecord.compOff, on ? 0 : 1); });
  g->addWidget(compOn_, 0, 0, 1, 3);
  for (int i = 0; i < 4; ++i) {
    comp_[i] = AddSliderRow(g, i + 1, 0,
                            {kCompCaptionIds[i], kCompSliderIds[i], kCompValueIds[i],
                             kCompRanges[i].min, kCompRanges[i].max, "1000ms", 100});
    comp_[i].slider->setValue(kCompRanges[i].start);
    connect(comp_[i].slider, &QSlider::valueChanged, this,
            [this, i](int p) { CompressorMoved(i, p); });
  }
  return box;
}

QString CDialogRec::CompressorText(int which, float value) {
  const double v = value;
  switch (which) {
    case 0:
      return QString::asprintf("%.0fdB", v);
    case 1:
      return QString::asprintf("%.1f:1", v);
    default:
      return MsText(v, 0);
  }
}

void CDialogRec::CompressorMoved(int which, int position) {
  DynamicsValues d = CompressorValues(app_.Context(), kRecordCompressor);
  const float p = static_cast<float>(position);
  float shown = p;
  switch (which) {
    case 0:
      d.thresholdDb = p;
      break;
    case 1:
      d.ratio = shown = p / 10.0f;
      break;
    case 2:
      d.attackMs = p;
      break;
    default:
      d.releaseMs = p;
      break;
  }
  comp_[which].value->setText(CompressorText(which, shown));
  WriteCompressor(app_.Context(), kRecordCompressor, d.thresholdDb, d.ratio, d.attackMs,
                  d.releaseMs);
}

void CDialogRec::Refresh() {
  DspContext& ctx = app_.Context();
  title_->setText(app_.Text("录音输出", "Record output"));
  for (int i = 0; i < kMixes + 1; ++i) {
    const int v = std::clamp(ctx.model.ModelInt(LevelKey(i)), 0, 100);
    levels_[i].Show(v, PercentText(v));
  }
  eq_->Show(kRecordBank, key::kRecord.eqBypass, kRows);

  compOn_->setChecked(ctx.model.ModelInt(key::kRecord.compOff) == 0);
  const DynamicsValues d = CompressorValues(ctx, kRecordCompressor);
  const float values[4] = {d.thresholdDb, d.ratio, d.attackMs, d.releaseMs};
  const float positions[4] = {d.thresholdDb, d.ratio * 10.0f, d.attackMs, d.releaseMs};
  for (int i = 0; i < 4; ++i) {
    comp_[i].Show(static_cast<int>(std::lround(positions[i])), CompressorText(i, values[i]));
  }
}

void CDialogRec::Relabel() {
  tabs_->Relabel(app_.Language());
  ConsolePage::Relabel();
  eq_->SetLanguage(app_.Language());
  Refresh();
}

namespace {
const PageRegistration kRecordPage(
    {page::kRecord, "CDialogRec", "录音输出", "Record output", {{"record_page", 0}}},
    [](ConsoleApp& app, int, QWidget* parent) { return new CDialogRec(app, parent); });
}  // namespace

}  // namespace dsp::gui
