// A pair of up/down arrows that step a position within a range, for an edit box beside it that
// shows the value in its own format.
#pragma once

#include <QWidget>

class QToolButton;

namespace dsp::gui {

class SpinArrows final : public QWidget {
  Q_OBJECT
 public:
  SpinArrows(int low, int high, QWidget* parent = nullptr);
  int Position() const { return position_; }
  // Held to the range; no signal.
  void SetPosition(int position);
  // One step up (+1) or down (-1), as a click on an arrow does.
  void Step(int delta);
  QToolButton* Up() const { return up_; }
  QToolButton* Down() const { return down_; }

 signals:
  void Stepped(int position);

 private:
  int low_, high_, position_;
  QToolButton* up_;
  QToolButton* down_;
};

}  // namespace dsp::gui
