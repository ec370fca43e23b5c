// The record page (dialog 522): the record output's mix of direct sound, reverb, echo and music,
// its record level, its compressor and its five-band equalizer, below the same row of output
// tabs as the output page.
#pragma once

#include <array>

#include "app/console_page.h"
#include "widgets/compressor_controls.h"
#include "widgets/slider_row.h"

class QCheckBox;
class QLabel;
class QSlider;

namespace dsp::gui {

class EqualizerSection;
class OutputTabRow;

class CDialogRec final : public ConsolePage {
  Q_OBJECT
 public:
  static constexpr int kRows = 5;
  static constexpr int kMixes = 4;  // direct, reverb, echo, music

  CDialogRec(ConsoleApp& app, QWidget* parent);

  void Refresh() override;
  void Relabel() override;
  EqualizerSection* Equalizer() const override { return eq_; }

  // Controls, for tests: mixes 0..3, then the record level at 4; compressor 0..3 threshold,
  // ratio, attack, release.
  OutputTabRow* Tabs() const { return tabs_; }
  QSlider* LevelSlider(int i) const { return levels_.at(static_cast<size_t>(i)).slider; }
  QLabel* LevelText(int i) const { return levels_.at(static_cast<size_t>(i)).value; }
  QCheckBox* CompressorSwitch() const { return compOn_; }
  QSlider* CompressorSlider(int i) const {
    return comp_->Slider(static_cast<CompressorSetting>(i));
  }
  QLabel* CompressorText(int i) const { return comp_->Value(static_cast<CompressorSetting>(i)); }
  QLabel* TitleLabel() const { return title_; }

 private:
  QWidget* BuildLevels();
  QWidget* BuildCompressor();

  OutputTabRow* tabs_ = nullptr;
  QLabel* title_ = nullptr;
  std::array<SliderRow, kMixes + 1> levels_{};
  QCheckBox* compOn_ = nullptr;
  CompressorControls* comp_ = nullptr;
  EqualizerSection* eq_ = nullptr;
};

}  // namespace dsp::gui
