// What a person or a tool needs to write a parameter: the range new writes are held to, the step
// of the controls, the unit and decimals of its display, and the name a person reads in both
// languages. Kept with the parameter table (param_table.cpp) and read by every control, the
// command line, the documentation and the edit history.
#pragma once

#include <string>

#include "protocol/param_table.h"

namespace dsp {

struct ParamMeta {
  double minimum = 0;
  double maximum = 0;
  double step = 1;
  std::string unit;  // "%", "dB", "Hz", "ms", or empty
  int decimals = 0;  // digits after the point in the value text
  std::string zh;    // the name in Chinese
  std::string en;    // the name in English, lower case first so it reads inside a sentence
};

// The row's metadata; all zero and unnamed for a row that only its own operation writes.
const ParamMeta& Meta(const ParamRow& row);
// Rows one write can change: every row with a model cell, and the pitch, which has its own
// write. Their metadata is complete.
bool Writable(const ParamRow& row);

// True when value lies inside the row's range, and on its steps where they are coarser than one
// (an on/off value of 0 or 100 takes nothing between). Integer kinds also need a whole value.
// Values outside that a file or the processor holds are shown and kept; only new writes are held.
bool InRange(const ParamRow& row, double value);
// A value held to the row's range (for a slider that cannot show a held value beyond its ends).
double ClampToRange(const ParamRow& row, double value);
// "0..100 %", "1.4..100 ms", "0..100 in steps of 100": the range as the command line and the
// reference page name it.
std::string RangeText(const ParamRow& row);
// The value text of a model value: its decimals, then its unit ("61 Hz", "2.5 ms", "40%").
std::string ValueText(const ParamRow& row, double value);
// The name a person reads (language 0 Chinese, 1 English); the dotted name for a row without one.
const std::string& DisplayName(const ParamRow& row, int language);

}  // namespace dsp
