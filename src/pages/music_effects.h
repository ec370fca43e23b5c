// The microphone channel effect parameters of the microphone/music page: the nine rows of its
// effect list (key per channel, slider range, value text) and how a position is written (the
// reverb time and the frequency shifter through the core's effect writes).
#pragma once

#include <QString>
#include <array>

#include "dynamics/mic_effects.h"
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
// The rows of the effect list (control 1141), in list order.
extern const std::array<EffectRow, kEffectRows> EffectParameterList;

// channel 0 = A, 1 = B.
ParamKey EffectKey(int row, int channel);
// The row's position as the model holds it (milliseconds truncated).
int EffectPosition(const DspContext& ctx, int row, int channel);
QString EffectValueText(int row, int position, int language);
// Writes a position: percentages as integers, milliseconds as floats, the reverb time to both of
// its keys, the shifter through WriteShiftFrequency.
void WriteEffect(DspContext& ctx, int row, int channel, int position);

}  // namespace dsp::gui
