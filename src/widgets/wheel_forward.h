// Hands a wheel turn to another widget, at the same place on the screen.
#pragma once

#include <QApplication>
#include <QWheelEvent>
#include <QWidget>

namespace dsp::gui {

// Sends target a copy of wheel, its position mapped into target; returns whether it was taken.
inline bool ForwardWheel(QWidget* target, const QWheelEvent& wheel) {
  QWheelEvent copy(target->mapFromGlobal(wheel.globalPosition()), wheel.globalPosition(),
                   wheel.pixelDelta(), wheel.angleDelta(), wheel.buttons(), wheel.modifiers(),
                   wheel.phase(), wheel.inverted());
  return QApplication::sendEvent(target, &copy);
}

}  // namespace dsp::gui
