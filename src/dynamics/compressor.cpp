#include "dynamics/compressor.h"

#include <array>
#include <mutex>

#include "protocol/param_table.h"
#include "protocol/write_path.h"

namespace dsp {
namespace {

struct CompressorState {
  mutable std::mutex mutex;  // guards values
  std::array<DynamicsValues, kCompressorChannels> values{};
  CompressorState() { values.fill(DynamicsValues{0, 0, 0, 0}); }
};

ParamKey CompressorKey(int channel) {
  return channel == kRecordCompressor ? ParamKey{13, 10}
                                      : ParamKey{static_cast<uint8_t>(5 + channel), 27};
}

}  // namespace

void WriteCompressor(DspContext& ctx, int channel, float thresholdDb, float ratio, float attackMs,
                     float releaseMs) {
  if (channel < 0 || channel >= kCompressorChannels) return;
  const DynamicsValues v{thresholdDb, ratio, attackMs, releaseMs};
  {
    auto& state = ctx.Attached<CompressorState>();
    std::lock_guard lock(state.mutex);
    state.values[channel] = v;
  }
  const ParamKey key = CompressorKey(channel);
  // The model's derived values follow what was written, as a re-read of the image would give.
  ctx.model.SetModelValue(key, ModelCell{{FloatBits(thresholdDb), FloatBits(ratio),
                                          FloatBits(attackMs), FloatBits(releaseMs)}});
  const auto words = MakeDynamicsRecord(thresholdDb, ratio, attackMs, releaseMs);
  WriteRawWords(ctx, key.group, key.index, words);
}

DynamicsValues CompressorValues(const DspContext& ctx, int channel) {
  if (channel < 0 || channel >= kCompressorChannels) return {0, 0, 0, 0};
  auto& state = ctx.Attached<CompressorState>();
  std::lock_guard lock(state.mutex);
  return state.values[channel];
}

}  // namespace dsp
