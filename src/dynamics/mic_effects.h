// The microphone channel effect writes that are more than one plain parameter: the reverb time,
// kept in two keys, and the frequency shifter, written as three raw words.
#pragma once

#include <cstdint>

#include "protocol/context.h"

namespace dsp {

// channel 0 = A, 1 = B. The same position goes to both reverb time keys.
void WriteReverbTime(DspContext& ctx, int channel, int position);

// Shifter value v of a channel: 1 switches it off (only the off word goes out), 2..8 Hz switch it
// on and set the phase step v * 2 pi / 48000 and the delay of 1000 / (4 v) - 25 ms in samples.
// The model keeps v in the phase-step cell.
void WriteShiftFrequency(DspContext& ctx, int channel, int v);
uint32_t ShiftDelaySamples(int v);

}  // namespace dsp
