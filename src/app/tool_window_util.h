// Small pieces the tool windows share: control ids on widgets and dialog-unit geometry.
#pragma once

#include <QObject>
#include <QRect>
#include <QString>

#include "widgets/control_id.h"

class QWidget;

namespace dsp::gui {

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

}  // namespace dsp::gui
