/*
 * Checks that each named key constant and each key produced by the per-instance family functions
 * points at the table row carrying the matching dotted name. Both naming tests build a list of key
 * and name pairs and pass it to ExpectNamed, which looks up each key with FindParam and compares
 * the row's name. The families are expanded by looping each family function over its instance
 * count and joining fixed suffixes onto a prefix built for each instance. A last test pins a few
 * keys to literal group and index pairs.
 */
#include "protocol/param_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dsp {
namespace {

// The expected name is also the failure message when no row is found, because then there is no row
// to print.
struct Named {
  ParamKey key;
  std::string name;
};

// The row a named key addresses must carry the name people and tools know it by.
void ExpectNamed(const std::vector<Named>& cases) {
  for (const Named& c : cases) {
    const ParamRow* row = FindParam(c.key);
    // ASSERT_NE returns only from ExpectNamed, so the first missing key stops the checks for the
    // rest of that list.
    ASSERT_NE(row, nullptr) << c.name;
    // The int casts make the key's group and index print as numbers, even if they are stored as
    // character-sized types.
    EXPECT_EQ(row->name, c.name) << int(c.key.group) << "," << int(c.key.index);
  }
}

TEST(ParamKeys, SingleKeysNameTheirRows) {
  using namespace key;
  // kRecord is a struct of keys rather than one key, so its members are listed one by one.
  ExpectNamed({{kMicVolume, "mic.master.volume"},
               {kMicOn, "mic.master.on"},
               {kEffectVolume, "effect.master.volume"},
               {kEffectOn, "effect.master.on"},
               {kEchoVolume, "echo.master.volume"},
               {kEchoOn, "echo.master.on"},
               {kReverbVolume, "reverb.master.volume"},
               {kReverbOn, "reverb.master.on"},
               {kMusicVolume, "music.master.volume"},
               {kMusicOn, "music.master.on"},
               {kMusicGate, "music.gate"},
               {kPitch, "music.pitch"},
               {kMusicEqBypass, "music.eq.bypass"},
               {kAutoLevel, "music.autolevel"},
               {kAutoLevelOff, "music.autolevel.off"},
               {kInputSource, "input.source"},
               {kLowPassEnhancerDelay, "music.lpe.delay"},
               {kLowPassEnhancerGain, "music.lpe.gain"},
               {kAutoSubOn, "mic.autosub.on"},
               {kAutoSubLevel, "mic.autosub.level"},
               {kFeatureLowFrequency, "feat.low.freq"},
               {kFeatureLowGain, "feat.low.gain"},
               {kFeatureMidFrequency, "feat.mid.freq"},
               {kFeatureMidGain, "feat.mid.gain"},
               {kFeatureHighFrequency, "feat.high.freq"},
               {kFeatureHighGain, "feat.high.gain"},
               {kExciterGain, "feat.exciter.gain"},
               {kExciterHarmony, "feat.exciter.harmony"},
               {kExciterMix, "feat.exciter.mix"},
               {kExciterLevel, "feat.exciter.level"},
               {kFeatureEqOn, "feat.eq.on"},
               {kExciterOn, "feat.exciter.on"},
               {kRecord.eqBypass, "rec.eq.bypass"},
               {kRecord.mixMic, "rec.mix.mic"},
               {kRecord.mixReverb, "rec.mix.reverb"},
               {kRecord.mixEcho, "rec.mix.echo"},
               {kRecord.mixMusic, "rec.mix.music"},
               {kRecord.comp, "rec.comp"},
               {kRecord.compOff, "rec.comp.off"},
               {kRecord.level, "rec.level"}});
}

TEST(ParamKeys, FamiliesNameTheirRows) {
  std::vector<Named> cases;
  // Input source names count from 0, so source 0 is "input.src0.gain". Mic ports and outputs below
  // count from 1.
  for (int s = 0; s < key::kInputSources; ++s)
    cases.push_back({key::InputGain(s), "input.src" + std::to_string(s) + ".gain"});
  for (int p = 0; p < key::kMicPorts; ++p) {
    const key::MicPortKeys k = key::MicPort(p);
    // Port p is named p + 1. For example, MicPort(3) gives the prefix "mic.in4.".
    const std::string in = "mic.in" + std::to_string(p + 1) + ".";
    cases.insert(cases.end(), {{k.volume, in + "volume"},
                               {k.gate, in + "gate"},
                               {k.toA, in + "to_a"},
                               {k.toB, in + "to_b"}});
  }
  // There are exactly two mic channels, written as a literal 2. Channel 0 is "a." and channel 1 is
  // "b.", and each channel's keys fall under three prefixes: mic, echo and reverb.
  for (int ch = 0; ch < 2; ++ch) {
    const key::MicChannelKeys k = key::MicChannel(ch);
    const std::string id = ch == 0 ? "a." : "b.";
    const std::string m = "mic." + id, e = "echo." + id, r = "reverb." + id;
    // Member and row names can differ, as with shiftStep and "shift.freq". The table's row name is
    // what is checked.
    cases.insert(cases.end(), {{k.eqBypass, m + "eq.bypass"},
                               {k.shiftStep, m + "shift.freq"},
                               {k.shiftDelay, m + "shift.delay"},
                               {k.shiftOff, m + "shift.off"},
                               {k.maxBassGain1, m + "maxbass.gain1"},
                               {k.maxBassGain2, m + "maxbass.gain2"},
                               {k.maxBassOff, m + "maxbass.off"},
                               {k.maxBassFilter, m + "maxbass.filter"},
                               {k.echoEqBypass, e + "eq.bypass"},
                               {k.echoType, e + "type"},
                               {k.echoLevel, e + "level"},
                               {k.echoPredelay, e + "predelay"},
                               {k.echoTime, e + "time"},
                               {k.echoStart, e + "start"},
                               {k.echoDecay, e + "decay"},
                               {k.reverbEqBypass, r + "eq.bypass"},
                               {k.reverbLevel, r + "level"},
                               {k.reverbPredelay, r + "predelay"},
                               {k.reverbTime1, r + "time1"},
                               {k.reverbTime2, r + "time2"}});
  }
  for (int c = 0; c < key::kOutputs; ++c) {
    const key::OutputKeys k = key::Output(c);
    // Output c is named out(c + 1), so Output(5) is "out6." and Output(7) is "out8.".
    const std::string o = "out" + std::to_string(c + 1) + ".";
    cases.insert(cases.end(), {{k.eqBypass, o + "eq.bypass"},
                               {k.type, o + "type"},
                               {k.delayMode, o + "delay.mode"},
                               {k.delayTime, o + "delay.time"},
                               {k.delayOff, o + "delay.off"},
                               {k.mixMic, o + "mix.mic"},
                               {k.mixReverb, o + "mix.reverb"},
                               {k.mixEcho, o + "mix.echo"},
                               {k.mixMusic, o + "mix.music"},
                               {k.roomLevel, o + "room.level"},
                               {k.phase, o + "phase"},
                               {k.on, o + "on"},
                               {k.comp, o + "comp"},
                               {k.compOff, o + "comp.off"},
                               {k.roomFilter, o + "room.filter"}});
  }
  ExpectNamed(cases);
}

// Spot checks on the published addresses, so a shifted family cannot pass with shifted names.
TEST(ParamKeys, PublishedAddresses) {
  // These three output checks fit group = 5 + c: Output(1) is group 6, Output(3) is group 8 and
  // Output(7) is group 12.
  EXPECT_EQ(key::Output(1).eqBypass, (ParamKey{6, 15}));
  EXPECT_EQ(key::Output(3).on, (ParamKey{8, 26}));
  EXPECT_EQ(key::Output(7).comp, (ParamKey{12, 27}));
  // The second mic channel's keys are spread over groups 1, 2 and 3, for its mic, echo and reverb
  // parts.
  EXPECT_EQ(key::MicChannel(1).shiftOff, (ParamKey{1, 67}));
  EXPECT_EQ(key::MicChannel(1).reverbEqBypass, (ParamKey{3, 19}));
  EXPECT_EQ(key::MicChannel(1).echoEqBypass, (ParamKey{2, 21}));
  EXPECT_EQ(key::MicPort(3).toB, (ParamKey{1, 64}));
  EXPECT_EQ(key::kRecord.level, (ParamKey{13, 12}));
}

}  // namespace
}  // namespace dsp
