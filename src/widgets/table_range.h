// Slider ranges from the parameter table, the one place that knows each parameter's range.
#pragma once

#include <QAbstractSlider>
#include <algorithm>
#include <cmath>
#include <utility>

#include "protocol/param_meta.h"

namespace dsp::gui {

// The row's range in whole positions; {0, 0} for a key the table does not know.
inline std::pair<int, int> TableRange(ParamKey key, double scale = 1) {
  if (const ParamRow* row = FindParam(key)) {
    const ParamMeta& m = Meta(*row);
    return {static_cast<int>(std::lround(m.minimum * scale)),
            static_cast<int>(std::lround(m.maximum * scale))};
  }
  return {0, 0};
}

// A model value as a slider of that range shows it (a file may hold one beyond the ends).
inline int ClampToTable(ParamKey key, double value) {
  const auto [lo, hi] = TableRange(key);
  return std::clamp(static_cast<int>(std::lround(value)), lo, hi);
}

// scale: slider positions per unit of the parameter (10 for a slider in tenths of a millisecond).
inline void SetTableRange(QAbstractSlider* slider, ParamKey key, double scale = 1) {
  if (FindParam(key)) {
    const auto [lo, hi] = TableRange(key, scale);
    slider->setRange(lo, hi);
  }
}

}  // namespace dsp::gui
