/*
 * Checks speaker delay and room correction through a UsbRig, whose processor answers at once and
 * records each packet as hex, so tests compare exact packets and their order. A delay mode change
 * writes a parameter and rewrites two crossover records in filter memory. Room objects live in a
 * 20-byte filter block at 1390 and speaker levels in a 32-byte block just before it at 1358; each
 * level also goes out as a six-word block to group 5 + output, index 29. The text parsers for
 * delays, room sizes and positions are tested on their own.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "eq/eq_banks.h"
#include "protocol/write_path.h"
#include "sound_test_support.h"
#include "speakers/delay.h"
#include "speakers/room.h"

namespace dsp {
namespace {

using test::ParamWriteHex;
using test::UsbRig;

// Formats n bytes of a copy of the filter memory from offset; the caller keeps offset + n inside
// it.
std::string FilterHex(const DspContext& ctx, int offset, int n) {
  const FilterMemory fm = ctx.model.Filter();
  return HexBytes(std::span(&fm[offset], n));
}

TEST(Delay, ModeAndCrossoverStep) {
  struct Case {
    int mode, record13Frequency;
    std::string modeWrite, record13, record14;
  } cases[] = {
      {0, 1200, ParamWriteHex(7, 17, {0x3F800000, 0x3F800000}), "00 96 04 B0 02 C3 03",
       "00 96 06 A4 02 C3 02"},
      {1, 1200, ParamWriteHex(7, 17, {0x3F800000, 0}), "00 96 04 B0 02 C3 01",
       "00 96 06 A4 02 C3 01"},
      {0, 1250, ParamWriteHex(7, 17, {0x3F800000, 0x3F800000}), "00 96 01 F4 02 C3 03",
       "00 96 03 E8 02 C3 02"},
  };
  // Record 13 of bank 9 gets a known frequency and the log is cleared, so the five packets are
  // SetDelayMode's on output 2: the group 7 index 17 write first, then 7-byte writes at 0x0310 =
  // 784 and 0x0317 = 791.
  for (const Case& c : cases) {
    UsbRig rig;
    SendEqBand(rig.ctx, 9, 13, 1, c.record13Frequency, 0, 0.707f);
    rig.usb->Clear();
    SetDelayMode(rig.ctx, 2, c.mode);
    const auto sent = rig.Sent();
    ASSERT_EQ(sent.size(), 5u);
    EXPECT_EQ(sent[0], c.modeWrite);
    EXPECT_EQ(sent[2], "85 03 10 07 " + c.record13);  // bank 9 record 13 at 693 + 91
    EXPECT_EQ(sent[4], "85 03 17 07 " + c.record14);
    EXPECT_EQ(DelayMode(rig.ctx, 2), c.mode);
    EXPECT_EQ(rig.ctx.model.ModelInt({7, 17}), c.mode);
  }
  UsbRig rig;
  SetHfDelayFrequency(rig.ctx, 0, 25);
  EXPECT_EQ(HfDelayStep(rig.ctx, 0), 25);
  // The default image keeps output 0 on channel delay: the crossover stays flat.
  EXPECT_EQ(FilterHex(rig.ctx, BandRecordOffset(7, 14), 7), "00 96 0D AC 02 C3 01");  // 3500 Hz
  EXPECT_EQ(DelayMode(rig.ctx, 0), kDelayModeChannel);
  SetHfDelayFrequency(rig.ctx, 0, 99);  // held to the last step
  EXPECT_EQ(HfDelayStep(rig.ctx, 0), 25);
  rig.usb->Clear();
  // SetDelayMode on output 8 sends no packet at all.
  SetDelayMode(rig.ctx, 8, 0);
  EXPECT_TRUE(rig.Sent().empty());
}

// Delays typed as milliseconds or as the distance sound covers at 343 m/s.
TEST(Delay, TypedTextInMillisecondsOrMetres) {
  const struct {
    const char* text;
    double ms;
  } cases[] = {
      {"12.5", 12.5},
      {"12.5ms", 12.5},
      {" 7 MS", 7.0},
      {"2.5m", 2500.0 / 343.0},
      {"2.5 m", 2500.0 / 343.0},
      {"3.43M", 10.0},
      {"0.5", 0.5},
      {"-3", -3.0},
      {"abc", 0.0},
      {"m", 0.0},
      {"", 0.0},
      {".5m", 500.0 / 343.0},
  };
  // Spaces before the number or unit and the unit's case are ignored; a trailing m means metres at
  // 343 m/s, so 2.5 m is 2500 / 343 ≈ 7.29 ms and 3.43 m is 10 ms; text with no number gives 0.
  for (const auto& c : cases) EXPECT_NEAR(DelayMsOfText(c.text), c.ms, 1e-9) << c.text;
  // 10 ms × 0.343 m/ms = 3.43 m, and the two conversions round-trip.
  EXPECT_NEAR(DelayMetres(10.0), 3.43, 1e-12);
  EXPECT_NEAR(DelayMetres(DelayMsOfMetres(2.5)), 2.5, 1e-12);
}

TEST(Room, CoordinateBytes) {
  struct Case {
    float v;
    uint8_t b;
    float back;
  } cases[] = {{0.3f, 0x03, 0.3f},   {-0.5f, 0x85, -0.5f}, {1.0f, 0x0A, 1.0f},
               {-1.0f, 0x8A, -1.0f}, {2.25f, 0x17, 2.3f},  {-2.25f, 0x97, -2.3f},
               {0.04f, 0x00, 0},     {-0.04f, 0x80, 0},    {0.0f, 0x80, 0},
               {5.0f, 0x32, 5.0f},   {99.0f, 0x7F, 12.7f}};
  // The sign sits in the top bit and the size in rounded tenths: 2.25 becomes 23 (0x17), read back
  // as 2.3; 0.04 rounds to 0; 99 is held at 0x7F, 12.7; zero is encoded with the sign bit, 0x80.
  for (const Case& c : cases) {
    EXPECT_EQ(EncodeRoomCoordinate(c.v), c.b) << c.v;
    EXPECT_FLOAT_EQ(DecodeRoomCoordinate(c.b), c.back) << c.v;
  }
  // 0x80 decodes to +0, so a zero never shows as negative.
  EXPECT_FALSE(std::signbit(DecodeRoomCoordinate(0x80)));
}

TEST(Room, LayoutFollowsTheFilterMemory) {
  DspContext ctx;
  InstallRoomSettings(ctx);
  RoomLayout layout = CurrentRoomLayout(ctx);
  EXPECT_EQ(layout.width, 4);
  for (int k = 1; k <= 8; ++k)
    EXPECT_EQ(layout.Object(k), kRoomSpeakerTable[k - 1].defaultPosition) << k;
  EXPECT_EQ(layout.listener, (RoomPoint{0, 0}));

  // A reply that rewrote offset 1390 runs the hook.
  const uint8_t bytes[20] = {7, 9, 0x85, 0x05};
  ctx.model.WriteFilter(kRoomSettingsOffset, bytes);
  ctx.RunRoomSettingsHook();
  layout = CurrentRoomLayout(ctx);
  EXPECT_EQ(layout.width, 7);
  EXPECT_EQ(layout.length, 9);
  EXPECT_EQ(layout.listener, (RoomPoint{-0.5f, 0.5f}));
  // And a new image does too.
  ctx.LoadDefaultImage();
  EXPECT_EQ(CurrentRoomLayout(ctx).width, 4);
}

TEST(Room, SpeakerLevels) {
  struct Case {
    RoomPoint listener, speaker;
    uint32_t level, g, h;
  } cases[] = {
      {{0, 0}, {-1, 1}, 0xBF9F0ED9, 0x3F5DDFF1, 0x3F6468EE},
      {{0, 0}, {-0.5f, 0}, 0x3FC00000, 0x3F9820D7, 0x3F930C16},
      // On the listener's spot: +3.0 dB. g = 10^(3/20) = 1.4125376 (3FB4CE08);
      // h = 10^((0.0022594517 * 9 + 0.7999020 * 3) / 20) = 10^((0.0203351 + 2.3997061) / 20)
      //   = 10^0.1210021 = 1.3213019 (3FA9206C).
      {{1, 1}, {1, 1}, 0x40400000, 0x3FB4CE08, 0x3FA9206C},
      {{0, 0}, {0, 1}, 0, 0x3F800000, 0x3F800000},
  };
  // Compared as exact float bits; words three and four are the same for every level, the first
  // pair repeats as the last, and level 0 gives g and h of 0x3F800000.
  for (const Case& c : cases) {
    const float level = SpeakerLevel(c.listener, c.speaker);
    EXPECT_EQ(FloatBits(level), c.level);
    EXPECT_EQ(MakeRoomCorrectionBlock(level),
              (LevelBlock{c.g, c.h, 0x3F7EFF25, 0xBFFF7EF1, c.g, c.h}));
  }
}

TEST(Room, SetSpeakerLevelReachesTheFirstOutputOfItsType) {
  UsbRig rig;
  DspContext& ctx = rig.ctx;
  // Default types: output 1 is CH-L (0). Make output 6 CH-L too: only output 1 is corrected.
  ctx.model.SetModelValue({11, 16}, ModelCell::Int(0));
  // Stores 1.5 at bytes 4 to 7 of the levels block, four bytes per output with output 1 second,
  // writes all 32 bytes at 0x054E = 1358, then sends the block to group 6 = 5 + 1.
  SetSpeakerLevel(ctx, 0, 1.5f);
  const auto sent = rig.Sent();
  ASSERT_EQ(sent.size(), 2u);
  std::vector<uint8_t> levels(32, 0);
  WriteBe32(&levels[4], 0x3FC00000);  // output 1
  EXPECT_EQ(sent[0], "85 05 4E 20 " + HexBytes(levels));
  EXPECT_EQ(sent[1],
            ParamWriteHex(
                6, 29, {0x3F9820D7, 0x3F930C16, 0x3F7EFF25, 0xBFFF7EF1, 0x3F9820D7, 0x3F930C16}));
  // No output carries CH-SBL any more: nothing is stored or sent.
  ctx.model.SetModelValue({8, 16}, ModelCell::Int(5));
  rig.usb->Clear();
  // Neither call sends a packet.
  SetSpeakerLevel(ctx, 3, -2);
  SetSpeakerLevel(ctx, 8, -2);
  EXPECT_TRUE(rig.Sent().empty());
}

TEST(Room, ResetSendsLevelsBlocksThenRoom) {
  UsbRig rig;
  DspContext& ctx = rig.ctx;
  InstallRoomSettings(ctx);
  SetSpeakerLevel(ctx, 0, -3);
  ApplyObjectPosition(ctx, 2, 3.0f, -2.0f);
  rig.usb->Clear();
  ResetRoom(ctx);
  const auto sent = rig.Sent();
  // Eight pairs of a levels write and a level-0 block for group 5 + i, then the zeroed levels
  // block at 14 and the 20 room bytes at 16; packet 15 is not checked.
  ASSERT_EQ(sent.size(), 17u);
  const std::string zeros32 = FilterHex(ctx, kRoomLevelsOffset, 32);
  EXPECT_EQ(zeros32, HexBytes(std::vector<uint8_t>(32, 0)));
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(sent[2 * i].substr(0, 11), "85 05 4E 20") << i;
    EXPECT_EQ(sent[2 * i + 1], ParamWriteHex(5 + i, 29,
                                             {0x3F800000, 0x3F800000, 0x3F7EFF25, 0xBFFF7EF1,
                                              0x3F800000, 0x3F800000}));
  }
  EXPECT_EQ(sent[14], "85 05 4E 20 " + zeros32);
  EXPECT_EQ(sent[16], "85 05 6E 14 04 04 80 80 8A 0A 80 0A 0A 0A 8A 8A 80 8A 0A 8A 85 80 05 80");
  // Moved to (3, -2) before the reset, object 2 is back at (0, 1).
  EXPECT_EQ(CurrentRoomLayout(ctx).Object(2), (RoomPoint{0, 1}));
}

TEST(Room, MovesAndTheirOrder) {
  UsbRig rig;
  DspContext& ctx = rig.ctx;
  InstallRoomSettings(ctx);
  // Typed: room bytes first, then the speaker's level (speaker 2 is CH-CEN, output 4).
  ApplyObjectPosition(ctx, 2, 0.0f, 2.0f);
  auto sent = rig.Sent();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].substr(0, 11), "85 05 6E 14");
  EXPECT_EQ(sent[1].substr(0, 11), "85 05 4E 20");
  EXPECT_EQ(sent[2].substr(0, 14), "09 00 09 1D 06");
  // Dragged on the panel: the level goes first.
  rig.usb->Clear();
  ApplyPanelMove(ctx, 2, 0.0f, 1.0f);
  sent = rig.Sent();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].substr(0, 11), "85 05 4E 20");
  EXPECT_EQ(sent[2].substr(0, 11), "85 05 6E 14");
  // The listener moves every speaker's level, in speaker order.
  rig.usb->Clear();
  // Moving object 0, the listener, changes all eight levels: 17 packets, with speaker k's block at
  // position 2k.
  ApplyObjectPosition(ctx, 0, 0.0f, 0.0f);
  sent = rig.Sent();
  ASSERT_EQ(sent.size(), 17u);
  EXPECT_EQ(sent[2].substr(0, 14), "09 00 06 1D 06");  // speaker 1, CH-L on output 1
  EXPECT_EQ(sent[4].substr(0, 14), "09 00 09 1D 06");  // speaker 2, CH-CEN on output 4

  // Width and length are each held to 1..10: 12 becomes 10 and 0 becomes 1, stored as 0A 01 at the
  // start of the room block.
  SetRoomSize(ctx, 12, 0);
  EXPECT_EQ(CurrentRoomLayout(ctx).width, 10);
  EXPECT_EQ(CurrentRoomLayout(ctx).length, 1);
  EXPECT_EQ(FilterHex(ctx, kRoomSettingsOffset, 2), "0A 01");
}

TEST(Room, TextsAndLocate) {
  // Sizes clamp into 1..10; text with no number gives 1 and a number too large to hold gives 10.
  EXPECT_EQ(RoomSizeFromText("12"), 10);
  EXPECT_EQ(RoomSizeFromText("abc"), 1);
  EXPECT_EQ(RoomSizeFromText("6m"), 6);
  EXPECT_EQ(RoomSizeFromText("+5m"), 5);  // signed as the position edits show their numbers
  EXPECT_EQ(RoomSizeFromText("99999999999999999999"), 10);
  // With 4 as the room argument, -3.5 comes back as -2, half of 4, while 1.2 stays and text with
  // no number gives 0.
  EXPECT_FLOAT_EQ(RoomPositionFromText("-3.5m", 4), -2.0f);
  EXPECT_FLOAT_EQ(RoomPositionFromText("+1.2m", 4), 1.2f);
  EXPECT_FLOAT_EQ(RoomPositionFromText("x", 4), 0.0f);

  UsbRig rig;
  rig.ctx.model.SetModelValue({7, 16}, ModelCell::Int(5));
  // Box 3 reads the type 5 set at {7, 16}: on writes 05 at filter offset 0x0586 = 1414 and then
  // group 4 index 0x26 = 38; off writes 08 to both, and LocatedChannelType then reports
  // kLocateNone.
  ClickLocateBox(rig.ctx, 3, true);
  EXPECT_EQ(LocatedOutputBox(rig.ctx), 3);
  EXPECT_EQ(LocatedChannelType(rig.ctx), 5);
  ClickLocateBox(rig.ctx, 3, false);
  EXPECT_EQ(LocatedOutputBox(rig.ctx), 0);
  EXPECT_EQ(LocatedChannelType(rig.ctx), kLocateNone);
  EXPECT_EQ(rig.Sent(), (std::vector<std::string>{"85 05 86 01 05", "09 00 04 26 01 00 00 00 05",
                                                  "85 05 86 01 08", "09 00 04 26 01 00 00 00 08"}));
  EXPECT_EQ(FilterHex(rig.ctx, kLocateOffset, 1), "08");
}

}  // namespace
}  // namespace dsp
