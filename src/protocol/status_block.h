// What the console reads from the processor's 30-byte status block (reply 0E): the level meters,
// the music input's format, the pitch and the converter chips the About box names.
#pragma once

#include <array>

#include "protocol/context.h"

namespace dsp::status {

// Level meters: microphone inputs 1..4, then music left and right.
constexpr int kMeters = 6;
inline int Meter(const StatusBlock& s, int meter) {
  return s.at(static_cast<size_t>(meter));
}

// The music input's format 0..15 (names for 0..8) and the pitch, both in byte 7.
inline int InputFormat(const StatusBlock& s) {
  return s[7] & 0x0F;
}
// The name of an input format; null above 8.
const char* InputFormatName(int format);
inline int Pitch(const StatusBlock& s) {
  return (s[7] >> 4) - 5;
}

// Converter chips, in the order MIC, Music, CH12, CH34, CH56, CH78.
constexpr int kHardwareCodes = 6;
std::array<int, kHardwareCodes> HardwareCodes(const StatusBlock& s);

}  // namespace dsp::status
