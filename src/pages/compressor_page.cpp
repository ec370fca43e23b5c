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

struct SettingControl {
  int caption, slider, value;
  int low, high, start;
  const char* zh;
  const char* en;
};
constexpr SettingControl kSettingControls[CCompDlg::kSettings] = {
    {1005, 1014, 1038, -60, 0, 0, "阀(阈)", "Threshold"},
    {1007, 1015, 1039, 10, 300, 10, "衰减比例", "Ratio"},
    {1006, 1016, 1040, 1, 100, 1, "启动时间", "Attack time"},
    {1002, 1017, 1041, 1, 1000, 100, "释放时间", "Release time"}};
constexpr int kChannelCaption = 1220, kChannelBox = 1134, kOnBox = 1045, kCurve = 1125;

}  // namespace

CCompDlg::CCompDlg(ConsoleApp& app, QWidget* parent)
    : ConsolePage(app, page::kCompressor, 0, parent) {
  PaintDialogBackground(this);
  tabs_ = new OutputTabRow([this](int id, int argument) { Navigate(id, argument); }, this);
  tabs_->SetDestination(OutputTabRow::kRecordTab, page::kDelay);
  tabs_->SetPressed(OutputTabRow::kCompressorTab);

  curve_ = Tagged(new CCompressPanelPlus(this), kCurve);
  curve_->SetKnee(-90);
  curve_->SetLowerSlope(1);

  auto* controls = new QGridLayout;
  channelCaption_ = Tagged(new QLabel(this), kChannelCaption);
  channelBox_ = Tagged(new QComboBox(this), kChannelBox);
  controls->addWidget(channelCaption_, 0, 0);
  controls->addWidget(channelBox_, 0, 1, 1, 2);
  for (int s = 0; s < kSettings; ++s) {
    const SettingControl& c = kSettingControls[s];
    captions_[s] = Tagged(new QLabel(this), c.caption);
    sliders_[s] = Tagged(new QSlider(Qt::Horizontal, this), c.slider);
    values_[s] = Tagged(new QLabel(this), c.value);
    sliders_[s]->setRange(c.low, c.high);
    sliders_[s]->setValue(c.start);
    sliders_[s]->setMinimumWidth(140);
    values_[s]->setMinimumWidth(QFontMetrics(values_[s]->font()).horizontalAdvance("-60dB30.0:1"));
    controls->addWidget(captions_[s], s + 1, 0);
    controls->addWidget(sliders_[s], s + 1, 1);
    controls->addWidget(values_[s], s + 1, 2);
    const auto setting = static_cast<CompressorSetting>(s);
    ShowSetting(setting, c.start);
    connect(sliders_[s], &QSlider::valueChanged, this,
            [this, setting](int p) { OnSlider(setting, p); });
  }
  onBox_ = Tagged(new QCheckBox(this), kOnBox);
  controls->addWidget(onBox_, kSettings + 1, 0, 1, 3);
  controls->setRowStretch(kSettings + 2, 1);
  controls->setColumnStretch(1, 1);
  connect(onBox_, &QCheckBox::clicked, this, [this](bool on) {
    SetOutputCompressorOn(app_.Context(), channel_, on);
    curve_->SetActive(on);
  });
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
  channel_ = std::clamp(channel, 0, key::kOutputs - 1);
  Refresh();
}

void CCompDlg::ShowSetting(CompressorSetting s, int p) {
  values_[static_cast<size_t>(s)]->setText(CompressorValueText(s, p));
  if (s == CompressorSetting::Threshold) curve_->SetThreshold(p);
  if (s == CompressorSetting::Ratio) curve_->SetUpperSlope(10.0 / p);
}

void CCompDlg::OnSlider(CompressorSetting s, int p) {
  ShowSetting(s, p);
  const float value = s == CompressorSetting::Ratio ? p / 10.0f : static_cast<float>(p);
  DspContext& ctx = app_.Context();
  const DynamicsValues v = WithSetting(CompressorValues(ctx, channel_), s, value);
  // The sliders hold whole milliseconds; the values read back from a record come a hair short.
  WriteCompressor(ctx, channel_, v.thresholdDb, v.ratio, WholeMilliseconds(v.attackMs),
                  WholeMilliseconds(v.releaseMs));
}

void CCompDlg::Refresh() {
  const DspContext& ctx = app_.Context();
  const DynamicsValues v = CompressorValues(ctx, channel_);
  const double shown[kSettings] = {v.thresholdDb, v.ratio * 10.0, v.attackMs, v.releaseMs};
  for (int s = 0; s < kSettings; ++s) {
    const SettingControl& c = kSettingControls[s];
    const int p = SliderPosition(shown[s], c.low, c.high);
    const QSignalBlocker quiet(sliders_[s]);
    sliders_[s]->setValue(p);
    ShowSetting(static_cast<CompressorSetting>(s), p);
  }
  const bool on = OutputCompressorOn(ctx, channel_);
  onBox_->setChecked(on);
  curve_->SetActive(on);
  if (channelBox_->currentIndex() != channel_) channelBox_->setCurrentIndex(channel_);
}

void CCompDlg::Relabel() {
  const int lang = app_.Language();
  tabs_->Relabel(lang);
  channelCaption_->setText(Pick(lang, "选择通道", "Select CH"));
  for (int s = 0; s < kSettings; ++s)
    captions_[s]->setText(Pick(lang, kSettingControls[s].zh, kSettingControls[s].en));
  onBox_->setText(Pick(lang, "压限启用", "Comp ON"));
  {
    const QSignalBlocker quiet(channelBox_);
    channelBox_->clear();
    for (int i = 1; i <= key::kOutputs; ++i)
      channelBox_->addItem((lang == kEnglish ? QStringLiteral("CH ") : QString::fromUtf8("通道")) +
                           QString::number(i));
  }
  ConsolePage::Relabel();
  KeepChineseLastOutputTabs(tabs_, lang);
  Refresh();
}

namespace {
const PageRegistration kCompressorPage(
    {page::kCompressor, "CCompDlg", "输出压限", "Output compressor", {{"compressor_page", 0}}},
    [](ConsoleApp& app, int, QWidget* parent) { return new CCompDlg(app, parent); });
}  // namespace

}  // namespace dsp::gui
