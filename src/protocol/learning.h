// Infrared key learning as the link sees it: starting it for one key slot, and stopping it so
// that the stop reaches the processor at once and a key that still arrives is not taken.
#pragma once

#include <atomic>

#include "protocol/context.h"

namespace dsp {

// Per-context learning state (DspContext::Attached).
struct LearningState {
  // Set by StopLearning, cleared by StartLearning: a learned key reported meanwhile is dropped.
  std::atomic<bool> cancelled{false};
};

// Command 60 k: the processor waits for key slot k (1..25) on the remote.
void StartLearning(DspContext& ctx, int slot);
// Command 61, sent before anything queued and without waiting for the answer to 60 k (that
// answer is the key, which may never come).
void StopLearning(DspContext& ctx);
// False after StopLearning until the next StartLearning.
bool LearnedKeyWanted(const DspContext& ctx);

}  // namespace dsp
