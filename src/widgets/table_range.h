// Slider ranges from the parameter table, the one place that knows each parameter's range.
#pragma once

#include <QAbstractSlider>
#include <cmath>

#include "protocol/param_meta.h"

namespace dsp::gui {

// scale: slider positions per unit of the parameter (10 for a slider in tenths of a millisecond).
inline void SetTableRange(QAbstractSlider* slider, ParamKey key, double scale = 1) {
  if (const ParamRow* row = FindParam(key)) {
    const ParamMeta& m = Meta(*row);
    slider->setRange(static_cast<int>(std::lround(m.minimum * scale)),
                     static_cast<int>(std::lround(m.maximum * scale)));
  }
}

}  // namespace dsp::gui
