// The output page's writes on the wire. Volumes travel as value / 100 with a 1e-7 bias
// (50 -> 3F000002), phase -100 as BF7FFFFE, the delay as whole samples at 48 kHz
// (1.4 ms -> 67.7 -> 0x43), bytes as 00 00 00 VV.
#include "speakers/output_ops.h"

#include <gtest/gtest.h>

#include "dynamics/compressor.h"
#include "eq/eq_bank_model.h"
#include "eq/eq_banks.h"
#include "protocol/write_path.h"
#include "sound_test_support.h"
#include "speakers/output_link.h"

namespace dsp {
namespace {

using test::UsbRig;

constexpr std::array<int, 8> kHomeTheatre = {0, 1, 4, 5, 2, 3, 6, 7};

void SetTypes(DspContext& ctx, std::array<int, 8> types) {
  for (int i = 0; i < 8; ++i)
    ctx.model.SetModelValue({static_cast<uint8_t>(5 + i), 16}, ModelCell::Int(types[i]));
}

std::vector<std::string> Heads(const std::vector<std::string>& sent, size_t n) {
  std::vector<std::string> out;
  for (const std::string& s : sent) out.push_back(s.substr(0, n));
  return out;
}

TEST(OutputOps, LinkedWritesReachThePairOnly) {
  struct Case {
    const char* name;
    std::array<int, 8> types;
    LinkFlags flags;
    int c;
    std::vector<std::string> want;
  } cases[] = {
      {"front linked",
       kHomeTheatre,
       {true, true, true},
       0,
       {"09 00 05 14 01 3F 00 00 02", "09 00 06 14 01 3F 00 00 02"}},
      {"front unlinked", kHomeTheatre, {false, true, true}, 0, {"09 00 05 14 01 3F 00 00 02"}},
      {"sub never",
       {0, 1, 4, 4, 2, 3, 6, 7},
       {true, true, true},
       2,
       {"09 00 07 14 01 3F 00 00 02"}},
      {"centre never",
       {0, 1, 5, 5, 2, 3, 6, 7},
       {true, true, true},
       3,
       {"09 00 08 14 01 3F 00 00 02"}},
      {"three side outputs",
       {2, 3, 2, 5, 4, 0, 1, 7},
       {true, true, true},
       1,
       {"09 00 05 14 01 3F 00 00 02", "09 00 06 14 01 3F 00 00 02", "09 00 07 14 01 3F 00 00 02"}},
  };
  for (const Case& c : cases) {
    UsbRig rig;
    SetTypes(rig.ctx, c.types);
    SetLinkFlags(rig.ctx, c.flags);
    SetLinkedMix(rig.ctx, c.c, 0, 50);
    EXPECT_EQ(rig.Sent(), c.want) << c.name;
  }
}

TEST(OutputOps, OneOutputWritesIgnoreLinks) {
  UsbRig rig;
  SetTypes(rig.ctx, kHomeTheatre);
  SetOutputMute(rig.ctx, 3, true);
  SetOutputPhaseInverted(rig.ctx, 0, true);
  SetOutputPhaseInverted(rig.ctx, 0, false);
  SetOutputChannelType(rig.ctx, 1, 4);
  EXPECT_EQ(rig.Sent(),
            (std::vector<std::string>{"09 00 08 1A 01 00 00 00 00", "09 00 05 19 01 BF 7F FF FE",
                                      "09 00 05 19 01 3F 80 00 01", "09 00 06 10 01 00 00 00 04"}));
  EXPECT_TRUE(OutputMuted(rig.ctx, 3));
  EXPECT_FALSE(OutputPhaseInverted(rig.ctx, 0));
}

TEST(OutputOps, DelayHeldIsNotWrittenAgain) {
  UsbRig rig;
  SetTypes(rig.ctx, kHomeTheatre);
  EXPECT_TRUE(SetLinkedDelayMs(rig.ctx, 0, 14 / 10.0f));
  EXPECT_EQ(rig.Sent(),
            (std::vector<std::string>{"09 00 05 12 01 00 00 00 43", "09 00 06 12 01 00 00 00 43"}));
  rig.usb->Clear();
  EXPECT_FALSE(SetLinkedDelayMs(rig.ctx, 0, 14 / 10.0f));
  EXPECT_FALSE(SetLinkedDelayMs(rig.ctx, 1, 14 / 10.0f));  // its partner holds it too
  EXPECT_TRUE(rig.Sent().empty());
  EXPECT_FLOAT_EQ(OutputDelayMs(rig.ctx, 1), 1.4f);
}

TEST(OutputOps, CompressorSliderKeepsTheOtherValues) {
  UsbRig rig;
  SetTypes(rig.ctx, kHomeTheatre);
  SetLinkFlags(rig.ctx, {false, true, true});
  // The default record: threshold 0, ratio 30, attack 1 ms, release 100 ms in the factory's own
  // coefficient words (3CA8E6C0, 395A7000), which travel as held.
  SetLinkedCompressor(rig.ctx, 0, CompressorSetting::Ratio, 2.5f);
  // 0, 0, 1 - 1/2.5 = 0.6, 20, 0.05, then the held attack and release words.
  EXPECT_EQ(rig.Sent(), (std::vector<std::string>{
                            "09 00 05 1B 07 00 00 00 00 00 00 00 00 3F 19 99 9A 41 A0 00 00 "
                            "3D 4C CC CD 3C A8 E6 C0 39 5A 70 00"}));
  rig.usb->Clear();
  SetLinkedCompressor(rig.ctx, 0, CompressorSetting::Attack, 5.0f);
  const DynamicsValues v = CompressorValues(rig.ctx, 0);
  EXPECT_FLOAT_EQ(v.ratio, 2.5f);
  EXPECT_FLOAT_EQ(v.attackMs, 5.0f);
  EXPECT_NEAR(v.releaseMs, 100.0f, 0.01f);  // the factory's 99.9968 ms, kept
}

TEST(OutputOps, BypassDelayAndCompressorSwitchesFollowTheLink) {
  UsbRig rig;
  SetTypes(rig.ctx, kHomeTheatre);
  ToggleLinkedEqBypass(rig.ctx, 7);  // SBR with SBL on output 6
  SetLinkedDelayOn(rig.ctx, 7, true);
  SetLinkedCompressorOn(rig.ctx, 7, false);
  EXPECT_EQ(rig.Sent(),
            (std::vector<std::string>{"09 00 0B 0F 01 00 00 00 01", "09 00 0C 0F 01 00 00 00 01",
                                      "09 00 0B 13 01 00 00 00 00", "09 00 0C 13 01 00 00 00 00",
                                      "09 00 0B 1C 01 00 00 00 01", "09 00 0C 1C 01 00 00 00 01"}));
  EXPECT_TRUE(OutputEqBypassed(rig.ctx, 6));
  EXPECT_TRUE(OutputDelayOn(rig.ctx, 6));
}

TEST(OutputOps, ResetGivesTheSubWooferItsLowPass) {
  UsbRig rig;
  SetTypes(rig.ctx, {0, 4, 1, 5, 2, 3, 6, 7});  // output 1 is the sub-woofer
  SendEqBand(rig.ctx, 7, 9, kEqLowPass, 200, 0, 0.7f);
  SendEqBand(rig.ctx, 9, 3, kEqPeaking, 200, 6, 1.41f);
  EXPECT_EQ(ResetLinkedEq(rig.ctx, 0), 2);  // outputs 0 and 2 (CH-L, CH-R)
  EXPECT_EQ(ReadEqBand(rig.ctx, 9, 3).gain, 0.0f);
  EXPECT_EQ(ReadEqBand(rig.ctx, 7, 9).type, kEqPeaking);
  EXPECT_EQ(ResetLinkedEq(rig.ctx, 1), 1);
  // The low-pass reset puts a 24 dB Butterworth at 100 Hz on the crossover band of bank 8.
  EXPECT_EQ(ReadEqBand(rig.ctx, 8, 9).frequency, 100);
  EXPECT_NE(ReadEqBand(rig.ctx, 8, 9).type, kEqPeaking);
}

TEST(OutputOps, BandGoesToEveryLinkedBank) {
  UsbRig rig;
  SetTypes(rig.ctx, kHomeTheatre);
  EqBankModel bank;
  bank.SetupBank(7);
  bank.SetBandGain(2, 3.0f);
  SendLinkedBand(rig.ctx, bank, 0, 2);
  // Bank 7 band 2 and bank 8 band 2: a coefficient write and a record write each.
  const auto heads = Heads(rig.Sent(), 8);
  ASSERT_EQ(heads.size(), 4u);
  EXPECT_EQ(ReadEqBand(rig.ctx, 8, 2).gain, 3.0f);
  EXPECT_EQ(ReadEqBand(rig.ctx, 7, 2).gain, 3.0f);
  EXPECT_EQ(ReadEqBand(rig.ctx, 9, 2).gain, 0.0f);
}

}  // namespace
}  // namespace dsp
