#include "dynamics/mic_effects.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "protocol/param_keys.h"
#include "protocol/wire.h"
#include "protocol/write_path.h"

namespace dsp {
namespace {
key::MicChannelKeys Keys(int channel) {
  return key::MicChannel(channel == 0 ? 0 : 1);
}
}  // namespace

void WriteReverbTime(DspContext& ctx, int channel, int position) {
  const key::MicChannelKeys keys = Keys(channel);
  SetParameter(ctx, keys.reverbTime1, position);
  SetParameter(ctx, keys.reverbTime2, position);
}

uint32_t ShiftDelaySamples(int v) {
  const float ms = static_cast<float>(1000.0 / (4.0 * v) - 25.0);
  return static_cast<uint32_t>(std::trunc(double(ms) * 48000.0 / 1000.0 + 0.5));
}

void WriteShiftFrequency(DspContext& ctx, int channel, int v) {
  v = std::clamp(v, 1, 8);
  const key::MicChannelKeys keys = Keys(channel);
  // The model keeps the shifter as its Hz value in the phase-step cell, while the image keeps the
  // device words; the cell is set last so a raw write cannot overwrite it.
  if (v == 1) {
    const uint32_t on[] = {1};
    WriteRawWords(ctx, keys.shiftOff, on);
    ctx.model.SetModelValue(keys.shiftStep, ModelCell::Int(v));
    return;
  }
  const uint32_t zero[] = {0};
  WriteRawWords(ctx, keys.shiftOff, zero);
  const uint32_t phase[] = {FloatBits(static_cast<float>(v * 2.0 * std::numbers::pi / 48000.0))};
  WriteRawWords(ctx, keys.shiftStep, phase);
  const uint32_t samples[] = {ShiftDelaySamples(v)};
  WriteRawWords(ctx, keys.shiftDelay, samples);
  ctx.model.SetModelValue(keys.shiftStep, ModelCell::Int(v));
}

}  // namespace dsp
