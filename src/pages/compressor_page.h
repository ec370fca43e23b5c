// The compressor page (dialog 346): the compressor of one output at a time, its four settings on
// sliders and its transfer curve.
#pragma once

#include <array>

#include "app/console_page.h"
#include "dynamics/compressor.h"
#include "widgets/compressor_controls.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QSlider;

namespace dsp::gui {

class CCompressPanelPlus;
class OutputTabRow;

class CCompDlg final : public ConsolePage {
  Q_OBJECT
 public:
  static constexpr int kSettings = 4;  // threshold, ratio, attack, release

  CCompDlg(ConsoleApp& app, QWidget* parent);

  void Refresh() override;
  void Relabel() override;

  int Channel() const { return channel_; }
  void SelectChannel(int channel);

  // Controls, for tests.
  QComboBox* ChannelBox() const { return channelBox_; }
  CompressorControls* Controls() const { return controls_; }
  QSlider* Slider(CompressorSetting s) const { return controls_->Slider(s); }
  QLabel* Value(CompressorSetting s) const { return controls_->Value(s); }
  QCheckBox* OnBox() const { return onBox_; }
  CCompressPanelPlus* Curve() const { return curve_; }
  OutputTabRow* Tabs() const { return tabs_; }

 private:
  void OnMoved(CompressorSetting s, float value);
  void ShowCurve(const DynamicsValues& v);

  int channel_ = 0;
  OutputTabRow* tabs_ = nullptr;
  QLabel* channelCaption_ = nullptr;
  QComboBox* channelBox_ = nullptr;
  CompressorControls* controls_ = nullptr;
  QCheckBox* onBox_ = nullptr;
  CCompressPanelPlus* curve_ = nullptr;
};

}  // namespace dsp::gui
