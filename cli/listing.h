#pragma once

#include <string>

#include "protocol/parameter_model.h"

namespace dspctl {

// One row: "KEY<TAB>NAME<TAB>KIND<TAB>VALUE" (no newline), or its JSON object.
std::string ParameterLine(const dsp::ParameterModel& model, const dsp::ParamRow& row);
std::string ParameterJson(const dsp::ParameterModel& model, const dsp::ParamRow& row);

// Every table row with its model value: "KEY<TAB>NAME<TAB>KIND<TAB>VALUE" lines, or a JSON array
// of {"key","name","kind","value"} objects.
void PrintParameterList(const dsp::ParameterModel& model, bool json);
// The reference page docs/parameters.md.
void PrintParameterMarkdown(const dsp::ParameterModel& model);

}  // namespace dspctl
