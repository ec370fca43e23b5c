// What the features window reads and writes beyond plain parameters: the microphone maximum bass
// level and switch, the automatic music input level, and the music low-pass enhancer's frequency,
// kept as a band of the music equalizer bank.
#pragma once

#include <array>

#include "dynamics/level_block.h"
#include "protocol/context.h"
#include "protocol/param_keys.h"

namespace dsp {

// The maximum-bass filter block for level L (dB, 0 or below).
LevelBlock MakeMaxBassBlock(float levelDb);

// Sets the maximum-bass level of both microphone channels. The six parameter writes leave in an
// order that depends on whether the level rises, so the processor never passes through a louder
// state than either end; they are never coalesced on the network queue.
void SetMaxBass(DspContext& ctx, float levelDb);
// The level the last SetMaxBass wrote (0 at start).
float MaxBassPreviousLevel(const DspContext& ctx);

// The automatic music input level's dynamics record (4, 14) and its derived model values.
void WriteAutoLevel(DspContext& ctx, float thresholdDb, float ratio, float attackMs,
                    float releaseMs);

// Switches the maximum bass of both microphone channels together.
void SetMicMaxBassOn(DspContext& ctx, bool on);
// On when the "off" flag of channel A is clear.
bool MicMaxBassOn(const DspContext& ctx);

// The three-band features equalizer, in band order low, middle, high: frequency then gain.
inline constexpr std::array<ParamKey, 6> kFeatureEqKeys = {
    key::kFeatureLowFrequency, key::kFeatureLowGain,       key::kFeatureMidFrequency,
    key::kFeatureMidGain,      key::kFeatureHighFrequency, key::kFeatureHighGain};
// The exciter's gain, harmony, mix and level.
inline constexpr std::array<ParamKey, 4> kExciterKeys = {key::kExciterGain, key::kExciterHarmony,
                                                         key::kExciterMix, key::kExciterLevel};

// The low-pass enhancer's frequency (Hz): the frequency of its band in the music bank.
int LowPassEnhancerFrequency(const DspContext& ctx);
// Writes that band as a low-pass filter (0 dB, Q 0.707) at hz.
void WriteLowPassEnhancerFrequency(DspContext& ctx, int hz);

}  // namespace dsp
