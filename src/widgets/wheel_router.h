// The wheel rule of every window: one position per notch (120 eighths of a degree), smaller
// high-resolution deltas added up until they make a notch, and one place per window that decides
// which control a turn moves.
#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <map>

class QWidget;

namespace dsp::gui {

class WheelRouter final : public QObject {
  Q_OBJECT
 public:
  enum class Route {
    FocusFirst,    // the focused control takes every turn over the window; else the one below
    UnderPointer,  // only the control below the pointer moves
  };
  // Moves its control by whole positions (positive: away from the user).
  using Stepper = std::function<void(int positions)>;

  // Watches window and every child it has or gets; sliders move one single step per notch.
  explicit WheelRouter(QWidget* window, Route route = Route::FocusFirst);

  // A control that is not a plain slider, or a slider moved its own way. An empty stepper takes
  // turns and does nothing with them (an edit that must not pass a turn to the page). A control
  // added only for focus takes turns while it has the focus and is passed over below the pointer.
  enum class When { FocusedOrBelow, Focused };
  void Add(QWidget* control, Stepper stepper, When when = When::FocusedOrBelow);
  // The router of the window that holds widget (the nearest one up the parents), or null.
  static WheelRouter* Of(const QWidget* widget);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Watch(QObject* object);
  QWidget* Target(QWidget* widget) const;  // widget or the nearest parent that takes turns
  void Move(QWidget* target, int positions);

  QWidget* window_;
  Route route_;
  struct Control {
    Stepper stepper;
    When when;
  };
  std::map<QWidget*, Control> steppers_;
  QPointer<QWidget> last_;  // the control the undelivered rest belongs to
  int rest_ = 0;            // angle delta not yet a whole notch
};

}  // namespace dsp::gui
