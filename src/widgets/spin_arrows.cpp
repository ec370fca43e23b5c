/*
 * Two auto-repeating arrow buttons that step an integer position held within [low, high] and
 * report each step through Stepped.
 */
#include "widgets/spin_arrows.h"

#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace dsp::gui {

SpinArrows::SpinArrows(int low, int high, QWidget* parent)
    : QWidget(parent), low_(low), high_(std::max(low, high)), position_(low) {
  up_ = new QToolButton(this);
  down_ = new QToolButton(this);
  up_->setArrowType(Qt::UpArrow);
  down_->setArrowType(Qt::DownArrow);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  for (QToolButton* b : {up_, down_}) {
    b->setAutoRepeat(true);
    b->setFixedSize(18, 11);
    b->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(b);
  }
  connect(up_, &QToolButton::clicked, this, [this] { Step(1); });
  connect(down_, &QToolButton::clicked, this, [this] { Step(-1); });
}

void SpinArrows::SetPosition(int position) {
  position_ = std::clamp(position, low_, high_);
}

void SpinArrows::Step(int delta) {
  SetPosition(position_ + delta);
  // Emits on every click, even when the position is held at an end and did not change.
  emit Stepped(position_);
}

}  // namespace dsp::gui
