#include "protocol/wire.h"

#include <bit>
#include <cmath>
#include <limits>

namespace dsp {

uint32_t FloatBits(float f) {
  return std::bit_cast<uint32_t>(f);
}
float BitsFloat(uint32_t bits) {
  return std::bit_cast<float>(bits);
}

int32_t TruncToInt(double d) {
  if (std::isnan(d)) return 0;
  if (d >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (d <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(d);
}
int32_t TruncToInt(float f) {
  return TruncToInt(static_cast<double>(f));
}

uint32_t EncodeHundredths(int32_t v) {
  if (v == 0) return 0;
  // The tiny bias makes a value we wrote read back as the same integer after truncation.
  const float f = static_cast<float>(static_cast<double>(static_cast<float>(v) / 100.0f) + 1e-7);
  return FloatBits(f);
}
// The product is taken at the processor's historical (wider than single) precision: a plain
// 0.65f then reads as 64, and only values written with the bias read back unchanged.
int32_t DecodeHundredths(uint32_t wire) {
  return TruncToInt(static_cast<double>(BitsFloat(wire)) * 100.0);
}

uint32_t EncodeByte(int32_t v) {
  return static_cast<uint32_t>(v) & 0xFFu;
}
int32_t DecodeByte(uint32_t wire) {
  return static_cast<int32_t>(wire & 0xFFu);
}

uint32_t EncodeDelayMs(float ms) {
  const double samples = static_cast<double>(ms) * kSampleRate / 1000.0 + 0.5;
  if (std::isnan(samples) || samples <= 0.0) return 0;
  if (samples >= 4294967295.0) return 0xFFFFFFFFu;
  return static_cast<uint32_t>(samples);
}
float DecodeDelayMs(uint32_t wire) {
  return static_cast<float>(static_cast<double>(wire) * 1000.0 / kSampleRate);
}

uint32_t EncodeTenThousandths(int32_t v) {
  return FloatBits(static_cast<float>(v) / 10000.0f);
}
int32_t DecodeTenThousandths(uint32_t wire) {
  return TruncToInt(static_cast<double>(BitsFloat(wire)) * 10000.0);
}

std::string HexBytes(std::span<const uint8_t> bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 3);
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i) out.push_back(' ');
    out.push_back(kDigits[bytes[i] >> 4]);
    out.push_back(kDigits[bytes[i] & 0xF]);
  }
  return out;
}

}  // namespace dsp
