#include "speakers/delay.h"

#include <algorithm>

#include "eq/eq_banks.h"
#include "eq/eq_filter.h"
#include "protocol/param_keys.h"
#include "protocol/write_path.h"

namespace dsp {
namespace {

bool ValidOutput(int i) {
  return i >= 0 && i < kOutputCount;
}

constexpr float kCrossoverQ = 0.707f;

}  // namespace

void SetDelayMode(DspContext& ctx, int output, int mode) {
  if (!ValidOutput(output)) return;
  mode = mode == kDelayModeChannel ? kDelayModeChannel : kDelayModeHighFrequency;
  const ParamKey modeKey = key::Output(output).delayMode;
  const uint32_t words[2] = {FloatBits(1.0f),
                             FloatBits(mode == kDelayModeHighFrequency ? 1.0f : 0.0f)};
  WriteRawWords(ctx, modeKey, words);
  ctx.model.SetModelValue(modeKey, ModelCell::Int(mode));
  SetHfDelayFrequency(ctx, output, HfDelayStep(ctx, output));
}

int DelayMode(const DspContext& ctx, int output) {
  if (!ValidOutput(output)) return kDelayModeHighFrequency;
  const int cell = ctx.model.ModelInt(key::Output(output).delayMode);
  return cell == kDelayModeChannel ? kDelayModeChannel : kDelayModeHighFrequency;
}

void SetHfDelayFrequency(DspContext& ctx, int output, int step) {
  if (!ValidOutput(output)) return;
  step = std::clamp(step, 0, kHfDelaySteps - 1);
  const bool highFrequency = DelayMode(ctx, output) == kDelayModeHighFrequency;
  const int bank = kFirstChannelBank + output;
  SendEqBand(ctx, bank, kHfDelayLowRecord, highFrequency ? kEqHighPass : kEqPeaking,
             HfDelayFrequency(step), 0.0f, kCrossoverQ);
  SendEqBand(ctx, bank, kHfDelayHighRecord, highFrequency ? kEqLowPass : kEqPeaking,
             HfDelayFrequency(step) + 500, 0.0f, kCrossoverQ);
}

int HfDelayStep(const DspContext& ctx, int output) {
  if (!ValidOutput(output)) return 0;
  const int frequency = ReadEqBand(ctx, kFirstChannelBank + output, kHfDelayLowRecord).frequency;
  for (int s = 0; s < kHfDelaySteps; ++s)
    if (HfDelayFrequency(s) == frequency) return s;
  return 0;
}

}  // namespace dsp
