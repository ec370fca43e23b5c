// The ribbon's level sliders: a click on the track moves exactly one step toward the click. (The
// ribbon's wheel rule moves both twins and resends even at the end of the range.)
#pragma once

#include <QSlider>
#include <utility>

namespace dsp::gui {

class StripSlider final : public QSlider {
  Q_OBJECT
 public:
  StripSlider(std::pair<int, int> range, int width, QWidget* parent);
  // Sets the position without notifying the handler.
  void SetQuiet(int value);

 protected:
  void mousePressEvent(QMouseEvent* e) override;
};

}  // namespace dsp::gui
