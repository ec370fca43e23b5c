// Text and JSON forms of model values, shared by the command line listings.
#pragma once

#include <string>

#include "protocol/parameter_model.h"

namespace dsp {

struct FormattedValue {
  std::string text;  // "50", "2", "threshold=0 ratio=30 attack=1 release=100", "3F800000 ..."
  std::string json;  // a JSON value: number, object or array of hex strings
};

FormattedValue FormatModelValue(const ParameterModel& model, const ParamRow& row);
std::string KeyText(ParamKey key);  // "1.14"
std::string JsonString(std::string_view s);
std::string FormatFloat(float f);  // shortest text that reads back as the same float

}  // namespace dsp
