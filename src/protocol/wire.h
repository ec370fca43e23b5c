// Big-endian byte helpers and the value conversions between model units and wire words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace dsp {

constexpr int kSampleRate = 48000;

inline uint32_t ReadBe32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}
inline void WriteBe32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}
inline uint16_t ReadBe16(const uint8_t* p) {
  return static_cast<uint16_t>((p[0] << 8) | p[1]);
}
inline void WriteBe16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}

uint32_t FloatBits(float f);
float BitsFloat(uint32_t bits);

// Truncation toward zero that stays defined for NaN and out-of-range values coming from a
// processor or a file we do not control.
int32_t TruncToInt(float f);
int32_t TruncToInt(double d);

enum class ParamKind : uint8_t {
  Special = 0,
  Hundredths = 1,
  Float = 2,
  Byte = 3,
  DelayMs = 4,
  TenThousandths = 5,
};

// One model cell as the generic path sees it: an integer for kinds 1, 3, 5 and a float for
// kinds 2 and 4, both kept in the same 32 bits.
uint32_t EncodeHundredths(int32_t v);
int32_t DecodeHundredths(uint32_t wire);
uint32_t EncodeByte(int32_t v);
int32_t DecodeByte(uint32_t wire);
uint32_t EncodeDelayMs(float ms);
float DecodeDelayMs(uint32_t wire);
uint32_t EncodeTenThousandths(int32_t v);
int32_t DecodeTenThousandths(uint32_t wire);

// Hex text "09 00 01 0E" (uppercase, one space between bytes).
std::string HexBytes(std::span<const uint8_t> bytes);

}  // namespace dsp
