// The delay mode of each output and the crossover of its high-frequency delay, built from
// records 13 and 14 of the output's equalizer bank.
#pragma once

#include <string_view>

#include "protocol/context.h"

namespace dsp {

constexpr int kOutputCount = 8;
constexpr int kDelayModeHighFrequency = 0, kDelayModeChannel = 1;
constexpr int kHfDelaySteps = 26;  // step s: 500 + 100 s Hz / 1000 + 100 s Hz
constexpr int kHfDelayLowRecord = 13, kHfDelayHighRecord = 14;

constexpr int HfDelayFrequency(int step) {
  return 500 + 100 * step;
}

// Installers align speakers by distance: sound covers 343 m a second, 0.343 m a millisecond.
constexpr double kSpeedOfSound = 343.0;
constexpr double DelayMetres(double ms) {
  return ms * kSpeedOfSound / 1000.0;
}
constexpr double DelayMsOfMetres(double metres) {
  return metres * 1000.0 / kSpeedOfSound;
}
// A typed delay in milliseconds: "12.5" and "12.5ms" are milliseconds, "2.5m" (or "2.5 m") is a
// distance. 0 when the text does not start with a number.
double DelayMsOfText(std::string_view text);

// Stores the mode, writes key::Output(i).delayMode and re-sends the crossover at the output's
// current step.
void SetDelayMode(DspContext& ctx, int output, int mode);
// The output's mode as the model holds it: what SetDelayMode wrote last, or what the last
// whole-image read found.
int DelayMode(const DspContext& ctx, int output);
// High-pass at step s on record 13, low-pass 500 Hz above on record 14 (both flat in channel
// delay mode). Steps outside 0..25 are held to the table.
void SetHfDelayFrequency(DspContext& ctx, int output, int step);
// The step whose frequency record 13 holds; 0 when none matches.
int HfDelayStep(const DspContext& ctx, int output);

}  // namespace dsp
