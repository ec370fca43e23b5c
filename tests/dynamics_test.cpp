/*
 * Checks the sound-control writers: the maximum bass level, the low-pass enhancer, the microphone
 * maximum bass switch, the microphone shifter and reverb time, and the auto level and compressor
 * records. Most tests run on a UsbRig and compare the recorded sends with hex built by
 * ParamWriteHex from the expected words. They also check the model values left behind, because the
 * next move starts from those. The network test drains the context's send queue instead, to show
 * how repeated writes are queued.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "dynamics/compressor.h"
#include "dynamics/features.h"
#include "dynamics/mic_effects.h"
#include "eq/eq_banks.h"
#include "protocol/param_keys.h"
#include "protocol/param_table.h"
#include "protocol/write_path.h"
#include "sound_test_support.h"
#include "test_support.h"

namespace dsp {
namespace {

using test::Bits;
using test::ParamWriteHex;
using test::UsbRig;

// At level 0 the gain words are 1.0 (0x3F800000). Words 2 and 3 are the same at both levels, and
// words 4 and 5 repeat words 0 and 1.
TEST(MaxBass, Blocks) {
  struct Case {
    float level;
    LevelBlock words;
  } cases[] = {
      {-12, {0x3E809BCC, 0x3EB008BB, 0x3F7D554A, 0xBFFEA8DC, 0x3E809BCC, 0x3EB008BB}},
      {0, {0x3F800000, 0x3F800000, 0x3F7D554A, 0xBFFEA8DC, 0x3F800000, 0x3F800000}},
  };
  for (const Case& c : cases) EXPECT_EQ(MakeMaxBassBlock(c.level), c.words) << c.level;
}

// The six writes, in the order the level's direction asks for.
std::vector<std::string> MaxBassWrites(float level, bool rising) {
  // d is the level's gain word and e its reciprocal. A rising level sends the reciprocal first,
  // then the block, then the gain. A falling level sends the block, the gain, then the reciprocal.
  // The same order applies to the 68/71/69 and 41/44/42 parameter triples.
  const LevelBlock b = MakeMaxBassBlock(level);
  const uint32_t d = FloatBits(LevelGain(level)),
                 e = FloatBits(static_cast<float>(1.0 / LevelGain(level)));
  const std::string block71 = ParamWriteHex(1, 71, {b[0], b[1], b[2], b[3], b[4], b[5]});
  const std::string block44 = ParamWriteHex(1, 44, {b[0], b[1], b[2], b[3], b[4], b[5]});
  if (rising)
    return {ParamWriteHex(1, 68, {e}), block71, ParamWriteHex(1, 69, {d}),
            ParamWriteHex(1, 41, {e}), block44, ParamWriteHex(1, 42, {d})};
  return {block71, ParamWriteHex(1, 69, {d}), ParamWriteHex(1, 68, {e}),
          block44, ParamWriteHex(1, 42, {d}), ParamWriteHex(1, 41, {e})};
}

// The previous level starts at 0 and a step counts as rising only when its level is above it. Each
// step also writes the level as a float to filter memory at 0x0582 (1410): -6 is C0 C0 00 00 and
// -12 is C1 40 00 00.
TEST(MaxBass, WriteOrderFollowsTheDirection) {
  UsbRig rig;
  DspContext& ctx = rig.ctx;
  struct Step {
    float level;
    bool rising;
    const char* memory;
  } steps[] = {
      {0, false, "85 05 82 04 00 00 00 00"},  // 0 is not above the initial previous level 0
      {-6, false, "85 05 82 04 C0 C0 00 00"},
      {-12, false, "85 05 82 04 C1 40 00 00"},
      {-6, true, "85 05 82 04 C0 C0 00 00"},
      {-6, false, "85 05 82 04 C0 C0 00 00"},  // equal counts as falling
  };
  for (const Step& s : steps) {
    rig.usb->Clear();
    SetMaxBass(ctx, s.level);
    std::vector<std::string> want = {s.memory};
    for (const std::string& w : MaxBassWrites(s.level, s.rising)) want.push_back(w);
    EXPECT_EQ(rig.Sent(), want) << s.level;
    // The model keeps the level as an integer under key {1, 44}.
    EXPECT_EQ(ctx.model.ModelInt({1, 44}), static_cast<int>(s.level));
    EXPECT_EQ(MaxBassPreviousLevel(ctx), s.level);
  }
  EXPECT_EQ(FloatBits(LevelGain(-12)), 0x3E809BCCu);
  // -12 dB gives a gain of about 0.2512, whose reciprocal is about 3.981.
  EXPECT_EQ(FloatBits(static_cast<float>(1.0 / LevelGain(-12))), 0x407EC9E1u);
  const FilterMemory fm = ctx.model.Filter();
  EXPECT_EQ(HexBytes(std::span(&fm[1410], 4)), "C0 C0 00 00");
  EXPECT_TRUE(ctx.coalesceWrites.load());
}

// On the network queue a second level change must not replace the first one's writes: the
// processor has to see every step in order.
TEST(MaxBass, NetworkWritesAreNotCoalesced) {
  // Two falling changes, -6 then -12, queue 13 packets. The first packet is the filter-memory
  // write, already holding -12 (C1 40), because the second change replaced it. After it come all
  // 12 parameter writes, six per change, in order.
  DspContext ctx;
  ctx.linkKind = LinkKind::Network;
  ctx.SetTransport(std::make_shared<test::RecordingTransport>(LinkKind::Network));
  SetMaxBass(ctx, -6);
  SetMaxBass(ctx, -12);
  std::vector<std::string> queued;
  while (auto p = ctx.sendQueue.PopFront()) queued.push_back(HexBytes(p->Bytes()));
  // The filter-memory write is an ordinary coalescing write; the twelve parameter writes stay.
  ASSERT_EQ(queued.size(), 13u);
  EXPECT_EQ(queued[0], "81 85 05 82 04 C1 40 00 00");
  const auto first = MaxBassWrites(-6, false), second = MaxBassWrites(-12, false);
  for (int n = 0; n < 6; ++n) {
    EXPECT_EQ(queued[1 + n], "81 " + first[n]);
    EXPECT_EQ(queued[7 + n], "81 " + second[n]);
  }
}

// The features window's low-pass enhancer lives in the music bank's record 10, and its maximum
// bass switch turns both microphone channels.
TEST(Features, LowPassEnhancerAndMaxBassSwitch) {
  UsbRig rig;
  DspContext& ctx = rig.ctx;
  // 120 Hz writes the seven record bytes of music bank record 10. Two sends go out, coefficients
  // first, then the record.
  WriteLowPassEnhancerFrequency(ctx, 120);
  const FilterMemory fm = ctx.model.Filter();
  EXPECT_EQ(HexBytes(std::span(&fm[EqBandOffset(kMusicBank, 10)], 7)), "00 96 00 78 02 C3 02");
  EXPECT_EQ(LowPassEnhancerFrequency(ctx), 120);
  ASSERT_EQ(rig.Sent().size(), 2u);  // coefficients and the record
  EXPECT_EQ(rig.Sent()[0].substr(0, 14), "09 00 04 0A 05");

  rig.usb->Clear();
  // Switching on writes word 0 to both parameter 43 and parameter 70.
  SetMicMaxBassOn(ctx, true);
  EXPECT_TRUE(MicMaxBassOn(ctx));
  EXPECT_EQ(rig.Sent(),
            (std::vector<std::string>{ParamWriteHex(1, 43, {0}), ParamWriteHex(1, 70, {0})}));
  SetMicMaxBassOn(ctx, false);
  EXPECT_FALSE(MicMaxBassOn(ctx));
  // Switching off leaves the model value 1 under {1, 70}.
  EXPECT_EQ(ctx.model.ModelInt({1, 70}), 1);
}

TEST(MicEffects, ShifterAndReverbTime) {
  // Delay in samples for shifter values 2 to 8.
  const uint32_t delays[] = {4800, 2800, 1800, 1200, 800, 514, 300};
  for (int v = 2; v <= 8; ++v) EXPECT_EQ(ShiftDelaySamples(v), delays[v - 2]) << v;
  UsbRig rig;
  // Channel 1 with value 1 sends only parameter 67 with word 1, the off word.
  WriteShiftFrequency(rig.ctx, 1, 1);  // off: only the off word of channel B
  EXPECT_EQ(rig.Sent(), std::vector<std::string>{ParamWriteHex(1, 67, {1})});
  rig.usb->Clear();
  // Channel 0 with value 5 sends off word 0 to 40, the phase step 5 · 2π / 48000 to 38, and
  // delays[3] = 1200 to 39; the model keeps the value 5 at {1, 38}.
  WriteShiftFrequency(rig.ctx, 0, 5);
  const uint32_t step = FloatBits(static_cast<float>(5 * 2.0 * 3.14159265358979323846 / 48000.0));
  EXPECT_EQ(rig.Sent(),
            (std::vector<std::string>{ParamWriteHex(1, 40, {0}), ParamWriteHex(1, 38, {step}),
                                      ParamWriteHex(1, 39, {1200})}));
  EXPECT_EQ(rig.ctx.model.ModelInt({1, 38}), 5);
  rig.usb->Clear();
  // Time 40 sends 40 / 100 + 1e-7 as a float to parameters 22 and 23 of block 3.
  WriteReverbTime(rig.ctx, 1, 40);
  EXPECT_EQ(rig.Sent(),
            (std::vector<std::string>{ParamWriteHex(3, 22, {Bits(40 / 100.0 + 1e-7)}),
                                      ParamWriteHex(3, 23, {Bits(40 / 100.0 + 1e-7)})}));
}

// Record 4,14 holds seven words: the threshold as a float, 0, 1 − 1/ratio (ratio 4 gives 0.75,
// ratio 2 gives 0.5), two constant words, and the attack and release coefficients. The model then
// returns the four values exactly as written.
TEST(Dynamics, AutoLevelRecords) {
  struct Case {
    float threshold, ratio, attack, release;
    std::string words;
  } cases[] = {
      {0, 4, 60, 600,
       ParamWriteHex(4, 14, {0, 0, 0x3F400000, 0x41A00000, 0x3D4CCCCD, 0x39B6034A, 0x3811A20E})},
      {-20, 2, 10, 100,
       ParamWriteHex(4, 14,
                     {0xC1A00000, 0, 0x3F000000, 0x41A00000, 0x3D4CCCCD, 0x3B086426, 0x395A6E3A})},
  };
  for (const Case& c : cases) {
    UsbRig rig;
    WriteAutoLevel(rig.ctx, c.threshold, c.ratio, c.attack, c.release);
    EXPECT_EQ(rig.Sent(), std::vector<std::string>{c.words});
    const DynamicsValues v = rig.ctx.model.Dynamics({4, 14});
    EXPECT_EQ(v.thresholdDb, c.threshold);
    EXPECT_EQ(v.ratio, c.ratio);
    EXPECT_EQ(v.attackMs, c.attack);
    EXPECT_EQ(v.releaseMs, c.release);
  }
}

// A processor image whose output 3 compressor holds threshold -12.5 dB, ratio 4, attack 2.5 ms and
// release 250.5 ms. Each move replaces the moved setting's word only; the rest go as held.
TEST(Dynamics, AMoveSendsTheUntouchedSettingsAsHeld) {
  // A time in ms becomes the coefficient 1 − exp(−1 / (ms · 48)), for example 2.5 ms gives 1 −
  // exp(−1/120).
  const auto coefficient = [](double ms) { return Bits(1.0 - std::exp(-1.0 / (ms * 48.0))); };
  const std::vector<uint32_t> held = {
      Bits(-12.5), 0, Bits(0.75), 0x41A00000, 0x3D4CCCCD, coefficient(2.5), coefficient(250.5)};
  struct Case {
    CompressorSetting setting;
    float value;
    size_t word;
    uint32_t expected;
  } cases[] = {
      {CompressorSetting::Threshold, -20, 0, 0xC1A00000},
      {CompressorSetting::Ratio, 2.5f, 2, 0x3F19999A},  // 1 - 1/2.5
      {CompressorSetting::Attack, 7, 5, coefficient(7)},
      {CompressorSetting::Release, 300, 6, coefficient(300)},
  };
  for (const Case& c : cases) {
    UsbRig rig;
    DspContext& ctx = rig.ctx;
    // The held words are written big-endian at output 3's compressor record in the image, then the
    // image is copied into the model, so the current values start from those words.
    const ImageRecordSpec& record = *FindImageRecord(key::Output(3).comp);
    std::vector<uint8_t> bytes;
    for (uint32_t w : held)
      for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(uint8_t(w >> shift));
    ctx.model.WriteImage(record.WireOffset(), bytes);
    ctx.model.ImageToModel();
    EXPECT_EQ(DynamicsValueText(CompressorSetting::Attack, CompressorValues(ctx, 3).attackMs),
              "2.5ms");
    EXPECT_EQ(DynamicsValueText(CompressorSetting::Release, CompressorValues(ctx, 3).releaseMs),
              "250.5ms");
    MoveCompressor(ctx, 3, c.setting, c.value);
    // Only the moved setting's word changes. For example, ratio 2.5 gives 1 − 1/2.5 = 0.6 in word
    // 2.
    std::vector<uint32_t> want = held;
    want[c.word] = c.expected;
    EXPECT_EQ(rig.Sent(), std::vector<std::string>{ParamWriteHex(8, 27, want)}) << c.word;
    // The next move starts from what this one left.
    EXPECT_NEAR(CompressorValues(ctx, 3).attackMs, c.word == 5 ? 7.0 : 2.5, 1e-3);
  }
  // A ratio of 0 would put an infinity into the record: nothing is sent.
  UsbRig rig;
  // Ratio 0 and channel 9 both send nothing.
  MoveCompressor(rig.ctx, 3, CompressorSetting::Ratio, 0);
  MoveCompressor(rig.ctx, 9, CompressorSetting::Ratio, 2);
  EXPECT_TRUE(rig.Sent().empty());
}

TEST(Dynamics, CompressorKeepsCurrentValuesPerChannel) {
  UsbRig rig;
  DspContext& ctx = rig.ctx;
  // Ratio 30 before any write, taken from the default record.
  EXPECT_NEAR(CompressorValues(ctx, 3).ratio, 30.0f, 1e-3);  // the default record
  // Channel 3 goes to record 8,27 and channel 8 goes to record 13,10. Ratio 0, attack 0, a NaN
  // threshold, channels 9 and −1, and an auto level with ratio 0 send nothing, which leaves
  // exactly three sends.
  WriteCompressor(ctx, 3, -20, 2.5f, 10, 100);
  // Moving only the attack keeps the rest of the channel's record.
  DynamicsValues v = CompressorValues(ctx, 3);
  WriteCompressor(ctx, 3, v.thresholdDb, v.ratio, 1, v.releaseMs);
  WriteCompressor(ctx, 8, 0, 1, 1, 1000);  // the record output
  WriteCompressor(ctx, 9, 0, 1, 1, 1000);  // no such channel
  WriteCompressor(ctx, -1, 0, 1, 1, 1000);
  WriteCompressor(ctx, 2, 0, 0, 1, 1000);  // ratio 0 would send -inf
  WriteCompressor(ctx, 2, 0, 2, 0, 1000);
  WriteCompressor(ctx, 2, NAN, 2, 1, 1000);
  WriteAutoLevel(ctx, 0, 0, 60, 600);
  const std::vector<std::string> want = {
      ParamWriteHex(8, 27,
                    {0xC1A00000, 0, Bits(0.6), 0x41A00000, 0x3D4CCCCD, 0x3B086426, 0x395A6E3A}),
      ParamWriteHex(8, 27,
                    {0xC1A00000, 0, Bits(0.6), 0x41A00000, 0x3D4CCCCD,
                     Bits(1 - std::exp(-1.0 / 48)), 0x395A6E3A}),
      ParamWriteHex(13, 10,
                    {0, 0, 0, 0x41A00000, 0x3D4CCCCD, Bits(1 - std::exp(-1.0 / 48)),
                     Bits(1 - std::exp(-1.0 / 48000))}),
  };
  EXPECT_EQ(rig.Sent(), want);
  EXPECT_EQ(CompressorValues(ctx, 3).attackMs, 1.0f);
  EXPECT_EQ(CompressorValues(ctx, 3).thresholdDb, -20.0f);
  EXPECT_EQ(CompressorValues(ctx, 8).releaseMs, 1000.0f);
  // Channel 2's refused writes leave its default ratio of 30.
  EXPECT_NEAR(CompressorValues(ctx, 2).ratio, 30.0f, 1e-3);
  // A whole-image read brings the processor's values back as the current ones.
  ctx.LoadDefaultImage();
  EXPECT_NEAR(CompressorValues(ctx, 3).ratio, 30.0f, 1e-3);
  // The 1 ms coefficient used above is about 0.0206.
  EXPECT_NEAR(BitsFloat(Bits(1 - std::exp(-1.0 / 48))), 0.0206, 1e-4);
}

}  // namespace
}  // namespace dsp
