/*
 * Keeps a per-context cancel flag that StartLearning clears, StopLearning sets, and the reply
 * handler checks through LearnedKeyWanted.
 */
#include "protocol/learning.h"

#include "protocol/write_path.h"

namespace dsp {

void StartLearning(DspContext& ctx, int slot) {
  ctx.Attached<LearningState>().cancelled = false;
  SendCommand(ctx, {cmd::kLearnKey, slot});
}

void StopLearning(DspContext& ctx) {
  // Set before the stop is sent, so a key that arrives meanwhile is dropped.
  ctx.Attached<LearningState>().cancelled = true;
  const uint8_t stop[] = {cmd::kStopLearning};
  SendPacket(ctx, stop, SendMode::Urgent);
}

bool LearnedKeyWanted(const DspContext& ctx) {
  return !ctx.Attached<LearningState>().cancelled;
}

}  // namespace dsp
