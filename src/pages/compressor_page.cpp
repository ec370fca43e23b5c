/*
 * Builds the compressor page for one output at a time: a channel combo, the four-setting slider
 * block, an on/off box and the transfer-curve panel. A slider move goes through OnMoved, which
 * writes the setting and redraws the curve from the values read back from the context. Refresh
 * fills every control from the context for channel_. Relabel rewrites the captions and rebuilds
 * the combo items, then calls Refresh, and the constructor ends with Relabel so the page opens
 * filled in.
 */
#include "pages/compressor_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/console_app.h"
#include "app/texts.h"
#include "pages/page_controls.h"
#include "protocol/context.h"
#include "protocol/param_keys.h"
#include "speakers/output_ops.h"
#include "widgets/compress_panel_plus.h"
#include "widgets/output_tabs.h"

namespace dsp::gui {
namespace {

// Caption, slider and value ids of threshold, ratio, attack and release.
const CompressorControls::Rows kRows = {{{1005, 1014, 1038, "阀(阈)", "Threshold"},
                                         {1007, 1015, 1039, "衰减比例", "Ratio"},
                                         {1006, 1016, 1040, "启动时间", "Attack time"},
                                         {1002, 1017, 1041, "释放时间", "Release time"}}};
constexpr int kChannelCaption = 1220, kChannelBox = 1134, kOnBox = 1045, kCurve = 1125;

}  // namespace

CCompDlg::CCompDlg(ConsoleApp& app, QWidget* parent)
    : ConsolePage(app, page::kCompressor, 0, parent) {
  PaintDialogBackground(this);
  // The tab row hands its clicks to Navigate, so switching to another output page goes through the
  // base page.
  tabs_ = new OutputTabRow([this](int id, int argument) { Navigate(id, argument); }, this);
  tabs_->SetPressed(OutputTabRow::kCompressorTab);

  curve_ = Tagged(new CCompressPanelPlus(this), kCurve);
  // Knee and lower slope are set once here; afterwards ShowCurve only moves the threshold and the
  // upper slope.
  curve_->SetKnee(-90);
  curve_->SetLowerSlope(1);

  auto* controls = new QGridLayout;
  channelCaption_ = Tagged(new QLabel(this), kChannelCaption);
  channelBox_ = Tagged(new QComboBox(this), kChannelBox);
  controls->addWidget(channelCaption_, 0, 0);
  controls->addWidget(channelBox_, 0, 1, 1, 2);
  controls_ = new CompressorControls(
      kRows, [this](CompressorSetting s, float value) { OnMoved(s, value); }, this);
  controls->addWidget(controls_, 1, 0, 1, 3);
  onBox_ = Tagged(new QCheckBox(this), kOnBox);
  controls->addWidget(onBox_, 2, 0, 1, 3);
  controls->setRowStretch(3, 1);
  controls->setColumnStretch(1, 1);
  // A click writes the switch and greys or ungreys the curve directly, without a full Refresh.
  connect(onBox_, &QCheckBox::clicked, this, [this](bool on) {
    SetOutputCompressorOn(app_.Context(), channel_, on);
    curve_->SetActive(on);
  });
  // QComboBox::activated fires only on a user's pick, so the setCurrentIndex in Refresh does not
  // come back here.
  connect(channelBox_, qOverload<int>(&QComboBox::activated), this,
          [this](int item) { SelectChannel(item); });

  auto* body = new QHBoxLayout;
  auto* left = new QWidget(this);
  left->setLayout(controls);
  left->setFixedWidth(360);
  body->addWidget(left);
  body->addWidget(curve_, 1);
  auto* page = new QVBoxLayout(this);
  page->addWidget(tabs_);
  page->addLayout(body, 1);

  Relabel();
}

void CCompDlg::SelectChannel(int channel) {
  // An index out of range is pulled to the nearest output, e.g. -1 from an emptied combo becomes
  // 0.
  channel_ = std::clamp(channel, 0, key::kOutputs - 1);
  Refresh();
}

void CCompDlg::ShowCurve(const DynamicsValues& v) {
  curve_->SetThreshold(v.thresholdDb);
  // The upper slope is the reciprocal of the ratio: ratio 4 gives 0.25, so 4 dB above threshold
  // comes out as 1 dB.
  curve_->SetUpperSlope(1.0 / v.ratio);
}

void CCompDlg::OnMoved(CompressorSetting s, float value) {
  DspContext& ctx = app_.Context();
  MoveCompressor(ctx, channel_, s, value);
  // The curve is drawn from what the context now holds for the channel, not from the slider's
  // value.
  ShowCurve(CompressorValues(ctx, channel_));
}

void CCompDlg::Refresh() {
  const DspContext& ctx = app_.Context();
  const DynamicsValues v = CompressorValues(ctx, channel_);
  controls_->Show(v);
  ShowCurve(v);
  const bool on = OutputCompressorOn(ctx, channel_);
  onBox_->setChecked(on);
  curve_->SetActive(on);
  // The index is set only when it differs, so a matching combo is left untouched.
  if (channelBox_->currentIndex() != channel_) channelBox_->setCurrentIndex(channel_);
}

void CCompDlg::Relabel() {
  const int lang = app_.Language();
  tabs_->Relabel(lang);
  channelCaption_->setText(Pick(lang, "选择通道", "Select CH"));
  controls_->Relabel(lang);
  onBox_->setText(Pick(lang, "压限启用", "Comp ON"));
  {
    // No signals while the list is rebuilt; clear() drops the current index, and the Refresh at
    // the end puts channel_ back.
    const QSignalBlocker quiet(channelBox_);
    channelBox_->clear();
    // Items are numbered from 1, so item 0 reads "CH 1" for output 0.
    for (int i = 1; i <= key::kOutputs; ++i)
      channelBox_->addItem((lang == kEnglish ? QStringLiteral("CH ") : QString::fromUtf8("通道")) +
                           QString::number(i));
  }
  ConsolePage::Relabel();
  Refresh();
}

namespace {
// Registers a factory for this page; the int argument is ignored because the page has one form.
const PageRegistration kCompressorPage(
    {page::kCompressor, "CCompDlg", "输出压限", "Output compressor", {{"compressor_page", 0}}},
    [](ConsoleApp& app, int, QWidget* parent) { return new CCompDlg(app, parent); });
}  // namespace

}  // namespace dsp::gui
