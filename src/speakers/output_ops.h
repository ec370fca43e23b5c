// What the output page writes. A change made on the output shown goes to every output linked
// with it (LinkedOutputs); mute, phase and channel type always concern one output.
#pragma once

#include "dynamics/compressor.h"
#include "protocol/context.h"

namespace dsp {

class EqBankModel;

// Mixes into an output, in the order of its keys: direct, reverb, echo, music.
constexpr int kOutputMixes = 4;

// One output only.
void SetOutputMute(DspContext& ctx, int output, bool muted);
void SetOutputPhaseInverted(DspContext& ctx, int output, bool inverted);
void SetOutputChannelType(DspContext& ctx, int output, int type);
// The compressor page's switch, one output.
void SetOutputCompressorOn(DspContext& ctx, int output, bool on);
bool OutputMuted(const DspContext& ctx, int output);
bool OutputPhaseInverted(const DspContext& ctx, int output);
int OutputMix(const DspContext& ctx, int output, int mix);
bool OutputDelayOn(const DspContext& ctx, int output);
float OutputDelayMs(const DspContext& ctx, int output);
bool OutputCompressorOn(const DspContext& ctx, int output);
bool OutputEqBypassed(const DspContext& ctx, int output);

// Output c and every output linked with it.
void SetLinkedMix(DspContext& ctx, int c, int mix, int percent);
void SetLinkedDelayOn(DspContext& ctx, int c, bool on);
void SetLinkedDelayMode(DspContext& ctx, int c, int mode);
void SetLinkedHfDelayStep(DspContext& ctx, int c, int step);
// Written only when output c does not already hold the delay; true when it was written.
bool SetLinkedDelayMs(DspContext& ctx, int c, float ms);
void SetLinkedCompressorOn(DspContext& ctx, int c, bool on);
// Output c's compressor record as held, with one setting moved, written to every linked output
// (MoveDynamicsTo).
void SetLinkedCompressor(DspContext& ctx, int c, CompressorSetting which, float value);
void SetLinkedEqBypass(DspContext& ctx, int c, bool bypassed);
// Bypass on when output c's is off, else off.
void ToggleLinkedEqBypass(DspContext& ctx, int c);
// Every linked output's bank to its defaults, in ascending output order; a sub-woofer output
// gets the low-pass reset. Returns how many outputs were reset.
int ResetLinkedEq(DspContext& ctx, int c);
// One band of the bank model (and a crossover band's sections) to every linked output's bank.
void SendLinkedBand(DspContext& ctx, const EqBankModel& bank, int c, int band);

}  // namespace dsp
