// The features window: the microphone exciter (three-band equalizer and harmonic exciter), the
// microphone maximum bass, the music low-pass enhancer, the automatic sub-woofer attenuation and
// the automatic music input level. Every control writes its parameter at once.
#pragma once

#include <map>

#include "app/secondary_window.h"

class QCheckBox;
class QLabel;
class QSlider;

namespace dsp::gui {

class CompressorControls;

class CloudnessDlg final : public SecondaryWindow {
  Q_OBJECT
 public:
  CloudnessDlg(ConsoleApp& app, QWidget* parent);

  void Refresh() override;
  void Relabel() override;
  QSlider* Slider(int id) const { return sliders_.at(id); }
  QLabel* ValueText(int sliderId) const { return values_.at(sliderId); }
  QCheckBox* Check(int id) const { return checks_.at(id); }

 private:
  void OnSliderMoved(int id, int position);
  void OnCheckClicked(int id, bool checked);
  void FitNote();
  std::map<int, QSlider*> sliders_;
  std::map<int, QLabel*> values_;
  CompressorControls* autoLevel_ = nullptr;
  QLabel* note_ = nullptr;  // the wrapped note of the sub-woofer box
  std::map<int, QCheckBox*> checks_;
};

}  // namespace dsp::gui
