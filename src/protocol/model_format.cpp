#include "protocol/model_format.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

namespace dsp {
namespace {

bool IsDynamicsKey(ParamKey k) {
  return (k.group >= 5 && k.group <= 12 && k.index == 27) || (k.group == 13 && k.index == 10) ||
         (k.group == 4 && k.index == 14);
}

// Kind-0 keys whose model cell holds one derived integer.
bool IsDerivedIntKey(ParamKey k) {
  return (k.group >= 5 && k.group <= 12 && k.index == 17) || (k.group == 4 && k.index == 21) ||
         (k.group == 1 && (k.index == 44 || k.index == 38 || k.index == 65));
}

std::string Int(int32_t v) {
  return std::to_string(v);
}

std::string JsonNumber(float f) {
  if (!std::isfinite(f)) return "null";
  return FormatFloat(f);
}

}  // namespace

std::string FormatFloat(float f) {
  char buf[32];
  auto res = std::to_chars(buf, buf + sizeof buf, f);
  return std::string(buf, res.ptr);
}

std::string KeyText(ParamKey key) {
  return Int(key.group) + "." + Int(key.index);
}

std::string JsonString(std::string_view s) {
  // Text from a processor or a file may be anything: bytes that are not UTF-8 become U+FFFD, so
  // the output is always valid JSON.
  return nlohmann::json(std::string(s))
      .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

FormattedValue FormatModelValue(const ParameterModel& model, const ParamRow& row) {
  const ModelCell cell = model.ModelValue(row.key);
  switch (row.kind) {
    case ParamKind::Hundredths:
    case ParamKind::Byte:
    case ParamKind::TenThousandths:
      return {Int(cell.AsInt()), Int(cell.AsInt())};
    case ParamKind::Float:
    case ParamKind::DelayMs:
      return {FormatFloat(cell.AsFloat()), JsonNumber(cell.AsFloat())};
    case ParamKind::Special:
      break;
  }
  if (IsDynamicsKey(row.key)) {
    const DynamicsValues d = model.Dynamics(row.key);
    FormattedValue v;
    v.text = "threshold=" + FormatFloat(d.thresholdDb) + " ratio=" + FormatFloat(d.ratio) +
             " attack=" + FormatFloat(d.attackMs) + " release=" + FormatFloat(d.releaseMs);
    v.json = "{\"threshold\":" + JsonNumber(d.thresholdDb) + ",\"ratio\":" + JsonNumber(d.ratio) +
             ",\"attack\":" + JsonNumber(d.attackMs) + ",\"release\":" + JsonNumber(d.releaseMs) +
             "}";
    return v;
  }
  if (IsDerivedIntKey(row.key)) return {Int(cell.AsInt()), Int(cell.AsInt())};
  // No derived value: show the record's raw words.
  FormattedValue v;
  v.json = "[";
  for (int n = 0; n < row.count; ++n) {
    uint8_t b[4];
    WriteBe32(b, model.WireWord(row, n));
    const std::string hex = HexBytes(b);
    std::string compact;
    for (char c : hex)
      if (c != ' ') compact += c;
    // Appended piece by piece: GCC 12 at -O3 warns (-Wrestrict) inside libstdc++ about
    // `const char* + std::string`, which inserts at the front of the temporary.
    if (n) {
      v.text += ' ';
      v.json += ',';
    }
    v.text += compact;
    v.json += JsonString(compact);
  }
  v.json += "]";
  return v;
}

}  // namespace dsp
