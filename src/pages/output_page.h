// The output page (dialog 385): channel type, mute and phase of all eight outputs, the links of
// the left/right pairs, and for the output shown its mixes, delay, compressor and equalizer with
// the crossover. What is set for the output shown goes to every output linked with it.
#pragma once

#include <array>

#include "app/console_page.h"
#include "dynamics/compressor.h"
#include "widgets/compressor_controls.h"
#include "widgets/slider_row.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QRadioButton;
class QSlider;

namespace dsp::gui {

class EqualizerSection;
class OutputTabRow;

// Every setter for the shown output also applies to each output linked with it. The getters below
// hand the raw controls to tests; none of them refreshes anything.
class CDialogOutput final : public ConsolePage {
  Q_OBJECT
 public:
  // Size of outputs_. This page shows one output at a time, indexed by output_.
  static constexpr int kOutputs = 8;
  // Number of equalizer band rows handed to the equalizer section.
  static constexpr int kBandRows = 10;
  static constexpr int kNoticeMsPerOutput = 1000;

  CDialogOutput(ConsoleApp& app, int output, QWidget* parent);

  // A repeated request for this page and a retarget both switch it to the given output through
  // SelectOutput.
  void AskedAgain(int output) override { SelectOutput(output); }
  void Retarget(int output) override { SelectOutput(output); }
  void Refresh() override;
  void Relabel() override;
  EqualizerSection* Equalizer() const override { return eq_; }

  int Output() const { return output_; }
  void SelectOutput(int output);

  // Controls, for tests.
  OutputTabRow* Tabs() const { return tabs_; }
  QLabel* Title() const { return title_; }
  // The indexed getters use std::array::at, so an index outside the array throws std::out_of_range
  // instead of reading past the end.
  QComboBox* TypeBox(int i) const { return outputs_.at(static_cast<size_t>(i)).type; }
  QCheckBox* MuteBox(int i) const { return outputs_.at(static_cast<size_t>(i)).mute; }
  QCheckBox* PhaseBox(int i) const { return outputs_.at(static_cast<size_t>(i)).phase; }
  // pair indexes links_, which has three boxes.
  QCheckBox* LinkBox(int pair) const { return links_.at(static_cast<size_t>(pair)); }
  QSlider* MixSlider(int mix) const { return mixes_.at(static_cast<size_t>(mix)).slider; }
  QLabel* MixValue(int mix) const { return mixes_.at(static_cast<size_t>(mix)).value; }
  QCheckBox* DelaySwitch() const { return delaySwitch_; }
  QRadioButton* DelayModeButton(int mode) const {
    return delayModes_.at(static_cast<size_t>(mode));
  }
  QSlider* HfDelaySlider() const { return hfSlider_; }
  QLabel* HfDelayValue() const { return hfValue_; }
  QSlider* DelaySlider() const { return delaySlider_; }
  QLabel* DelayValue() const { return delayValue_; }
  QCheckBox* CompressorSwitch() const { return compSwitch_; }
  QSlider* CompressorSlider(CompressorSetting s) const { return comp_->Slider(s); }
  QLabel* CompressorValue(CompressorSetting s) const { return comp_->Value(s); }
  QComboBox* CrossoverBox() const { return crossover_; }
  QLabel* CrossoverCaption() const { return crossoverCaption_; }

 private:
  // The four controls of one output's row in the outputs table. They stay null until BuildOutputs
  // creates them.
  struct OutputControls {
    QLabel* name = nullptr;
    QComboBox* type = nullptr;
    QCheckBox* mute = nullptr;
    QCheckBox* phase = nullptr;
  };
  QWidget* BuildOutputs();
  QWidget* BuildMixes();
  QWidget* BuildDelay();
  QWidget* BuildCompressor();
  void FillTypeBoxes();
  void EnableDelay();
  void LinkSwitchClicked(int pair, bool ticked);
  void UpdateCrossoverBox();
  void CrossoverPicked(int code);
  void ResetLinkedBanks();

  // Index of the output whose mixes, delay, compressor and equalizer are on show.
  int output_ = 0;
  OutputTabRow* tabs_ = nullptr;
  QLabel* title_ = nullptr;
  std::array<OutputControls, kOutputs> outputs_{};
  // One tick box per link, three in all.
  std::array<QCheckBox*, 3> links_{};
  // Four mix rows, read through MixSlider and MixValue.
  std::array<SliderRow, 4> mixes_{};
  QCheckBox* delaySwitch_ = nullptr;
  // The two delay mode radio buttons, indexed 0 and 1 by DelayModeButton.
  std::array<QRadioButton*, 2> delayModes_{};
  QSlider* hfSlider_ = nullptr;
  QLabel* hfValue_ = nullptr;
  QSlider* delaySlider_ = nullptr;
  QLabel* delayValue_ = nullptr;
  QCheckBox* compSwitch_ = nullptr;
  CompressorControls* comp_ = nullptr;
  QLabel* crossoverCaption_ = nullptr;
  QComboBox* crossover_ = nullptr;
  EqualizerSection* eq_ = nullptr;
};

}  // namespace dsp::gui
