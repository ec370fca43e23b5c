#include "dynamics/features.h"

#include <atomic>
#include <cmath>
#include <mutex>

#include "dynamics/compressor.h"
#include "protocol/filter_memory.h"
#include "protocol/param_table.h"
#include "protocol/write_path.h"

namespace dsp {
namespace {

constexpr uint32_t kMaxBassCoefficient3 = 0x3F7D554A;  // 0.98958266
constexpr uint32_t kMaxBassCoefficient4 = 0xBFFEA8DC;  // -1.9895282

struct MaxBassState {
  std::mutex mutex;  // guards previous and serialises whole SetMaxBass calls
  float previous = 0;
};

void WriteOne(DspContext& ctx, uint8_t group, uint8_t index, uint32_t word) {
  WriteRawWords(ctx, group, index, std::span(&word, 1));
}

}  // namespace

LevelBlock MakeMaxBassBlock(float levelDb) {
  return MakeLevelBlock(levelDb, kMaxBassCoefficient3, kMaxBassCoefficient4);
}

void SetMaxBass(DspContext& ctx, float levelDb) {
  auto& state = ctx.Attached<MaxBassState>();
  std::lock_guard lock(state.mutex);

  ctx.model.SetModelValue({1, 44}, ModelCell::Int(TruncToInt(levelDb)));
  uint8_t bytes[4];
  WriteBe32(bytes, FloatBits(levelDb));
  ctx.model.WriteFilter(kMaxBassLevelOffset, bytes);
  WriteMemory(ctx, kMaxBassLevelOffset, 4, bytes);

  const LevelBlock block = MakeMaxBassBlock(levelDb);
  const float d = LevelGain(levelDb);
  const float e = static_cast<float>(1.0 / static_cast<double>(d));
  const uint32_t dw = FloatBits(d), ew = FloatBits(e);

  ctx.coalesceWrites = false;
  if (levelDb > state.previous) {
    WriteOne(ctx, 1, 68, ew);
    WriteRawWords(ctx, 1, 71, block);
    WriteOne(ctx, 1, 69, dw);
    WriteOne(ctx, 1, 41, ew);
    WriteRawWords(ctx, 1, 44, block);
    WriteOne(ctx, 1, 42, dw);
  } else {
    WriteRawWords(ctx, 1, 71, block);
    WriteOne(ctx, 1, 69, dw);
    WriteOne(ctx, 1, 68, ew);
    WriteRawWords(ctx, 1, 44, block);
    WriteOne(ctx, 1, 42, dw);
    WriteOne(ctx, 1, 41, ew);
  }
  ctx.coalesceWrites = true;
  state.previous = levelDb;
}

float MaxBassPreviousLevel(const DspContext& ctx) {
  auto& state = ctx.Attached<MaxBassState>();
  std::lock_guard lock(state.mutex);
  return state.previous;
}

void WriteAutoLevel(DspContext& ctx, float thresholdDb, float ratio, float attackMs,
                    float releaseMs) {
  if (!DynamicsWritable(thresholdDb, ratio, attackMs, releaseMs)) {
    ctx.Debug("WriteAutoLevel: values out of range, not written");
    return;
  }
  ctx.model.SetModelValue({4, 14}, ModelCell{{FloatBits(thresholdDb), FloatBits(ratio),
                                              FloatBits(attackMs), FloatBits(releaseMs)}});
  const auto words = MakeDynamicsRecord(thresholdDb, ratio, attackMs, releaseMs);
  WriteRawWords(ctx, 4, 14, words);
}

}  // namespace dsp
