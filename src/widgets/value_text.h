// The value texts beside sliders and on panels, written the same way on every window.
#pragma once

#include <QString>

namespace dsp::gui {

inline QString PercentText(int percent) {
  return QString::asprintf("%d%%", percent);
}
// Whole hertz.
inline QString HzText(double hz) {
  return QString::asprintf("%.0fHz", hz);
}
// Milliseconds with the given number of decimals.
inline QString MsText(double ms, int decimals) {
  return QString::asprintf("%.*fms", decimals, ms);
}

}  // namespace dsp::gui
