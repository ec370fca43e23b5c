/*
 * Up and down arrow buttons in a fixed 16 by 22 box that step an integer position within a
 * settable range and emit Stepped on every step.
 */
#include "widgets/up_down.h"

#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace dsp::gui {

UpDownControl::UpDownControl(QWidget* parent) : QWidget(parent) {
  up_ = new QToolButton(this);
  down_ = new QToolButton(this);
  up_->setArrowType(Qt::UpArrow);
  down_->setArrowType(Qt::DownArrow);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  for (QToolButton* b : {up_, down_}) {
    b->setAutoRepeat(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setFixedSize(16, 11);
    layout->addWidget(b);
  }
  // Two 11-pixel-high buttons with no spacing or margins fill exactly this height.
  setFixedSize(16, 22);
  connect(up_, &QToolButton::clicked, this, [this] { Step(+1); });
  connect(down_, &QToolButton::clicked, this, [this] { Step(-1); });
}

void UpDownControl::SetRange(int minimum, int maximum) {
  // Arguments in either order give the same range; the current position is pulled into it without
  // a signal.
  min_ = std::min(minimum, maximum);
  max_ = std::max(minimum, maximum);
  position_ = std::clamp(position_, min_, max_);
}

void UpDownControl::SetPosition(int position) {
  position_ = std::clamp(position, min_, max_);
}

void UpDownControl::Step(int delta) {
  position_ = std::clamp(position_ + delta, min_, max_);
  // Emits even when the clamp leaves the position unchanged at an end.
  emit Stepped(position_);
}

}  // namespace dsp::gui
