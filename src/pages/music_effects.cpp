/*
 * Defines the nine effect rows of the microphone/music page and the operations on them, each
 * looked up by row number in EffectParameterList. A row stores a member pointer into
 * MicChannelKeys, so one row serves both channels: EffectKey picks channel A's or B's key set and
 * applies the pointer. How a position is read, shown and written depends on the row's EffectValue
 * kind.
 */
#include "pages/music_effects.h"

#include <algorithm>
#include <cmath>

#include "app/texts.h"
#include "dynamics/mic_effects.h"
#include "protocol/context.h"
#include "protocol/write_path.h"
#include "widgets/value_text.h"

namespace dsp::gui {

using K = key::MicChannelKeys;

// Rows are in list order; minimum and maximum are the slider range, in positions.
const std::array<EffectRow, kEffectRows> EffectParameterList = {{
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
  // at() throws for a row outside 0–8; EffectPosition indexes with [] only after this check has
  // passed.
  const EffectRow& r = EffectParameterList.at(static_cast<size_t>(row));
  // Any channel other than 0 selects channel B.
  return key::MicChannel(channel == 0 ? 0 : 1).*r.key;
}

int EffectPosition(const DspContext& ctx, int row, int channel) {
  const ParamKey key = EffectKey(row, channel);
  // Millisecond rows are held as floats and truncated: 12.9 ms reads as position 12.
  if (EffectParameterList[row].value == EffectValue::Milliseconds)
    return static_cast<int>(std::trunc(ctx.model.ModelFloat(key)));
  return ctx.model.ModelInt(key);
}

QString EffectValueText(int row, int position, int language) {
  switch (EffectParameterList.at(static_cast<size_t>(row)).value) {
    case EffectValue::Percent:
      return PercentText(position);
    case EffectValue::Milliseconds:
      return QString::asprintf("%dms", position);
    case EffectValue::ReverbTime:
      // A reverb-time position maps linearly to milliseconds: 0 gives 40 ms, 10 gives 536 ms, 100
      // gives 5000 ms.
      return MsText(position * 49.6 + 40, 0);
    case EffectValue::ShiftFrequency:
      // Positions 1 and below read as off; higher positions are shown directly as hertz.
      if (position <= 1) return Pick(language, "关闭", "Off");
      return HzText(position);
  }
  // Reached only for a value outside the four kinds, giving empty text.
  return {};
}

void WriteEffect(DspContext& ctx, int row, int channel, int position) {
  const EffectRow& r = EffectParameterList.at(static_cast<size_t>(row));
  const ParamKey key = EffectKey(row, channel);
  switch (r.value) {
    case EffectValue::Percent:
      SetParameter(ctx, key, position);
      break;
    case EffectValue::Milliseconds:
      // Milliseconds go out through the group/index overload as a double, matching the float the
      // model holds.
      SetParameter(ctx, key.group, key.index, double(position));
      break;
    case EffectValue::ReverbTime:
      // The reverb time and the shifter are written by channel, not by the row's key.
      WriteReverbTime(ctx, channel, position);
      break;
    case EffectValue::ShiftFrequency:
      WriteShiftFrequency(ctx, channel, position);
      break;
  }
}

}  // namespace dsp::gui
