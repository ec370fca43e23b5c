/*
 * Parses typed delays and drives each output's delay mode and high-frequency delay crossover. The
 * mode is kept in the model and on the device under the output's delayMode key. The crossover step
 * is not stored anywhere; it lives only as the frequency of EQ records 13 and 14 in the output's
 * channel bank, and HfDelayStep reads it back by matching record 13 against the step table.
 */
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

bool IsSpace(char c) {
  return c == ' ' || c == '\t';
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

// Reads an optional sign, then digits with at most one dot, then the unit after any spaces. For
// example, "2.5 m" is taken as metres and gives about 7.29 ms, while "2.5ms" stays 2.5.
double DelayMsOfText(std::string_view text) {
  size_t at = 0;
  while (at < text.size() && IsSpace(text[at])) ++at;
  const size_t start = at;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
  bool digits = false, dot = false;
  while (at < text.size() && (IsDigit(text[at]) || (text[at] == '.' && !dot))) {
    digits = digits || IsDigit(text[at]);
    dot = dot || text[at] == '.';
    ++at;
  }
  // A lone sign or dot holds no digit, so the result is 0; this also ensures text[start] below is
  // inside the text.
  if (!digits) return 0.0;
  double value = 0.0, scale = 1.0;
  bool fraction = false;
  for (size_t i = start; i < at; ++i) {
    const char c = text[i];
    if (c == '.') {
      fraction = true;
    } else if (IsDigit(c)) {
      if (fraction) {
        scale /= 10.0;
        value += (c - '0') * scale;
      } else {
        value = value * 10.0 + (c - '0');
      }
    }
  }
  if (text[start] == '-') value = -value;
  while (at < text.size() && IsSpace(text[at])) ++at;
  // Sets bit 0x20 to lower-case letters, and gives '\0' past the end, so a trailing "m" at the
  // very end still counts as metres.
  const auto lower = [&](size_t i) {
    return i < text.size() ? static_cast<char>(text[i] | 0x20) : '\0';
  };
  const bool metres = lower(at) == 'm' && lower(at + 1) != 's';
  return metres ? DelayMsOfMetres(value) : value;
}

void SetDelayMode(DspContext& ctx, int output, int mode) {
  if (!ValidOutput(output)) return;
  mode = mode == kDelayModeChannel ? kDelayModeChannel : kDelayModeHighFrequency;
  const ParamKey modeKey = key::Output(output).delayMode;
  const uint32_t words[2] = {FloatBits(1.0f),
                             FloatBits(mode == kDelayModeHighFrequency ? 1.0f : 0.0f)};
  WriteRawWords(ctx, modeKey, words);
  // The model must hold the new mode before the crossover is re-sent, because SetHfDelayFrequency
  // picks the filter types from DelayMode.
  ctx.model.SetModelValue(modeKey, ModelCell::Int(mode));
  // Reads the step back from record 13, so the frequency stays the same and only the filter types
  // follow the new mode.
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
  // In channel mode both bands are peaking at 0 dB, so they pass the signal flat but still keep
  // the step's frequency. For example, step 3 gives 800 Hz on record 13 and 1300 Hz on record 14.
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
  // For example, 1100 Hz matches step 6; any frequency off the 100 Hz grid, or above 3000 Hz,
  // falls back to step 0.
  for (int s = 0; s < kHfDelaySteps; ++s)
    if (HfDelayFrequency(s) == frequency) return s;
  return 0;
}

}  // namespace dsp
