/*
 * Writes and reads what the output page shows for each output. Single-output setters validate the
 * index and write one key through SetParameter. The linked setters pass output c to LinkedOutputs
 * and repeat the same write on every output it returns. Because LinkedOutputs returns an empty set
 * for an invalid c, those setters write nothing in that case.
 */
#include "speakers/output_ops.h"

#include <algorithm>
#include <bitset>
#include <cmath>
#include <vector>

#include "dynamics/compressor.h"
#include "eq/eq_bank_model.h"
#include "eq/eq_banks.h"
#include "protocol/param_keys.h"
#include "protocol/write_path.h"
#include "speakers/delay.h"
#include "speakers/output_link.h"

namespace dsp {
namespace {

bool ValidOutput(int i) {
  return i >= 0 && i < kOutputCount;
}

template <typename F>
void ForEachLinked(const DspContext& ctx, int c, F&& f) {
  // Takes one snapshot of the link set before any write, so a write inside f cannot change which
  // outputs are visited. Outputs are visited in ascending order.
  const std::bitset<8> linked = LinkedOutputs(ctx, c);
  for (int j = 0; j < kOutputCount; ++j)
    if (linked.test(static_cast<size_t>(j))) f(j);
}

}  // namespace

void SetOutputMute(DspContext& ctx, int output, bool muted) {
  // The on key holds 100 when audible and 0 when muted; OutputMuted reports muted only when the
  // key holds exactly 0.
  if (ValidOutput(output)) SetParameter(ctx, key::Output(output).on, muted ? 0 : 100);
}

void SetOutputPhaseInverted(DspContext& ctx, int output, bool inverted) {
  // Stored as a signed percentage: -100 means inverted and 100 means normal. OutputPhaseInverted
  // tests only the sign.
  if (ValidOutput(output)) SetParameter(ctx, key::Output(output).phase, inverted ? -100 : 100);
}

void SetOutputChannelType(DspContext& ctx, int output, int type) {
  if (ValidOutput(output) && type >= 0 && type < kChannelTypeCount)
    SetParameter(ctx, key::Output(output).type, type);
}

void SetOutputCompressorOn(DspContext& ctx, int output, bool on) {
  // The key stores "off", so its sense is the reverse of on: on writes 0 and off writes 1.
  if (ValidOutput(output)) SetParameter(ctx, key::Output(output).compOff, on ? 0 : 1);
}

bool OutputMuted(const DspContext& ctx, int output) {
  return ValidOutput(output) && ctx.model.ModelInt(key::Output(output).on) == 0;
}

bool OutputPhaseInverted(const DspContext& ctx, int output) {
  return ValidOutput(output) && ctx.model.ModelInt(key::Output(output).phase) < 0;
}

int OutputMix(const DspContext& ctx, int output, int mix) {
  // Any bad output or mix index reads as 0 rather than failing.
  if (!ValidOutput(output) || mix < 0 || mix >= kOutputMixes) return 0;
  return ctx.model.ModelInt(key::Output(output).Mix()[static_cast<size_t>(mix)]);
}

bool OutputDelayOn(const DspContext& ctx, int output) {
  return ValidOutput(output) && ctx.model.ModelInt(key::Output(output).delayOff) == 0;
}

float OutputDelayMs(const DspContext& ctx, int output) {
  return ValidOutput(output) ? ctx.model.ModelFloat(key::Output(output).delayTime) : 0.0f;
}

bool OutputCompressorOn(const DspContext& ctx, int output) {
  return ValidOutput(output) && ctx.model.ModelInt(key::Output(output).compOff) == 0;
}

bool OutputEqBypassed(const DspContext& ctx, int output) {
  return ValidOutput(output) && ctx.model.ModelInt(key::Output(output).eqBypass) != 0;
}

void SetLinkedMix(DspContext& ctx, int c, int mix, int percent) {
  // The mix index is checked here, because the lambda indexes Mix() without checking.
  if (mix < 0 || mix >= kOutputMixes) return;
  ForEachLinked(ctx, c, [&](int j) {
    SetParameter(ctx, key::Output(j).Mix()[static_cast<size_t>(mix)], percent);
  });
}

void SetLinkedDelayOn(DspContext& ctx, int c, bool on) {
  ForEachLinked(ctx, c, [&](int j) { SetParameter(ctx, key::Output(j).delayOff, on ? 0 : 1); });
}

void SetLinkedDelayMode(DspContext& ctx, int c, int mode) {
  ForEachLinked(ctx, c, [&](int j) { SetDelayMode(ctx, j, mode); });
}

void SetLinkedHfDelayStep(DspContext& ctx, int c, int step) {
  ForEachLinked(ctx, c, [&](int j) { SetHfDelayFrequency(ctx, j, step); });
}

bool SetLinkedDelayMs(DspContext& ctx, int c, float ms) {
  // Only c's held value is compared. NaN or infinity is rejected, and if c already holds ms then
  // nothing is written, even when linked outputs differ.
  if (!ValidOutput(c) || !std::isfinite(ms) || OutputDelayMs(ctx, c) == ms) return false;
  ForEachLinked(
      ctx, c, [&](int j) { SetParameter(ctx, key::Output(j).delayTime, static_cast<double>(ms)); });
  return true;
}

void SetLinkedCompressorOn(DspContext& ctx, int c, bool on) {
  ForEachLinked(ctx, c, [&](int j) { SetParameter(ctx, key::Output(j).compOff, on ? 0 : 1); });
}

void SetLinkedCompressor(DspContext& ctx, int c, CompressorSetting which, float value) {
  if (!ValidOutput(c)) return;
  std::vector<ParamKey> targets;
  // Collects the compressor key of every linked output, including c itself. MoveDynamicsTo then
  // starts from c's record and moves one setting.
  ForEachLinked(ctx, c, [&](int j) { targets.push_back(key::Output(j).comp); });
  MoveDynamicsTo(ctx, key::Output(c).comp, targets, which, value);
}

void SetLinkedEqBypass(DspContext& ctx, int c, bool bypassed) {
  ForEachLinked(ctx, c,
                [&](int j) { SetParameter(ctx, key::Output(j).eqBypass, bypassed ? 1 : 0); });
}

void ToggleLinkedEqBypass(DspContext& ctx, int c) {
  // Reads c's bypass and writes its opposite to every linked output, so linked outputs with mixed
  // states all end up the same.
  if (ValidOutput(c)) SetLinkedEqBypass(ctx, c, !OutputEqBypassed(ctx, c));
}

int ResetLinkedEq(DspContext& ctx, int c) {
  int count = 0;
  ForEachLinked(ctx, c, [&](int j) {
    // A sub-woofer output gets only the low-pass reset of its bank; every other type gets the
    // whole bank reset to defaults.
    if (OutputChannelType(ctx, j) == kChSub)
      ResetChannelBankLowPass(ctx, kFirstChannelBank + j);
    else
      ResetEqBank(ctx, kFirstChannelBank + j);
    // Counts the outputs visited, so an invalid c returns 0.
    ++count;
  });
  return count;
}

void SendLinkedBand(DspContext& ctx, const EqBankModel& bank, int c, int band) {
  // Each linked output gets the same band from the bank model, sent into that output's own channel
  // bank.
  ForEachLinked(ctx, c, [&](int j) { bank.SendBand(ctx, band, kFirstChannelBank + j); });
}

}  // namespace dsp
