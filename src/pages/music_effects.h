// The microphone channel effect parameters of the microphone/music page: the nine rows of its
// effect list (key per channel, slider range, value text), how a position is written, and the
// frequency shifter, which is written as three raw words.
#pragma once

#include <QString>
#include <array>

#include "protocol/param_keys.h"

namespace dsp {
class DspContext;
}

namespace dsp::gui {

enum class EffectValue { Percent, Milliseconds, ReverbTime, ShiftFrequency };

struct EffectRow {
  const char* chinese;
  const char* english;
  ParamKey key::MicChannelKeys::*key;  // the same member for channel A and channel B
  int minimum, maximum;
  EffectValue value;
};

constexpr int kEffectRows = 9;
constexpr int kReverbTimeRow = 2, kShiftRow = 8;
extern const std::array<EffectRow, kEffectRows> kEffectTable;

// channel 0 = A, 1 = B.
ParamKey EffectKey(int row, int channel);
// The row's position as the model holds it (milliseconds truncated).
int EffectPosition(const DspContext& ctx, int row, int channel);
QString EffectValueText(int row, int position, int language);
// Writes a position: percentages as integers, milliseconds as floats, the reverb time to both of
// its keys, the shifter through WriteShiftFrequency.
void WriteEffect(DspContext& ctx, int row, int channel, int position);

// Shifter value v of a channel: 1 switches it off (only the off word goes out), 2..8 Hz switch it
// on and set the phase step v * 2 pi / 48000 and the delay of 1000 / (4 v) - 25 ms in samples.
void WriteShiftFrequency(DspContext& ctx, int channel, int v);
uint32_t ShiftDelaySamples(int v);

// Name of the digital input format in the low four bits of status byte 7; empty above 8.
QString InputFormatText(int nibble);

}  // namespace dsp::gui
