#include "pages/music_effects.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/texts.h"
#include "protocol/context.h"
#include "protocol/wire.h"
#include "protocol/write_path.h"

namespace dsp::gui {

using K = key::MicChannelKeys;

const std::array<EffectRow, kEffectRows> kEffectTable = {{
    {"混响电平", "Reverb Level", &K::reverbLevel, 0, 100, EffectValue::Percent},
    {"混响预延时", "Reverb Predelay", &K::reverbPredelay, 2, 200, EffectValue::Milliseconds},
    {"混响时长", "Reverb Time", &K::reverbTime1, 0, 100, EffectValue::ReverbTime},
    {"回声电平", "Echo Level", &K::echoLevel, 0, 100, EffectValue::Percent},
    {"回声预延时", "Echo Predelay", &K::echoPredelay, 2, 200, EffectValue::Milliseconds},
    {"回声间隔", "Echo Time", &K::echoTime, 160, 260, EffectValue::Milliseconds},
    {"回声起始音量", "Echo Start Vol", &K::echoStart, 40, 100, EffectValue::Percent},
    {"回声衰减比例", "Echo Vol Decay", &K::echoDecay, 20, 90, EffectValue::Percent},
    {"话筒移频", "Shift Frequency", &K::shiftStep, 1, 8, EffectValue::ShiftFrequency},
}};

ParamKey EffectKey(int row, int channel) {
  const EffectRow& r = kEffectTable.at(static_cast<size_t>(row));
  return key::MicChannel(channel == 0 ? 0 : 1).*r.key;
}

int EffectPosition(const DspContext& ctx, int row, int channel) {
  const ParamKey key = EffectKey(row, channel);
  if (kEffectTable[row].value == EffectValue::Milliseconds)
    return static_cast<int>(std::trunc(ctx.model.ModelFloat(key)));
  return ctx.model.ModelInt(key);
}

QString EffectValueText(int row, int position, int language) {
  switch (kEffectTable.at(static_cast<size_t>(row)).value) {
    case EffectValue::Percent: return QString::asprintf("%d%%", position);
    case EffectValue::Milliseconds: return QString::asprintf("%dms", position);
    case EffectValue::ReverbTime: return QString::asprintf("%.0fms", position * 49.6 + 40);
    case EffectValue::ShiftFrequency:
      if (position <= 1) return Pick(language, "关闭", "Off");
      return QString::asprintf("%dHz", position);
  }
  return {};
}

void WriteEffect(DspContext& ctx, int row, int channel, int position) {
  const EffectRow& r = kEffectTable.at(static_cast<size_t>(row));
  const ParamKey key = EffectKey(row, channel);
  switch (r.value) {
    case EffectValue::Percent: SetParameter(ctx, key, position); break;
    case EffectValue::Milliseconds: SetParameter(ctx, key.group, key.index, double(position)); break;
    case EffectValue::ReverbTime:
      SetParameter(ctx, key, position);
      SetParameter(ctx, key::MicChannel(channel == 0 ? 0 : 1).reverbTime2, position);
      break;
    case EffectValue::ShiftFrequency: WriteShiftFrequency(ctx, channel, position); break;
  }
}

uint32_t ShiftDelaySamples(int v) {
  const float ms = static_cast<float>(1000.0 / (4.0 * v) - 25.0);
  return static_cast<uint32_t>(std::trunc(double(ms) * 48000.0 / 1000.0 + 0.5));
}

void WriteShiftFrequency(DspContext& ctx, int channel, int v) {
  const key::MicChannelKeys keys = key::MicChannel(channel == 0 ? 0 : 1);
  const ParamKey step = keys.shiftStep, delay = keys.shiftDelay, off = keys.shiftOff;
  // The page keeps the shifter as its Hz value in the phase-step cell, while the image keeps the
  // device words; the cell is set last so a raw write cannot overwrite it.
  if (v == 1) {
    const uint32_t on[] = {1};
    WriteRawWords(ctx, off.group, off.index, on);
    ctx.model.SetModelValue(step, ModelCell::Int(v));
    return;
  }
  const uint32_t zero[] = {0};
  WriteRawWords(ctx, off.group, off.index, zero);
  const uint32_t phase[] = {FloatBits(static_cast<float>(v * 2.0 * std::numbers::pi / 48000.0))};
  WriteRawWords(ctx, step.group, step.index, phase);
  const uint32_t samples[] = {ShiftDelaySamples(v)};
  WriteRawWords(ctx, delay.group, delay.index, samples);
  ctx.model.SetModelValue(step, ModelCell::Int(v));
}

QString InputFormatText(int nibble) {
  static const char* const kFormats[] = {"STEREO", "AC3",    "DTS",    "DTS-CD",      "E-AC3",
                                         "DOLBY-HD", "DTS-HR", "DTS-HD", "LPCM MultiCh"};
  if (nibble < 0 || nibble > 8) return {};
  return QString::fromLatin1(kFormats[nibble]);
}

}  // namespace dsp::gui
