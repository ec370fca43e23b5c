/*
 * Routes wheel turns in one window to a single control, counted in whole notches. The router
 * filters every widget in the window, including ones added later, and for each wheel turn picks a
 * target: with FocusFirst the window's focused control if it takes turns, otherwise the turned
 * widget or its nearest parent that does. The angle delta is added up in rest_, tied to last_, and
 * each whole notch moves the target through its stepper or one slider single step.
 */
#include "widgets/wheel_router.h"

#include <QAbstractSlider>
#include <QChildEvent>
#include <QSlider>
#include <QWheelEvent>
#include <QWidget>

namespace dsp::gui {

WheelRouter::WheelRouter(QWidget* window, Route route)
    : QObject(window), window_(window), route_(route) {
  // Each child is watched, and every child added later too (ChildAdded reaches the parent's
  // filters), so no filter on the whole application is needed.
  Watch(window);
}

void WheelRouter::Watch(QObject* object) {
  // Only widgets are filtered; a widget's non-widget children are skipped.
  if (!object->isWidgetType()) return;
  object->installEventFilter(this);
  for (QObject* child : object->children()) Watch(child);
}

void WheelRouter::Add(QWidget* control, Stepper stepper, When when) {
  steppers_[control] = {std::move(stepper), when};
  // Erasing on destruction keeps a dead pointer from matching a later widget at the same address.
  connect(control, &QObject::destroyed, this,
          [this, control] { steppers_.erase(static_cast<QWidget*>(control)); });
}

WheelRouter* WheelRouter::Of(const QWidget* widget) {
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    if (auto* router = w->findChild<WheelRouter*>(QString(), Qt::FindDirectChildrenOnly))
      return router;
  }
  return nullptr;
}

QWidget* WheelRouter::Target(QWidget* widget) const {
  // The walk stops at window_, so parents outside the routed window never take turns.
  for (QWidget* w = widget; w; w = w == window_ ? nullptr : w->parentWidget()) {
    const auto it = steppers_.find(w);
    // Registered controls take turns below the pointer only with FocusedOrBelow; unregistered
    // widgets only when they are QSliders.
    if (it != steppers_.end() ? it->second.when == When::FocusedOrBelow
                              : bool(qobject_cast<QSlider*>(w)))
      return w;
  }
  return nullptr;
}

void WheelRouter::Move(QWidget* target, int positions) {
  if (auto it = steppers_.find(target); it != steppers_.end()) {
    // An empty stepper still swallows the turn.
    if (it->second.stepper) it->second.stepper(positions);
  } else if (auto* slider = qobject_cast<QAbstractSlider*>(target)) {
    slider->setValue(slider->value() + positions * slider->singleStep());
  }
}

bool WheelRouter::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::ChildAdded) {
    Watch(static_cast<QChildEvent*>(event)->child());
    return false;
  }
  if (event->type() != QEvent::Wheel) return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget) return false;
  QWidget* target = nullptr;
  if (route_ == Route::FocusFirst) {
    // The window's focus widget, not the application's: a page is driven while its window is
    // not the active one too (a tool window in front).
    QWidget* focus = window_->window()->focusWidget();
    const bool inside = focus && (focus == window_ || window_->isAncestorOf(focus));
    if (inside && (steppers_.count(focus) || qobject_cast<QSlider*>(focus))) target = focus;
  }
  if (!target) target = Target(widget);
  if (!target) return false;
  auto* wheel = static_cast<QWheelEvent*>(event);
  const QPoint delta = wheel->angleDelta();
  if (target != last_) rest_ = 0;
  last_ = target;
  // Integer division truncates toward zero: three deltas of 40 make 120, one notch, rest 0; -150
  // gives -1 notch, rest -30.
  rest_ += delta.y() != 0 ? delta.y() : delta.x();
  const int notches = rest_ / QWheelEvent::DefaultDeltasPerStep;
  rest_ -= notches * QWheelEvent::DefaultDeltasPerStep;
  if (notches != 0) Move(target, notches);
  // Taken even without a whole notch, so small deltas never reach the page behind.
  wheel->accept();
  return true;
}

}  // namespace dsp::gui
