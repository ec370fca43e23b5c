/*
 * Tests how outputs are grouped by channel type and link flags, the saved flag block, copying one
 * output onto another, and ticking a link switch. Each output's type sits in column 16 of its row;
 * LinkedOutputs combines those types with the three flags. CopyOutput writes only what
 * CompareOutputs finds different, and LinkSwitchChanged uses both to offer, through a callback, to
 * make a newly linked group equal.
 */
#include "speakers/output_link.h"

#include <gtest/gtest.h>

#include "dynamics/compressor.h"
#include "eq/eq_banks.h"
#include "protocol/write_path.h"
#include "sound_test_support.h"
#include "speakers/delay.h"

namespace dsp {
namespace {

using test::UsbRig;

// Output i's type is stored at row 5 + i, column 16.
void SetTypes(DspContext& ctx, std::array<int, 8> types) {
  for (int i = 0; i < 8; ++i)
    ctx.model.SetModelValue({static_cast<uint8_t>(5 + i), 16}, ModelCell::Int(types[i]));
}

TEST(OutputLink, LinkedOutputs) {
  struct Case {
    std::array<int, 8> types;
    LinkFlags flags;
    int c;
    std::string linked;  // outputs 7..0
  } cases[] = {
      {{0, 1, 4, 5, 2, 3, 6, 7}, {true, true, true}, 0, "00000011"},
      {{0, 1, 4, 5, 2, 3, 6, 7}, {false, true, true}, 0, "00000001"},
      {{0, 1, 4, 5, 2, 3, 6, 7}, {true, true, true}, 2, "00000100"},  // CH-SUB: never
      {{0, 1, 4, 5, 2, 3, 6, 7}, {true, true, true}, 3, "00001000"},  // CH-CEN: never
      {{2, 3, 2, 5, 4, 0, 1, 7}, {true, true, true}, 2, "00000111"},  // SL, SR, SL
      {{2, 3, 2, 5, 4, 0, 1, 7}, {true, true, true}, 1, "00000111"},
      {{2, 3, 2, 5, 4, 0, 1, 7}, {true, false, true}, 1, "00000010"},
      {{0, 0, 4, 5, 2, 3, 6, 7}, {true, true, true}, 1, "00000011"},  // two CH-L outputs
      {{0, 1, 4, 5, 2, 3, 6, 7}, {true, true, false}, 7, "10000000"},
      {{0, 1, 4, 5, 2, 3, 6, 7}, {true, true, true}, 7, "11000000"},
  };
  // The string prints output 7 first, so "00000011" means outputs 0 and 1. The first flag groups
  // types 0 and 1, the second 2 and 3, the third 6 and 7; types 4 and 5 never link, and every
  // output of a grouped type joins.
  for (const Case& c : cases) {
    DspContext ctx;
    SetTypes(ctx, c.types);
    SetLinkFlags(ctx, c.flags);
    EXPECT_EQ(LinkedOutputs(ctx, c.c).to_string(), c.linked) << c.c;
  }
}

TEST(OutputLink, FlagsBlock) {
  // ToBlock puts the three flags in the first three bytes and pads to eight; FromBlock reads them
  // back, and an empty block gives the defaults, all on. Type 6 partners 7, while 4 has no
  // partner.
  EXPECT_EQ(LinkFlags{}.ToBlock(), (std::array<uint8_t, 8>{1, 1, 1, 0, 0, 0, 0, 0}));
  const uint8_t saved[8] = {1, 0, 1, 0, 0, 0, 0, 0};
  EXPECT_EQ(LinkFlags::FromBlock(saved), (LinkFlags{true, false, true}));
  EXPECT_EQ(LinkFlags::FromBlock({}), LinkFlags{});
  EXPECT_EQ(ChannelTypePartner(6), 7);
  EXPECT_EQ(ChannelTypePartner(4), -1);
  EXPECT_EQ(kChannelTypeNames[4].en, "CH-SUB");
}

// Output 1 differs from output 0 in every setting Copy looks at; the writes follow its order.
TEST(OutputLink, CopyWritesOnlyDifferencesInOrder) {
  UsbRig rig;
  DspContext& ctx = rig.ctx;
  SetParameter(ctx, 5, 21, 40);
  SetParameter(ctx, 5, 15, 1);
  SetParameter(ctx, 5, 19, 0);
  SetHfDelayFrequency(ctx, 0, 4);
  SetDelayMode(ctx, 0, 0);  // the default image has every output on channel delay
  SetParameter(ctx, 5, 18, 7.5);
  WriteCompressor(ctx, 0, -10, 3, 5, 50);
  SetParameter(ctx, 5, 28, 0);
  SendEqBand(ctx, 7, 2, 4, 150, 3, 0.7f);
  SendEqBand(ctx, 7, 9, 18, 90, 0, 1.41f);
  // Every write above touches output 0 only, so the pair differs; clearing the transport leaves
  // just the copy's frames.
  ASSERT_FALSE(CompareOutputs(ctx, 0, 1));
  rig.usb->Clear();

  CopyOutput(ctx, 0, 1);
  const auto sent = rig.Sent();
  std::vector<std::string> heads;
  // Only the command and first four bytes are kept, so the check covers which cells are written
  // and in what order, not the values.
  for (const std::string& s : sent) heads.push_back(s.substr(0, 14));
  const std::vector<std::string> want = {
      "09 00 06 15 01",                    // reverb volume
      "09 00 06 0F 01",                    // EQ bypass
      "09 00 06 13 01",                    // delay on
      "09 00 06 0D 05", "85 02 A7 07 00",  // step: bank 8 record 13 ...
      "09 00 06 0E 05", "85 02 AE 07 00",  // ... and 14
      "09 00 06 11 02",                    // mode, then its crossover again
      "09 00 06 0D 05", "85 02 A7 07 00", "09 00 06 0E 05", "85 02 AE 07 00",
      "09 00 06 12 01",                    // delay time
      "09 00 06 1B 07",                    // compressor
      "09 00 06 1C 01",                    // compressor on
      "09 00 06 02 05", "85 02 5A 07 00",  // band 2
      "09 00 06 09 05", "85 02 8B 07 00",  // band 9
  };
  EXPECT_EQ(heads, want);
  EXPECT_TRUE(CompareOutputs(ctx, 0, 1));
  rig.usb->Clear();
  // Copying outputs that already match writes nothing.
  CopyOutput(ctx, 0, 1);
  EXPECT_TRUE(rig.Sent().empty());
}

TEST(OutputLink, TickingALinkOffersToMakeThePairEqual) {
  UsbRig rig;
  DspContext& ctx = rig.ctx;
  SetTypes(ctx, {0, 1, 4, 5, 2, 3, 2, 7});
  SetLinkFlags(ctx, {true, false, true});
  // Row 9 is output 4; with side linked, outputs 4, 5 and 6 (types 2, 3, 2) form one group that
  // now differs.
  SetParameter(ctx, 9, 20, 10);  // output 4 (CH-SL) differs from 5 and 6
  int asked = 0;
  // Declining leaves side off, in the flags and in block byte 1; accepting copies output 4 onto 5
  // and 6, as row 11 holding 10 shows.
  LinkFlags f = LinkSwitchChanged(ctx, LinkPair::Side, true, [&] {
    ++asked;
    return false;
  });
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(f.side);
  EXPECT_EQ(f.ToBlock()[1], 0);

  f = LinkSwitchChanged(ctx, LinkPair::Side, true, [&] {
    ++asked;
    return true;
  });
  EXPECT_EQ(asked, 2);
  EXPECT_TRUE(f.side);
  EXPECT_TRUE(CompareOutputs(ctx, 4, 5));
  EXPECT_TRUE(CompareOutputs(ctx, 4, 6));
  EXPECT_EQ(ctx.model.ModelInt({11, 20}), 10);

  // Fewer than two back outputs: saved without a question.
  f = LinkSwitchChanged(ctx, LinkPair::Back, true, [&] {
    ++asked;
    return false;
  });
  EXPECT_EQ(asked, 2);
  EXPECT_TRUE(f.back);
  // Turning a link off asks nothing, so no callback is needed.
  EXPECT_FALSE(LinkSwitchChanged(ctx, LinkPair::Back, false, nullptr).back);
}

}  // namespace
}  // namespace dsp
