// The two writes only the features window makes: the microphone maximum bass level and the
// automatic music input level.
#pragma once

#include "dynamics/level_block.h"
#include "protocol/context.h"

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

}  // namespace dsp
