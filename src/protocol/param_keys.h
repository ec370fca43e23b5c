// Named parameter keys. Everything outside the parameter table addresses a parameter through
// these names, so "output c lives in group 5 + c" and the like are written once, here. Each name
// is checked against the table's row names by a test.
#pragma once

#include <array>
#include <cstdint>

#include "protocol/param_table.h"

namespace dsp::key {

namespace detail {
constexpr ParamKey K(int group, int index) {
  return ParamKey{static_cast<uint8_t>(group), static_cast<uint8_t>(index)};
}
}  // namespace detail

// Master levels of the ribbon, and the pitch (no model cell of the usual kind, no wire slot:
// written raw as 00 00 00 (pitch + 5)).
inline constexpr ParamKey kMicVolume{1, 14}, kMicOn{1, 15};
inline constexpr ParamKey kEffectVolume{1, 16}, kEffectOn{1, 17};
inline constexpr ParamKey kEchoVolume{2, 28}, kEchoOn{2, 29};
inline constexpr ParamKey kReverbVolume{3, 24}, kReverbOn{3, 25};
inline constexpr ParamKey kMusicVolume{4, 12}, kMusicOn{4, 13};
inline constexpr ParamKey kMusicGate{4, 22};
inline constexpr ParamKey kPitch{4, 21};

// Music input and input selection.
inline constexpr ParamKey kMusicEqBypass{4, 11};
inline constexpr ParamKey kAutoLevel{4, 14}, kAutoLevelOff{4, 15};
inline constexpr ParamKey kInputSource{4, 23};
constexpr int kInputSources = 14;
// Gain of input source s (0..13).
constexpr ParamKey InputGain(int source) {
  return detail::K(4, 24 + source);
}
inline constexpr ParamKey kLowPassEnhancerDelay{4, 39}, kLowPassEnhancerGain{4, 40};

// Automatic sub-woofer attenuation.
inline constexpr ParamKey kAutoSubOn{1, 12}, kAutoSubLevel{1, 13};

// Features (group 14).
inline constexpr ParamKey kFeatureLowFrequency{14, 0}, kFeatureLowGain{14, 1};
inline constexpr ParamKey kFeatureMidFrequency{14, 2}, kFeatureMidGain{14, 3};
inline constexpr ParamKey kFeatureHighFrequency{14, 4}, kFeatureHighGain{14, 5};
inline constexpr ParamKey kExciterGain{14, 6}, kExciterHarmony{14, 7}, kExciterMix{14, 8},
    kExciterLevel{14, 9};
inline constexpr ParamKey kFeatureEqOn{14, 10}, kExciterOn{14, 11};

// The four microphone ports (0..3): volume, noise gate and the two channel sends.
constexpr int kMicPorts = 4;
struct MicPortKeys {
  ParamKey volume, gate, toA, toB;
};
constexpr MicPortKeys MicPort(int port) {
  return {detail::K(1, 4 + port), detail::K(1, 8 + port), detail::K(1, 34 + port),
          detail::K(1, 61 + port)};
}

// Microphone channel A (0) or B (1): its equalizer, frequency shifter and maximum bass in
// group 1, its echo in group 2 and its reverb in group 3.
struct MicChannelKeys {
  ParamKey eqBypass, shiftStep, shiftDelay, shiftOff;
  ParamKey maxBassGain1, maxBassGain2, maxBassOff, maxBassFilter;
  ParamKey echoEqBypass, echoType, echoLevel, echoPredelay, echoTime, echoStart, echoDecay;
  ParamKey reverbEqBypass, reverbLevel, reverbPredelay, reverbTime1, reverbTime2;
};
constexpr MicChannelKeys MicChannel(int channel) {
  const int m = channel == 0 ? 33 : 60;  // equalizer bypass; sends follow, shifter at + 5
  const int e = channel == 0 ? 7 : 21;   // echo block
  const int r = channel == 0 ? 7 : 19;   // reverb block
  using detail::K;
  return {K(1, m),     K(1, m + 5),  K(1, m + 6),  K(1, m + 7), K(1, m + 8),
          K(1, m + 9), K(1, m + 10), K(1, m + 11), K(2, e),     K(2, e + 1),
          K(2, e + 2), K(2, e + 3),  K(2, e + 4),  K(2, e + 5), K(2, e + 6),
          K(3, r),     K(3, r + 1),  K(3, r + 2),  K(3, r + 3), K(3, r + 4)};
}

// The eight outputs (0..7), one identical layout each in group 5 + c.
constexpr int kOutputs = 8;
// The record output takes index 8 in the per-output tables (compressor, linking).
constexpr int kRecordOutput = 8;
constexpr uint8_t OutputGroup(int output) {
  return static_cast<uint8_t>(5 + output);
}
struct OutputKeys {
  ParamKey eqBypass, type, delayMode, delayTime, delayOff;
  ParamKey mixMic, mixReverb, mixEcho, mixMusic;  // direct, reverb, echo and music volume
  ParamKey roomLevel, phase, on, comp, compOff, roomFilter;
  constexpr std::array<ParamKey, 4> Mix() const { return {mixMic, mixReverb, mixEcho, mixMusic}; }
};
constexpr OutputKeys Output(int output) {
  const int g = OutputGroup(output);
  using detail::K;
  return {K(g, 15), K(g, 16), K(g, 17), K(g, 18), K(g, 19), K(g, 20), K(g, 21), K(g, 22),
          K(g, 23), K(g, 24), K(g, 25), K(g, 26), K(g, 27), K(g, 28), K(g, 29)};
}

// The record output (group 13).
struct RecordKeys {
  ParamKey eqBypass;
  ParamKey mixMic, mixReverb, mixEcho, mixMusic;
  ParamKey comp, compOff, level;
  constexpr std::array<ParamKey, 4> Mix() const { return {mixMic, mixReverb, mixEcho, mixMusic}; }
};
inline constexpr RecordKeys kRecord{{13, 5}, {13, 6},  {13, 7},  {13, 8},
                                    {13, 9}, {13, 10}, {13, 11}, {13, 12}};

}  // namespace dsp::key
