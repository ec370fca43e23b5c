/*
 * Builds and sends the records of the compressors and the other dynamics processors. A whole write
 * stores the four values in the model and sends a freshly computed record. A move starts from the
 * words the model holds for the record, swaps in one recomputed word, and sends the result to one
 * or several keys. The slider helpers map values to positions and display text, so every page
 * rounds the same way.
 */
#include "dynamics/compressor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "protocol/param_keys.h"
#include "protocol/param_table.h"
#include "protocol/write_path.h"

namespace dsp {
// Channel 8 maps to the record output's compressor and every other channel to
// key::Output(channel), so callers check the range first.
ParamKey CompressorKey(int channel) {
  return channel == kRecordCompressor ? key::kRecord.comp : key::Output(channel).comp;
}

namespace {

// The word of the record that each setting owns.
constexpr int kSettingWord[kCompressorSettings] = {0, 2, 5, 6};

}  // namespace

bool DynamicsWritable(float thresholdDb, float ratio, float attackMs, float releaseMs) {
  // A ratio of 0 or a time of 0 would put an infinity or a NaN into the processor's record.
  return std::isfinite(thresholdDb) && std::isfinite(ratio) && std::isfinite(attackMs) &&
         std::isfinite(releaseMs) && ratio > 0 && attackMs > 0 && releaseMs > 0;
}

void WriteCompressor(DspContext& ctx, int channel, float thresholdDb, float ratio, float attackMs,
                     float releaseMs) {
  // An out-of-range channel is dropped silently, unlike bad values, which are logged.
  if (channel < 0 || channel >= kCompressorChannels) return;
  if (!DynamicsWritable(thresholdDb, ratio, attackMs, releaseMs)) {
    ctx.Debug("WriteCompressor: values out of range, not written");
    return;
  }
  const ParamKey key = CompressorKey(channel);
  // The model gets the four values before the record goes out, so CompressorValues reflects this
  // write immediately.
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

std::array<uint32_t, kMaxRecordValues> MovedDynamicsRecord(const DspContext& ctx, ParamKey record,
                                                           CompressorSetting which, float value) {
  std::array<uint32_t, kMaxRecordValues> words{};
  const ImageRecordSpec* held = FindImageRecord(record);
  // When the key has no image record, an all-zero array comes back.
  if (!held) return words;
  // Words past the record's count, or past kMaxRecordValues, stay zero.
  for (int n = 0; n < held->count && n < kMaxRecordValues; ++n)
    words[n] = ctx.model.WireWord(*held, n);
  // The moved setting's word as a fresh record computes it; the other settings' values do not
  // enter it.
  const DynamicsValues moved = WithSetting(DynamicsValues{}, which, value);
  const auto fresh =
      MakeDynamicsRecord(moved.thresholdDb, moved.ratio, moved.attackMs, moved.releaseMs);
  // kSettingWord picks the word the moved setting owns. Moving Attack, for example, replaces word
  // 5 of the held record with word 5 of the fresh one.
  const int w = kSettingWord[static_cast<int>(which)];
  words[w] = fresh[w];
  return words;
}

void MoveDynamicsTo(DspContext& ctx, ParamKey source, std::span<const ParamKey> targets,
                    CompressorSetting which, float value) {
  const DynamicsValues v = WithSetting(ctx.model.Dynamics(source), which, value);
  // The check runs on the same values MovedDynamicsRecord computes its fresh record from, not on
  // v, so it screens exactly the inputs of the word that will be recomputed.
  const DynamicsValues moved = WithSetting(DynamicsValues{}, which, value);
  if (!DynamicsWritable(moved.thresholdDb, moved.ratio, moved.attackMs, moved.releaseMs)) {
    ctx.Debug("MoveDynamics: value out of range, not written");
    return;
  }
  const auto words = MovedDynamicsRecord(ctx, source, which, value);
  // The model cell holds the source's values with the one setting replaced. Every target gets this
  // same cell and the same words, and an empty targets span writes nothing.
  const ModelCell cell{{FloatBits(v.thresholdDb), FloatBits(v.ratio), FloatBits(v.attackMs),
                        FloatBits(v.releaseMs)}};
  for (const ParamKey target : targets) {
    ctx.model.SetModelValue(target, cell);
    WriteRawWords(ctx, target.group, target.index, words);
  }
}

void MoveDynamics(DspContext& ctx, ParamKey record, CompressorSetting which, float value) {
  const ParamKey targets[] = {record};
  MoveDynamicsTo(ctx, record, targets, which, value);
}

void MoveCompressor(DspContext& ctx, int channel, CompressorSetting which, float value) {
  if (channel < 0 || channel >= kCompressorChannels) return;
  MoveDynamics(ctx, CompressorKey(channel), which, value);
}

DynamicsSlider DynamicsSliderRange(CompressorSetting which) {
  switch (which) {
    case CompressorSetting::Threshold:
      return {-60, 0, 0};
    case CompressorSetting::Ratio:
      return {10, 300, 10};
    case CompressorSetting::Attack:
      return {1, 100, 1};
    case CompressorSetting::Release:
      break;
  }
  return {1, 1000, 100};
}

int DynamicsSliderPosition(CompressorSetting which, float value) {
  const DynamicsSlider r = DynamicsSliderRange(which);
  // The ratio slider counts tenths, so a ratio of 4.0 becomes position 40.
  const double scaled = static_cast<double>(value) * (which == CompressorSetting::Ratio ? 10 : 1);
  if (std::isnan(scaled)) return r.low;
  // The hundredth of slack lifts a read-back ratio of 29.99998 (299.9998 in tenths) to 300.0098,
  // which floors to 300; a 99.9968 ms release floors to 100. The result is then held to the
  // slider's range.
  return static_cast<int>(std::clamp(std::floor(scaled + 1e-2), double(r.low), double(r.high)));
}

float DynamicsSliderValue(CompressorSetting which, int position) {
  return which == CompressorSetting::Ratio ? static_cast<float>(position) / 10.0f
                                           : static_cast<float>(position);
}

std::string DynamicsValueText(CompressorSetting which, float value) {
  char text[40];
  if (which == CompressorSetting::Ratio) {
    std::snprintf(text, sizeof text, "%.1f:1", static_cast<double>(value));
    return text;
  }
  const char* unit = which == CompressorSetting::Threshold ? "dB" : "ms";
  // Rounding to tenths decides the format. 2.46 ms becomes 2.5 and prints "2.5ms"; 99.9968 becomes
  // 100.0 and prints "100ms". Adding 0.0 turns the -0 produced by a value like -0.04 into 0.
  const double tenths = std::round(static_cast<double>(value) * 10.0) / 10.0 + 0.0;  // no "-0"
  const bool whole = tenths == std::round(tenths);
  std::snprintf(text, sizeof text, whole ? "%.0f%s" : "%.1f%s", tenths, unit);
  return text;
}

DynamicsValues CompressorValues(const DspContext& ctx, int channel) {
  if (channel < 0 || channel >= kCompressorChannels) return {0, 0, 0, 0};
  return ctx.model.Dynamics(CompressorKey(channel));
}

}  // namespace dsp
