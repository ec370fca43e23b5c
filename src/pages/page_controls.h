// Small pieces the output, compressor and delay pages share besides those of the tool windows:
// slider positions from model values and number parsing of edit boxes.
#pragma once

#include <QPushButton>
#include <QString>
#include <algorithm>
#include <cmath>

#include "app/texts.h"
#include "app/tool_window_util.h"
#include "widgets/output_tabs.h"

namespace dsp::gui {

// A model value on a slider: fractions dropped, held to the range. Values read back from the
// processor's records come a hair short (29.99998 for 30, 99.9968 ms for the factory record's
// 100 ms release), which must not lose a whole step.
inline int SliderPosition(double value, int low, int high) {
  if (std::isnan(value)) return low;
  return static_cast<int>(std::clamp(std::floor(value + 1e-2), double(low), double(high)));
}

// The number at the start of a text ("12.5ms" reads 12.5); 0 when it does not start with one.
inline double LeadingNumber(const QString& text) {
  const QString t = text.trimmed();
  int end = 0;
  if (end < t.size() && (t[end] == '+' || t[end] == '-')) ++end;
  bool dot = false;
  while (end < t.size() && (t[end].isDigit() || (t[end] == '.' && !dot))) {
    dot = dot || t[end] == '.';
    ++end;
  }
  bool ok = false;
  const double v = t.left(end).toDouble(&ok);
  return ok ? v : 0.0;
}

}  // namespace dsp::gui
