/*
 * Builds a grid row of caption label, horizontal slider and right-aligned value label in three
 * adjacent columns, each tagged with its id from the layout. Show moves the slider and sets the
 * value text without emitting the slider's signals.
 */
#include "widgets/slider_row.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>

#include "widgets/control_id.h"

namespace dsp::gui {

void SliderRow::Show(int position, const QString& text) const {
  {
    // Blocking signals keeps handlers connected to the slider from firing on a programmatic move.
    const QSignalBlocker quiet(slider);
    slider->setValue(position);
  }
  value->setText(text);
}

SliderRow AddSliderRow(QGridLayout* grid, int row, int column, const SliderRowLayout& layout) {
  QWidget* parent = grid->parentWidget();
  SliderRow r;
  r.caption = Tagged(new QLabel(parent), layout.captionId);
  r.slider = Tagged(new QSlider(Qt::Horizontal, parent), layout.sliderId);
  r.value = Tagged(new QLabel(parent), layout.valueId);
  r.slider->setRange(layout.minimum, layout.maximum);
  r.slider->setMinimumWidth(layout.sliderWidth);
  // The label is sized to the widest value text plus 4 pixels, so its width does not jump as the
  // value changes.
  const int widest =
      QFontMetrics(r.value->font()).horizontalAdvance(QString::fromUtf8(layout.widestValue));
  r.value->setMinimumWidth(widest + 4);
  r.value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  grid->addWidget(r.caption, row, column);
  grid->addWidget(r.slider, row, column + 1);
  grid->addWidget(r.value, row, column + 2);
  // Only the slider column stretches, taking any spare width.
  grid->setColumnStretch(column + 1, 1);
  return r;
}

}  // namespace dsp::gui
