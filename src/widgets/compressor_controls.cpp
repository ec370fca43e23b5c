/*
 * Builds one caption, slider and value row for each compressor setting and keeps each slider and
 * its value text in step. A user move converts the slider position to a value, rewrites the text
 * and reports the value through the Moved callback. Show sets the rows from held values with
 * signals blocked, so nothing is reported back.
 */
#include "widgets/compressor_controls.h"

#include <QGridLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>

#include "app/texts.h"
#include "widgets/slider_row.h"

namespace dsp::gui {

CompressorControls::CompressorControls(const Rows& rows, Moved moved, QWidget* parent)
    : QWidget(parent), rowTable_(rows), moved_(std::move(moved)) {
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setVerticalSpacing(2);
  for (int n = 0; n < kCompressorSettings; ++n) {
    const auto setting = static_cast<CompressorSetting>(n);
    const Row& ids = rowTable_[static_cast<size_t>(n)];
    const DynamicsSlider range = DynamicsSliderRange(setting);
    const SliderRow row = AddSliderRow(
        grid, n, 0,
        {ids.captionId, ids.sliderId, ids.valueId, range.low, range.high, "-60.5dB", 70});
    rows_[static_cast<size_t>(n)] = {row.caption, row.slider, row.value};
    // Until Show is called, each row stands at its range's start value.
    row.Show(range.start, QString::fromStdString(DynamicsValueText(
                              setting, DynamicsSliderValue(setting, range.start))));
    connect(row.slider, &QSlider::valueChanged, this, [this, setting](int position) {
      const float value = DynamicsSliderValue(setting, position);
      Value(setting)->setText(QString::fromStdString(DynamicsValueText(setting, value)));
      // The callback may be empty; the text is still updated.
      if (moved_) moved_(setting, value);
    });
  }
}

void CompressorControls::Show(const DynamicsValues& v) {
  // Values are listed by setting index, so this order must match CompressorSetting's.
  const float values[kCompressorSettings] = {v.thresholdDb, v.ratio, v.attackMs, v.releaseMs};
  for (int n = 0; n < kCompressorSettings; ++n) {
    const auto setting = static_cast<CompressorSetting>(n);
    Widgets& w = rows_[static_cast<size_t>(n)];
    // Without the blocker, setValue would fire valueChanged and report the held value as a move.
    const QSignalBlocker quiet(w.slider);
    w.slider->setValue(DynamicsSliderPosition(setting, values[n]));
    // The text comes from the held value, not the slider position, so a value the slider clamps
    // still shows as held.
    w.value->setText(QString::fromStdString(DynamicsValueText(setting, values[n])));
  }
}

void CompressorControls::Relabel(int language) {
  for (size_t n = 0; n < rows_.size(); ++n)
    rows_[n].caption->setText(Pick(language, rowTable_[n].zh, rowTable_[n].en));
}

std::vector<QAbstractSlider*> CompressorControls::Sliders() const {
  std::vector<QAbstractSlider*> out;
  for (const Widgets& w : rows_) out.push_back(w.slider);
  return out;
}

void CompressorControls::SetRowHidden(CompressorSetting which, bool hidden) {
  const Widgets& w = rows_[Index(which)];
  for (QWidget* widget : {static_cast<QWidget*>(w.caption), static_cast<QWidget*>(w.slider),
                          static_cast<QWidget*>(w.value)})
    widget->setHidden(hidden);
}

}  // namespace dsp::gui
