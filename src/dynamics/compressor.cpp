#include "dynamics/compressor.h"

#include <cmath>

#include "protocol/param_keys.h"
#include "protocol/param_table.h"
#include "protocol/write_path.h"

namespace dsp {
namespace {

ParamKey CompressorKey(int channel) {
  return channel == kRecordCompressor ? key::kRecord.comp : key::Output(channel).comp;
}

}  // namespace

bool DynamicsWritable(float thresholdDb, float ratio, float attackMs, float releaseMs) {
  // A ratio of 0 or a time of 0 would put an infinity or a NaN into the processor's record.
  return std::isfinite(thresholdDb) && std::isfinite(ratio) && std::isfinite(attackMs) &&
         std::isfinite(releaseMs) && ratio > 0 && attackMs > 0 && releaseMs > 0;
}

void WriteCompressor(DspContext& ctx, int channel, float thresholdDb, float ratio, float attackMs,
                     float releaseMs) {
  if (channel < 0 || channel >= kCompressorChannels) return;
  if (!DynamicsWritable(thresholdDb, ratio, attackMs, releaseMs)) {
    ctx.Debug("WriteCompressor: values out of range, not written");
    return;
  }
  const ParamKey key = CompressorKey(channel);
  ctx.model.SetModelValue(key, ModelCell{{FloatBits(thresholdDb), FloatBits(ratio),
                                          FloatBits(attackMs), FloatBits(releaseMs)}});
  const auto words = MakeDynamicsRecord(thresholdDb, ratio, attackMs, releaseMs);
  WriteRawWords(ctx, key.group, key.index, words);
}

DynamicsValues WithSetting(DynamicsValues v, CompressorSetting which, float value) {
  switch (which) {
    case CompressorSetting::Threshold:
      v.thresholdDb = value;
      break;
    case CompressorSetting::Ratio:
      v.ratio = value;
      break;
    case CompressorSetting::Attack:
      v.attackMs = value;
      break;
    case CompressorSetting::Release:
      v.releaseMs = value;
      break;
  }
  return v;
}

DynamicsValues CompressorValues(const DspContext& ctx, int channel) {
  if (channel < 0 || channel >= kCompressorChannels) return {0, 0, 0, 0};
  return ctx.model.Dynamics(CompressorKey(channel));
}

}  // namespace dsp
