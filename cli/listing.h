#pragma once

#include <string>

#include "protocol/parameter_model.h"

namespace dspctl {

// One row: "KEY<TAB>NAME<TAB>KIND<TAB>VALUE" (no newline), or its JSON object. With describe, the
// object also says whether the key is writable and gives a writable key's range, step, unit and
// both names.
std::string ParameterLine(const dsp::ParameterModel& model, const dsp::ParamRow& row);
std::string ParameterJson(const dsp::ParameterModel& model, const dsp::ParamRow& row,
                          bool describe = false);

// Every table row with its model value: "KEY<TAB>NAME<TAB>KIND<TAB>VALUE" lines, or a JSON array
// of {"key","name","kind","value"} objects (described as above with describe).
void PrintParameterList(const dsp::ParameterModel& model, bool json, bool describe = false);
// The reference page docs/parameters.md.
void PrintParameterMarkdown(const dsp::ParameterModel& model);

}  // namespace dspctl
