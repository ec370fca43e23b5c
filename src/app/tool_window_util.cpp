#include "app/tool_window_util.h"

#include <QAbstractSlider>
#include <QApplication>
#include <QWheelEvent>
#include <QWidget>
#include <algorithm>

#include "widgets/wheel_forward.h"

namespace dsp::gui {

QWidget* ControlById(const QWidget* window, int controlId) {
  if (!window) return nullptr;
  for (QWidget* child : window->findChildren<QWidget*>()) {
    const QVariant id = child->property("controlId");
    if (id.isValid() && id.toInt() == controlId) return child;
  }
  return nullptr;
}

WheelToFocusedSlider::WheelToFocusedSlider(QWidget* window, std::vector<QAbstractSlider*> sliders)
    : QObject(window), window_(window), sliders_(std::move(sliders)) {
  // Children made later are caught too: the filter sits on the application and checks ancestry.
  qApp->installEventFilter(this);
}

bool WheelToFocusedSlider::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::Wheel || forwarding_) return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget || (widget != window_ && !window_->isAncestorOf(widget))) return false;
  auto* focused = qobject_cast<QAbstractSlider*>(window_->focusWidget());
  if (!focused || std::find(sliders_.begin(), sliders_.end(), focused) == sliders_.end()) {
    return false;
  }
  if (watched == focused) return false;  // the slider takes its own wheel turns
  auto* wheel = static_cast<QWheelEvent*>(event);
  forwarding_ = true;
  ForwardWheel(focused, *wheel);
  forwarding_ = false;
  return true;
}

}  // namespace dsp::gui
