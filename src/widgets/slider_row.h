// One row of a slider grid: the caption, the slider and the value text right of it, as every page
// and tool window lays out a level or a time. Rows added to one grid line up in columns.
#pragma once

class QGridLayout;
class QLabel;
class QSlider;
class QString;

namespace dsp::gui {

struct SliderRowLayout {
  int captionId = 0;  // control ids (language keys, tests)
  int sliderId = 0;
  int valueId = 0;
  int minimum = 0;
  int maximum = 100;
  const char* widestValue = "100%";  // the value column is wide enough for this text
  int sliderWidth = 100;             // the narrowest the slider may become
};

struct SliderRow {
  QLabel* caption = nullptr;
  QSlider* slider = nullptr;
  QLabel* value = nullptr;

  // Shows a position and its text without reporting it as a move.
  void Show(int position, const QString& text) const;
};

// Puts a row into grid at (row, column .. column + 2); the widgets are children of the grid's
// widget. The slider column is the one that stretches.
SliderRow AddSliderRow(QGridLayout* grid, int row, int column, const SliderRowLayout& layout);

}  // namespace dsp::gui
