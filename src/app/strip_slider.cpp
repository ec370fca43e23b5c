/*
 * A horizontal slider whose track clicks move one step toward the click instead of paging. Single
 * and page steps are both 1, so the keys also move one step.
 */
#include "app/strip_slider.h"

#include <QMouseEvent>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionSlider>

namespace dsp::gui {

StripSlider::StripSlider(std::pair<int, int> range, int width, QWidget* parent)
    : QSlider(Qt::Horizontal, parent) {
  setRange(range.first, range.second);
  setSingleStep(1);
  setPageStep(1);
  setFixedWidth(width);
  setFocusPolicy(Qt::StrongFocus);
}

void StripSlider::SetQuiet(int value) {
  const QSignalBlocker block(this);
  setValue(value);
}

void StripSlider::mousePressEvent(QMouseEvent* e) {
  QStyleOptionSlider opt;
  initStyleOption(&opt);
  const auto part =
      style()->hitTestComplexControl(QStyle::CC_Slider, &opt, e->position().toPoint(), this);
  // Other buttons, and presses on the handle, keep QSlider's behaviour, including dragging.
  if (e->button() != Qt::LeftButton || part == QStyle::SC_SliderHandle) {
    QSlider::mousePressEvent(e);
    return;
  }
  const QRect handle =
      style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
  const bool towardMax = e->position().x() > handle.center().x();
  // Inverted appearance swaps the direction: when not inverted, a click right of the handle centre
  // gives Add; when inverted, the same click gives Sub.
  triggerAction(towardMax != invertedAppearance() ? SliderSingleStepAdd : SliderSingleStepSub);
  e->accept();
}

}  // namespace dsp::gui
