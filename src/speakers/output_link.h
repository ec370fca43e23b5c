// Channel types of the eight outputs and the linking of left/right pairs: which outputs a change
// on the output page reaches, and how a newly linked pair is made equal.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "protocol/context.h"
#include "protocol/filter_memory.h"
#include "protocol/parameter_model.h"

namespace dsp {

enum ChannelType : int {
  kChL = 0,
  kChR = 1,
  kChSL = 2,
  kChSR = 3,
  kChSub = 4,
  kChCen = 5,
  kChSBL = 6,
  kChSBR = 7,
};
constexpr int kChannelTypeCount = 8;
struct ChannelTypeName {
  std::string_view zh, en;
};
extern const std::array<ChannelTypeName, kChannelTypeCount> kChannelTypeNames;
// The other side of a pair (0<->1, 2<->3, 6<->7); -1 for the sub-woofer and centre.
int ChannelTypePartner(int type);
// The type of output i (key::Output(i).type).
int OutputChannelType(const DspContext& ctx, int output);

enum class LinkPair { Front, Side, Back };

// The three link switches, saved by the settings store as an 8-byte block (bytes 0..2 the flags).
struct LinkFlags {
  bool front = true, side = true, back = true;
  bool Get(LinkPair p) const;
  void Set(LinkPair p, bool on);
  std::array<uint8_t, 8> ToBlock() const;
  // A missing or short block gives the default: all three on.
  static LinkFlags FromBlock(std::span<const uint8_t> block);
  friend bool operator==(const LinkFlags&, const LinkFlags&) = default;
};
LinkFlags GetLinkFlags(const DspContext& ctx);
void SetLinkFlags(DspContext& ctx, LinkFlags flags);

// Outputs a change made on output c goes to: c itself, plus every output of c's pair type (or
// the same type) while that pair's link is on.
std::bitset<8> LinkedOutputs(const DspContext& ctx, int c);

// What Compare and Copy look at for one output.
struct OutputSettings {
  std::array<int32_t, 4> volumes{};  // direct, reverb, echo, music: (g, 20..23)
  int32_t eqBypass = 0;              // (g, 15)
  int delayMode = 0;
  int32_t delayOff = 0;  // (g, 19)
  int hfDelayStep = 0;
  float delayMs = 0;  // (g, 18)
  DynamicsValues compressor{};
  int32_t compressorOff = 0;  // (g, 28)
  std::array<BandRecord, 13> bands{};
};
OutputSettings ReadOutputSettings(const DspContext& ctx, int output);

// True when outputs s and d hold the same settings.
bool CompareOutputs(const DspContext& ctx, int s, int d);
// Writes to d every setting of s that differs, in the order the processor expects.
void CopyOutput(DspContext& ctx, int s, int d);

// Outputs whose type belongs to the pair, ascending.
std::vector<int> PairOutputs(const DspContext& ctx, LinkPair pair);
// A link box was ticked or cleared. When ticking finds the pair's outputs different, askSame
// decides: yes copies the first output to the others, no leaves the link off. Returns the new
// flags; the caller saves them.
LinkFlags LinkSwitchChanged(DspContext& ctx, LinkPair pair, bool ticked,
                            const std::function<bool()>& askSame);

}  // namespace dsp
