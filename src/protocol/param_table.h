// The processor's parameter table: every scalar parameter, its conversion kind, its record in the
// device image and its default. One table, read by the model, the image builder, the dispatcher,
// the command line and the documentation.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/wire.h"

namespace dsp {

struct ParamKey {
  uint8_t group = 0;
  uint8_t index = 0;
  friend constexpr auto operator<=>(const ParamKey&, const ParamKey&) = default;
};

constexpr int kMaxRecordValues = 7;

// One parameter record of the image. 232 of them; 230 are also rows of the parameter table.
struct ImageRecordSpec {
  ParamKey key;
  ParamKind kind = ParamKind::Special;
  uint8_t count = 1;    // 4-byte values in the record
  bool inTable = true;  // (4, 16) and (4, 17) are carried in the image only
  bool hasWire = true;  // the pitch row (4, 21) has neither a model cell nor a wire slot
  uint16_t offset = 0;  // byte offset of the record inside the image
  std::array<uint32_t, kMaxRecordValues> defaults{};  // wire words of the default image
  std::string name;                                   // stable dotted name for people and tools
  std::string meaning;                                // one line for listings and docs

  bool HasModel() const { return inTable && hasWire && kind != ParamKind::Special; }
  uint16_t WireOffset() const { return static_cast<uint16_t>(offset + 3); }
  uint16_t Size() const { return static_cast<uint16_t>(3 + 4 * count); }
};

using ParamRow = ImageRecordSpec;

constexpr int kImageRecordCount = 232;
constexpr int kParameterCount = 230;

// All 232 image records in image order.
const std::vector<ImageRecordSpec>& ImageRecords();
// The 230 table rows in table order (pointers into ImageRecords()).
const std::vector<const ParamRow*>& ParameterTable();

// Linear search in table order; the first row whose group and index match wins.
const ParamRow* FindParam(ParamKey key);
inline const ParamRow* FindParam(int group, int index) {
  if (group < 0 || group > 255 || index < 0 || index > 255) return nullptr;
  return FindParam(ParamKey{static_cast<uint8_t>(group), static_cast<uint8_t>(index)});
}
const ParamRow* FindParamByName(std::string_view name);
// The record of a key in the image, table row or not.
const ImageRecordSpec* FindImageRecord(ParamKey key);

// The seven wire words of a dynamics record (compressor or automatic level): threshold in dB,
// 0, 1 - 1/ratio, 20, 0.05, attack and release coefficients at 48 samples per millisecond.
std::array<uint32_t, kMaxRecordValues> MakeDynamicsRecord(float thresholdDb, float ratio,
                                                          float attackMs, float releaseMs);

std::string_view KindName(ParamKind kind);

}  // namespace dsp
