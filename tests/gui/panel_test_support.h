// Scripted input for the panel tests: mouse and key events delivered straight to a widget, so
// a gesture runs the same with or without a window system, and the band records a page writes.
#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>
#include <string>
#include <vector>

namespace dsp::gui::test {

inline void SendMouse(QWidget* w, QEvent::Type type, Qt::MouseButton button, QPointF pos,
                      Qt::MouseButtons held = Qt::NoButton) {
  const QPointF global = w->mapToGlobal(pos);
  QMouseEvent e(type, pos, global, button, held, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}
inline void Press(QWidget* w, Qt::MouseButton b, QPointF pos) {
  SendMouse(w, QEvent::MouseButtonPress, b, pos, b);
}
inline void Move(QWidget* w, QPointF pos, Qt::MouseButtons held = Qt::NoButton) {
  SendMouse(w, QEvent::MouseMove, Qt::NoButton, pos, held);
}
inline void Release(QWidget* w, Qt::MouseButton b, QPointF pos) {
  SendMouse(w, QEvent::MouseButtonRelease, b, pos, Qt::NoButton);
}
inline void Drag(QWidget* w, Qt::MouseButton b, QPointF from, QPointF to) {
  Press(w, b, from);
  Move(w, to, b);
  Release(w, b, to);
}
inline void Key(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QKeyEvent e(QEvent::KeyPress, key, mods);
  QApplication::sendEvent(w, &e);
}
inline bool Wheel(QWidget* w, int delta, QPointF pos = {10, 10}) {
  QWheelEvent e(pos, w->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                Qt::NoScrollPhase, false);
  QApplication::sendEvent(w, &e);
  return e.isAccepted();
}

// Filter-memory writes ("85 HI LO 07 ...") among the sent packets, in order.
inline std::vector<std::string> RecordWrites(const std::vector<std::string>& sent) {
  std::vector<std::string> out;
  for (const std::string& s : sent)
    if (s.rfind("85 ", 0) == 0) out.push_back(s);
  return out;
}

}  // namespace dsp::gui::test
