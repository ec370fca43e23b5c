// The ribbon's level sliders: a click on the track moves exactly one step toward the click, and
// the wheel moves one step per notch (reported, not applied, so the console can move the twin
// and resend even at the end of the range).
#pragma once

#include <QSlider>

namespace dsp::gui {

class StripSlider final : public QSlider {
  Q_OBJECT
 public:
  StripSlider(int minimum, int maximum, int width, QWidget* parent);
  // Sets the position without notifying the handler.
  void SetQuiet(int value);

 signals:
  void WheelStep(int step);  // +1 away from the user, -1 toward

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
};

}  // namespace dsp::gui
