/*
 * Sends the features window's writes that take more than one plain parameter. SetMaxBass stores
 * the level in the model and in the filter memory, then writes a gain, a filter block and a second
 * gain for each microphone channel. A MaxBassState taken from the context remembers the last level
 * and serialises these calls. The remaining functions handle the automatic level record, the
 * microphone switch pair and one equalizer band.
 */
#include "dynamics/features.h"

#include <atomic>
#include <cmath>
#include <mutex>

#include "dynamics/compressor.h"
#include "eq/eq_banks.h"
#include "protocol/filter_memory.h"
#include "protocol/param_keys.h"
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

// The ramp's steps must all reach the processor in order: never coalesced on the network queue.
void WriteOne(DspContext& ctx, ParamKey key, uint32_t word) {
  WriteRawWords(ctx, key, std::span(&word, 1), Coalescing::Never);
}
void WriteBlock(DspContext& ctx, ParamKey key, std::span<const uint32_t> words) {
  WriteRawWords(ctx, key, words, Coalescing::Never);
}

}  // namespace

LevelBlock MakeMaxBassBlock(float levelDb) {
  return MakeLevelBlock(levelDb, kMaxBassCoefficient3, kMaxBassCoefficient4);
}

void SetMaxBass(DspContext& ctx, float levelDb) {
  auto& state = ctx.Attached<MaxBassState>();
  std::lock_guard lock(state.mutex);

  // The model cell keeps the level through TruncToInt, while the filter memory and the processor
  // get the float's exact bytes, big-endian.
  ctx.model.SetModelValue(key::MicChannel(0).maxBassFilter, ModelCell::Int(TruncToInt(levelDb)));
  uint8_t bytes[4];
  WriteBe32(bytes, FloatBits(levelDb));
  ctx.model.WriteFilter(kMaxBassLevelOffset, bytes);
  WriteMemory(ctx, kMaxBassLevelOffset, 4, bytes);

  const LevelBlock block = MakeMaxBassBlock(levelDb);
  const float d = LevelGain(levelDb);
  // e is the reciprocal of the linear gain d, computed in double and narrowed to float. At -6 dB,
  // d is about 0.501 and e about 1.995.
  const float e = static_cast<float>(1.0 / static_cast<double>(d));
  const uint32_t dw = FloatBits(d), ew = FloatBits(e);

  const key::MicChannelKeys a = key::MicChannel(0), b = key::MicChannel(1);
  // A rising level writes gain1 first; a falling or equal one writes it last. Channel B always
  // goes before channel A. Since previous starts at 0, a first call at or below 0 dB takes the
  // second order.
  if (levelDb > state.previous) {
    WriteOne(ctx, b.maxBassGain1, ew);
    WriteBlock(ctx, b.maxBassFilter, block);
    WriteOne(ctx, b.maxBassGain2, dw);
    WriteOne(ctx, a.maxBassGain1, ew);
    WriteBlock(ctx, a.maxBassFilter, block);
    WriteOne(ctx, a.maxBassGain2, dw);
  } else {
    WriteBlock(ctx, b.maxBassFilter, block);
    WriteOne(ctx, b.maxBassGain2, dw);
    WriteOne(ctx, b.maxBassGain1, ew);
    WriteBlock(ctx, a.maxBassFilter, block);
    WriteOne(ctx, a.maxBassGain2, dw);
    WriteOne(ctx, a.maxBassGain1, ew);
  }
  // Updated only after all six writes, while the lock is still held.
  state.previous = levelDb;
}

float MaxBassPreviousLevel(const DspContext& ctx) {
  auto& state = ctx.Attached<MaxBassState>();
  std::lock_guard lock(state.mutex);
  return state.previous;
}

void WriteAutoLevel(DspContext& ctx, float thresholdDb, float ratio, float attackMs,
                    float releaseMs) {
  // Same screening as WriteCompressor, but there is no channel: the record is always
  // key::kAutoLevel.
  if (!DynamicsWritable(thresholdDb, ratio, attackMs, releaseMs)) {
    ctx.Debug("WriteAutoLevel: values out of range, not written");
    return;
  }
  ctx.model.SetModelValue(key::kAutoLevel, ModelCell{{FloatBits(thresholdDb), FloatBits(ratio),
                                                      FloatBits(attackMs), FloatBits(releaseMs)}});
  const auto words = MakeDynamicsRecord(thresholdDb, ratio, attackMs, releaseMs);
  WriteRawWords(ctx, key::kAutoLevel, words);
}

namespace {
constexpr int kLowPassEnhancerBand = 10;  // record of the music bank that holds the filter
constexpr int kLowPassType = 2;
constexpr float kLowPassEnhancerQ = 0.707f;
}  // namespace

void SetMicMaxBassOn(DspContext& ctx, bool on) {
  // The key is an off flag, so switching on writes 0 to both channels.
  for (int ch = 0; ch < 2; ++ch) SetParameter(ctx, key::MicChannel(ch).maxBassOff, on ? 0 : 1);
}

bool MicMaxBassOn(const DspContext& ctx) {
  // Only channel A is read; SetMicMaxBassOn keeps both channels equal.
  return ctx.model.ModelInt(key::MicChannel(0).maxBassOff) == 0;
}

int LowPassEnhancerFrequency(const DspContext& ctx) {
  return ReadEqBand(ctx, kMusicBank, kLowPassEnhancerBand).frequency;
}

void WriteLowPassEnhancerFrequency(DspContext& ctx, int hz) {
  // Only hz comes from the caller; the band's type, gain and Q are fixed, so whatever the band
  // held before is replaced.
  SendEqBand(ctx, kMusicBank, kLowPassEnhancerBand, kLowPassType, hz, 0.0f, kLowPassEnhancerQ);
}

}  // namespace dsp
