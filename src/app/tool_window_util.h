// Small pieces the tool windows share: control ids on widgets, dialog-unit geometry, and the
// wheel rule (the wheel moves the slider that has the keyboard focus, wherever the pointer is).
#pragma once

#include <QObject>
#include <QRect>
#include <QString>
#include <initializer_list>
#include <vector>

class QAbstractSlider;
class QWidget;

namespace dsp::gui {

// Tags a child with its control id (language keys and tests find it by this id).
template <typename W>
W* Tagged(W* widget, int controlId) {
  widget->setProperty("controlId", controlId);
  return widget;
}
// The child of window carrying the control id, or null.
QWidget* ControlById(const QWidget* window, int controlId);
template <typename W>
W* Control(const QWidget* window, int controlId) {
  return qobject_cast<W*>(ControlById(window, controlId));
}

// The windows were drawn in dialog units; one unit is a quarter of the average character width
// across and an eighth of the character height down, for the console's 9-pixel-wide, 13-pixel
// high dialog font.
constexpr int DluX(int units) {
  return (units * 3 + 1) / 2;
}
constexpr int DluY(int units) {
  return (units * 13 + 4) / 8;
}
inline QRect DluRect(int x, int y, int w, int h) {
  return QRect(DluX(x), DluY(y), DluX(w), DluY(h));
}

// Sends wheel turns anywhere inside the window to the focused slider when that is one of the
// listed sliders; other wheel turns are handled as usual.
class WheelToFocusedSlider final : public QObject {
 public:
  WheelToFocusedSlider(QWidget* window, std::vector<QAbstractSlider*> sliders);
  void Add(QAbstractSlider* slider) { sliders_.push_back(slider); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* window_;
  std::vector<QAbstractSlider*> sliders_;
  bool forwarding_ = false;
};

}  // namespace dsp::gui
