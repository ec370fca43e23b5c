/*
 * Decides which outputs a change reaches, and makes a pair equal when its link is switched on. The
 * link flags sit in a LinkState attached to the context behind a mutex. LinkedOutputs pairs those
 * flags with each output's channel type taken from the model. ReadOutputSettings collects
 * everything Compare and Copy look at, and CopyOutput writes only the fields that differ.
 * LinkSwitchChanged uses these to check the pair's outputs before it stores the new flag.
 */
#include "speakers/output_link.h"

#include <algorithm>
#include <mutex>

#include "dynamics/compressor.h"
#include "eq/eq_banks.h"
#include "protocol/param_keys.h"
#include "protocol/write_path.h"
#include "speakers/delay.h"

namespace dsp {
namespace {

struct LinkState {
  // Every read and write of flags goes through this lock, because any thread holding the context
  // may reach the attached state.
  mutable std::mutex mutex;  // guards flags
  LinkFlags flags;
};

std::array<int, 2> PairTypes(LinkPair p) {
  switch (p) {
    case LinkPair::Front:
      return {kChL, kChR};
    case LinkPair::Side:
      return {kChSL, kChSR};
    case LinkPair::Back:
      return {kChSBL, kChSBR};
  }
  // Reached only for an enum value outside the three cases; it then behaves like Front.
  return {kChL, kChR};
}

bool SameDynamics(const DynamicsValues& a, const DynamicsValues& b) {
  return a.thresholdDb == b.thresholdDb && a.ratio == b.ratio && a.attackMs == b.attackMs &&
         a.releaseMs == b.releaseMs;
}

bool Same(const OutputSettings& a, const OutputSettings& b) {
  return a.volumes == b.volumes && a.eqBypass == b.eqBypass && a.delayMode == b.delayMode &&
         a.delayOff == b.delayOff && a.hfDelayStep == b.hfDelayStep && a.delayMs == b.delayMs &&
         SameDynamics(a.compressor, b.compressor) && a.compressorOff == b.compressorOff &&
         a.bands == b.bands;
}

bool ValidOutput(int i) {
  return i >= 0 && i < kOutputCount;
}

}  // namespace

const std::array<ChannelTypeName, kChannelTypeCount> kChannelTypeNames = {{
    {"前置左", "CH-L"},
    {"前置右", "CH-R"},
    {"侧环绕左", "CH-SL"},
    {"侧环绕右", "CH-SR"},
    {"超低", "CH-SUB"},
    {"中置", "CH-CEN"},
    {"后环绕左", "CH-SBL"},
    {"后环绕右", "CH-SBR"},
}};

// Each pair is an even type and the next odd one, so flipping bit 0 swaps the sides: 2 becomes 3
// and 7 becomes 6.
int ChannelTypePartner(int type) {
  switch (type) {
    case kChL:
    case kChR:
    case kChSL:
    case kChSR:
    case kChSBL:
    case kChSBR:
      return type ^ 1;
    default:
      return -1;
  }
}

int OutputChannelType(const DspContext& ctx, int output) {
  return ValidOutput(output) ? ctx.model.ModelInt(key::Output(output).type) : -1;
}

bool LinkFlags::Get(LinkPair p) const {
  // Any value other than Front or Side reads and writes the back flag.
  return p == LinkPair::Front ? front : (p == LinkPair::Side ? side : back);
}

void LinkFlags::Set(LinkPair p, bool on) {
  (p == LinkPair::Front ? front : (p == LinkPair::Side ? side : back)) = on;
}

std::array<uint8_t, 8> LinkFlags::ToBlock() const {
  // Bytes 3 to 7 are always zero; FromBlock reads only bytes 0 to 2.
  return {uint8_t{front}, uint8_t{side}, uint8_t{back}, 0, 0, 0, 0, 0};
}

LinkFlags LinkFlags::FromBlock(std::span<const uint8_t> block) {
  if (block.size() < 3) return LinkFlags{};
  return {block[0] != 0, block[1] != 0, block[2] != 0};
}

LinkFlags GetLinkFlags(const DspContext& ctx) {
  auto& s = ctx.Attached<LinkState>();
  std::lock_guard lock(s.mutex);
  return s.flags;
}

void SetLinkFlags(DspContext& ctx, LinkFlags flags) {
  auto& s = ctx.Attached<LinkState>();
  std::lock_guard lock(s.mutex);
  s.flags = flags;
}

std::bitset<8> LinkedOutputs(const DspContext& ctx, int c) {
  std::bitset<8> set;
  if (!ValidOutput(c)) return set;
  set.set(c);
  const int t = OutputChannelType(ctx, c);
  // Takes a copy of the flags under the lock; the loop below reads the model without holding it.
  const LinkFlags f = GetLinkFlags(ctx);
  const bool linked = ((t == kChL || t == kChR) && f.front) ||
                      ((t == kChSL || t == kChSR) && f.side) ||
                      ((t == kChSBL || t == kChSBR) && f.back);
  // An invalid or unlinked output reaches only itself; sub-woofer and centre types never match a
  // pair, so they stay alone too.
  if (!linked) return set;
  for (int j = 0; j < kOutputCount; ++j) {
    const int tj = OutputChannelType(ctx, j);
    // Accepts both t and its partner, so two outputs that both carry type L are linked to each
    // other as well as to every R output.
    if (tj == t || tj == ChannelTypePartner(t)) set.set(j);
  }
  return set;
}

OutputSettings ReadOutputSettings(const DspContext& ctx, int output) {
  OutputSettings s;
  if (!ValidOutput(output)) return s;
  const key::OutputKeys keys = key::Output(output);
  for (int v = 0; v < 4; ++v) s.volumes[v] = ctx.model.ModelInt(keys.Mix()[size_t(v)]);
  s.eqBypass = ctx.model.ModelInt(keys.eqBypass);
  s.delayMode = DelayMode(ctx, output);
  s.delayOff = ctx.model.ModelInt(keys.delayOff);
  s.hfDelayStep = HfDelayStep(ctx, output);
  s.delayMs = ctx.model.ModelFloat(keys.delayTime);
  s.compressor = CompressorValues(ctx, output);
  s.compressorOff = ctx.model.ModelInt(keys.compOff);
  const FilterMemory fm = ctx.model.Filter();
  for (int k = 0; k < kChannelBankBands; ++k)
    s.bands[k] = LoadBandRecord(&fm[BandRecordOffset(kFirstChannelBank + output, k)]);
  return s;
}

bool CompareOutputs(const DspContext& ctx, int s, int d) {
  return Same(ReadOutputSettings(ctx, s), ReadOutputSettings(ctx, d));
}

void CopyOutput(DspContext& ctx, int s, int d) {
  if (!ValidOutput(s) || !ValidOutput(d) || s == d) return;
  const OutputSettings from = ReadOutputSettings(ctx, s);
  const OutputSettings to = ReadOutputSettings(ctx, d);
  const key::OutputKeys keys = key::Output(d);
  // One EditGesture on ctx.history spans every write in this copy.
  const EditGesture gesture(ctx.history);
  for (int v = 0; v < 4; ++v)
    if (from.volumes[v] != to.volumes[v]) SetParameter(ctx, keys.Mix()[size_t(v)], from.volumes[v]);
  if (from.eqBypass != to.eqBypass) SetParameter(ctx, keys.eqBypass, from.eqBypass);
  if (from.delayOff != to.delayOff) SetParameter(ctx, keys.delayOff, from.delayOff);
  // The step is written before the mode, because SetDelayMode re-sends the crossover at whatever
  // step HfDelayStep reads back from d's record 13.
  if (from.hfDelayStep != to.hfDelayStep) SetHfDelayFrequency(ctx, d, from.hfDelayStep);
  if (from.delayMode != to.delayMode) SetDelayMode(ctx, d, from.delayMode);
  if (from.delayMs != to.delayMs)
    SetParameter(ctx, keys.delayTime, static_cast<double>(from.delayMs));
  if (!SameDynamics(from.compressor, to.compressor))
    WriteCompressor(ctx, d, from.compressor.thresholdDb, from.compressor.ratio,
                    from.compressor.attackMs, from.compressor.releaseMs);
  if (from.compressorOff != to.compressorOff) SetParameter(ctx, keys.compOff, from.compressorOff);
  for (int k = 0; k < kChannelBankBands; ++k) {
    // Bands whose records are already equal are skipped; a differing band is decoded and sent as a
    // whole.
    if (from.bands[k] == to.bands[k]) continue;
    const DecodedBand b = DecodeBandRecord(from.bands[k]);
    SendEqBand(ctx, kFirstChannelBank + d, k, b.type, b.frequency, b.gain, b.q);
  }
}

std::vector<int> PairOutputs(const DspContext& ctx, LinkPair pair) {
  const auto types = PairTypes(pair);
  std::vector<int> outputs;
  for (int j = 0; j < kOutputCount; ++j) {
    const int t = OutputChannelType(ctx, j);
    if (t == types[0] || t == types[1]) outputs.push_back(j);
  }
  return outputs;
}

LinkFlags LinkSwitchChanged(DspContext& ctx, LinkPair pair, bool ticked,
                            const std::function<bool()>& askSame) {
  if (ticked) {
    const std::vector<int> outputs = PairOutputs(ctx, pair);
    std::vector<int> differing;
    // Every other output is compared with the lowest-numbered one. With fewer than two outputs
    // nothing can differ, so the link simply turns on.
    for (size_t n = 1; n < outputs.size(); ++n)
      if (!CompareOutputs(ctx, outputs[0], outputs[n])) differing.push_back(outputs[n]);
    if (!differing.empty()) {
      // If askSame is empty or answers no, the pair stays unequal and the link is stored as off.
      // Clearing a link never asks.
      if (askSame && askSame()) {
        const EditGesture gesture(ctx.history);
        for (int j : differing) CopyOutput(ctx, outputs[0], j);
      } else {
        ticked = false;
      }
    }
  }
  auto& s = ctx.Attached<LinkState>();
  std::lock_guard lock(s.mutex);
  s.flags.Set(pair, ticked);
  // Returns a copy of all three flags taken while the lock is held.
  return s.flags;
}

}  // namespace dsp
