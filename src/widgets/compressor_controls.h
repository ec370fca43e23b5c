// The four compressor controls (threshold, ratio, attack, release: caption, slider, value text)
// that the compressor, output and record pages and the features window share. A move reports the
// moved setting's value; the window hands it to the core's one move operation (MoveCompressor,
// MoveDynamics), which sends the other settings as the processor holds them.
#pragma once

#include <QWidget>
#include <array>
#include <functional>
#include <vector>

#include "dynamics/compressor.h"

class QAbstractSlider;
class QLabel;
class QSlider;

namespace dsp::gui {

class CompressorControls final : public QWidget {
  Q_OBJECT
 public:
  // One row's control ids (language keys and tests find the widgets by them) and captions.
  struct Row {
    int captionId, sliderId, valueId;
    const char* zh;
    const char* en;
  };
  using Rows = std::array<Row, kCompressorSettings>;
  using Moved = std::function<void(CompressorSetting, float)>;

  CompressorControls(const Rows& rows, Moved moved, QWidget* parent);

  // Slider positions and value texts from the held values (a value outside a slider's range
  // shows as held; its slider stands at the end).
  void Show(const DynamicsValues& values);
  void Relabel(int language);
  void SetRowHidden(CompressorSetting which, bool hidden);

  QSlider* Slider(CompressorSetting s) const { return rows_[Index(s)].slider; }
  QLabel* Value(CompressorSetting s) const { return rows_[Index(s)].value; }
  QLabel* Caption(CompressorSetting s) const { return rows_[Index(s)].caption; }
  // The four sliders, for the window's wheel rule.
  std::vector<QAbstractSlider*> Sliders() const;

 private:
  struct Widgets {
    QLabel* caption = nullptr;
    QSlider* slider = nullptr;
    QLabel* value = nullptr;
  };
  static size_t Index(CompressorSetting s) { return static_cast<size_t>(s); }

  Rows rowTable_;
  Moved moved_;
  std::array<Widgets, kCompressorSettings> rows_{};
};

}  // namespace dsp::gui
