/*
 * Drives the EQ bank layer through a USB test rig and checks both what goes out on the wire and
 * what lands in the model's filter memory. SendEqBand emits two messages for each band. The first
 * is a parameter write of five coefficients to a (group, index) key. The second is a 0x85 write of
 * the seven-byte band record at its offset, which RecordHex reads back. The table tests pin bank
 * codes to keys, offsets and names, and check the record codec's rounding and clamping. The rest
 * check how copy, reset, paste and resend reuse the same per-band path.
 */
#include "eq/eq_banks.h"

#include <gtest/gtest.h>

#include "eq/eq_filter.h"
#include "sound_test_support.h"
#include "test_support.h"

namespace dsp {
namespace {

using test::Bits;
using test::ParamWriteHex;
using test::UsbRig;

// Copies the whole filter memory and returns the kBandRecordSize bytes at offset as hex, so a
// check sees exactly what the record write stored.
std::string RecordHex(const DspContext& ctx, int offset) {
  const FilterMemory fm = ctx.model.Filter();
  return HexBytes(std::span(&fm[offset], kBandRecordSize));
}

TEST(EqBanks, SendEqBandWritesCoefficientsThenRecord) {
  UsbRig rig;
  // After the context come bank code, band, type, frequency, gain and Q, the same order
  // EncodeBandRecord takes its type, frequency, gain and Q.
  ASSERT_TRUE(SendEqBand(rig.ctx, 0, 3, 1, 1000, 6.0f, 1.41f));
  // -a1, -a2, b0, b1, b2 of the 1 kHz +6 dB peaking band, to key (1, 18 + 3).
  const std::vector<std::string> want = {
      ParamWriteHex(1, 21,
                    {Bits(1.919976144), Bits(-0.936543542), Bits(1.031577911), Bits(-1.919976144),
                     Bits(0.904965631)}),
      "85 00 15 07 00 D2 03 E8 05 82 01"};
  // The record message is 0x85, the big-endian offset 0x0015 = 21 and the record length 07. Then
  // come gain code 0x00D2 = 210, frequency 0x03E8 = 1000, Q x 1000 as 0x0582 = 1410, and type 01.
  EXPECT_EQ(rig.Sent(), want);
  EXPECT_EQ(RecordHex(rig.ctx, 21), "00 D2 03 E8 05 82 01");
}

TEST(EqBanks, KeysAndOffsetsOfTheTable) {
  // Key prefixes read 09 00, group, index, 05; offsets step seven bytes per band, as the base + 7
  // x band sums show.
  struct Case {
    int code, band;
    const char* keyPrefix;
    int offset;
  } cases[] = {{1, 0, "09 00 01 2D 05", 105},         {3, 6, "09 00 02 14 05", 259 + 42},
               {5, 2, "09 00 03 0E 05", 357 + 14},    {6, 10, "09 00 04 0A 05", 476},
               {14, 14, "09 00 0C 0E 05", 1218 + 98}, {15, 4, "09 00 0D 04 05", 1351}};
  for (const Case& c : cases) {
    UsbRig rig;
    ASSERT_TRUE(SendEqBand(rig.ctx, c.code, c.band, 2, 120, 0, 0.707f));
    ASSERT_EQ(rig.Sent().size(), 2u);
    EXPECT_EQ(rig.Sent()[0].substr(0, 14), c.keyPrefix) << c.code;
    // Type 2, 120 Hz (0x78), gain 0 stored as code 150 (0x96) and Q 0.707 as 707 (0x02C3).
    EXPECT_EQ(RecordHex(rig.ctx, c.offset), "00 96 00 78 02 C3 02") << c.code;
  }
  // Past the bank's records, or an unknown bank: nothing is written anywhere.
  for (auto [code, band] : {std::pair{15, 5}, {6, 11}, {0, -1}, {16, 0}, {-1, 0}}) {
    // Band 5 of bank 15 and band 11 of bank 6 are one past the last valid record, band -1 is below
    // zero, and codes 16 and -1 lie outside the bank table.
    UsbRig rig;
    const FilterMemory before = rig.ctx.model.Filter();
    EXPECT_FALSE(SendEqBand(rig.ctx, code, band, 1, 100, 0, 1));
    EXPECT_TRUE(rig.Sent().empty());
    // Comparing the full filter memory catches a stray write at any offset, not just at the band's
    // own record.
    EXPECT_EQ(rig.ctx.model.Filter(), before);
  }
}

TEST(EqBanks, MicrophoneBanksByName) {
  struct Case {
    int code;
    const char* en;
    uint8_t group, firstIndex;
  } cases[] = {{kMicBankA, "Mic A EQ", 1, 18},       {kMicBankB, "Mic B EQ", 1, 45},
               {EchoBank(0), "Echo A EQ", 2, 0},     {EchoBank(1), "Echo B EQ", 2, 14},
               {ReverbBank(0), "Reverb A EQ", 3, 0}, {ReverbBank(1), "Reverb B EQ", 3, 12}};
  for (const Case& c : cases) {
    const EqBankInfo& info = BankInfo(c.code);
    EXPECT_EQ(info.titleEn, c.en) << c.code;
    EXPECT_EQ(info.group, c.group) << c.code;
    EXPECT_EQ(info.firstIndex, c.firstIndex) << c.code;
  }
}

TEST(EqBanks, BandRecordCodec) {
  struct Case {
    float gain, q;
    int freq;
    uint16_t gainCode, qCode;
    float decodedGain;
  } cases[] = {
      {-15.0f, 1.41f, 20, 0, 1410, -15.0f},   {15.0f, 0.707f, 20000, 300, 707, 15.0f},
      {0.0f, 1.0f, 100, 150, 1000, 0.0f},     {-0.06f, 1.41f, 100, 149, 1410, -0.1f},
      {-0.04f, 30.0f, 100, 150, 30000, 0.0f}, {6.0f, 0.1f, 1000, 210, 100, 6.0f},
      {-40.0f, -1.0f, -5, 0, 0, -15.0f},  // garbage is held to the record's range
  };
  // Gain code is gain x 10 rounded, plus 150, held to 0..300. For example, -0.06 gives -0.6, which
  // rounds to -1, so code 149 decodes back as -0.1. -0.04 rounds to 0, so code 150.
  for (const Case& c : cases) {
    const BandRecord r = EncodeBandRecord(1, c.freq, c.gain, c.q);
    EXPECT_EQ(r.gainCode, c.gainCode) << c.gain;
    EXPECT_EQ(r.q1000, c.qCode) << c.q;
    EXPECT_FLOAT_EQ(DecodeBandRecord(r).gain, c.decodedGain) << c.gain;
  }
}

TEST(EqBanks, CopyCounts) {
  struct Case {
    int from, to, count;
  } cases[] = {{0, 15, 5}, {7, 8, 13}, {7, 4, 7}, {15, 6, 5}, {6, 7, 9}, {0, 1, 15}, {14, 0, 9}};
  // Channel to channel gives 13, consistent with records 13 and 14 not being carried by the copy
  // below.
  for (const Case& c : cases)
    EXPECT_EQ(EqCopyCount(c.from, c.to), c.count) << c.from << "->" << c.to;
}

TEST(EqBanks, CopyEqBankMovesRecordsAndResends) {
  UsbRig rig;
  DspContext& ctx = rig.ctx;
  // Five distinct frequencies, 300 to 304, fill every record of bank 15 so a copied record can be
  // told from its neighbours.
  for (int b = 0; b < 5; ++b) SendEqBand(ctx, 15, b, 4, 300 + b, 3.0f, 0.5f);
  const std::string music9 = RecordHex(ctx, BandRecordOffset(6, 9));
  const std::string music10 = RecordHex(ctx, BandRecordOffset(6, 10));
  rig.usb->Clear();
  // Bank 15 holds only records 0..4, so records 9 and 10 of bank 6 must keep their earlier bytes.
  EXPECT_EQ(CopyEqBank(ctx, 15, 6), 1);
  for (int b = 0; b < 5; ++b)
    EXPECT_EQ(RecordHex(ctx, BandRecordOffset(6, b)), RecordHex(ctx, BandRecordOffset(15, b)));
  EXPECT_EQ(RecordHex(ctx, BandRecordOffset(6, 9)), music9);
  EXPECT_EQ(RecordHex(ctx, BandRecordOffset(6, 10)), music10);
  EXPECT_EQ(rig.Sent().size(), 20u);  // the whole music bank (10 bands) is resent

  // Channel to channel carries the crossover and its sections, never records 13 and 14.
  SendEqBand(ctx, 7, 9, 18, 90, 0, 1.41f);
  SendEqBand(ctx, 7, 13, 3, 700, 0, 0.707f);
  const std::string ch2rec13 = RecordHex(ctx, BandRecordOffset(8, 13));
  EXPECT_EQ(CopyEqBank(ctx, 7, 8), 1);
  EXPECT_EQ(RecordHex(ctx, BandRecordOffset(8, 9)), RecordHex(ctx, BandRecordOffset(7, 9)));
  EXPECT_EQ(RecordHex(ctx, BandRecordOffset(8, 13)), ch2rec13);

  // Onto itself: rewritten unchanged.
  const FilterMemory before = ctx.model.Filter();
  // Copying a bank onto itself still returns 1 and rewrites it, leaving memory byte-identical.
  EXPECT_EQ(CopyEqBank(ctx, 3, 3), 1);
  EXPECT_EQ(ctx.model.Filter(), before);
}

TEST(EqBanks, RangeErrorsOnlyWriteDebugLines) {
  UsbRig rig;
  test::DebugLines debug;
  debug.Attach(rig.ctx);
  // A return of 0 marks a refused copy; the debug sink gets one line per refusal and nothing is
  // sent.
  EXPECT_EQ(CopyEqBank(rig.ctx, 16, 0), 0);
  EXPECT_EQ(CopyEqBank(rig.ctx, 0, -1), 0);
  // ResendEqBank reports its range error with the same ZN_CopyEQ src text as a refused copy.
  ResendEqBank(rig.ctx, 16);
  EXPECT_TRUE(rig.Sent().empty());
  EXPECT_EQ(debug.Get(),
            (std::vector<std::string>{"ZN_CopyEQ src over range", "ZN_CopyEQ dst over range",
                                      "ZN_CopyEQ src over range"}));
}

TEST(EqBanks, ResetsAndPaste) {
  UsbRig rig;
  DspContext& ctx = rig.ctx;
  ResetEqBank(ctx, 0);
  // At two messages per band, 30 messages rewrite 15 bands.
  EXPECT_EQ(rig.Sent().size(), 30u);
  EXPECT_EQ(RecordHex(ctx, BandRecordOffset(0, 8)), "00 96 03 E8 05 82 01");  // 998 became 1000

  rig.usb->Clear();
  // 26 messages cover 13 bands. The record at 0x035D = 861 is band 9 with type 0x12 = 18 at 100
  // Hz. The one at 0x0364 = 868 is band 10 with type 0x14 = 20, the first two sections of
  // CrossoverSlopeTypes(3, false).
  ResetChannelBankLowPass(ctx, 10);
  ASSERT_EQ(rig.Sent().size(), 26u);
  EXPECT_EQ(rig.Sent()[19], "85 03 5D 07 00 96 00 64 05 82 12");  // band 9 at 798 + 63
  EXPECT_EQ(rig.Sent()[21], "85 03 64 07 00 96 00 64 05 82 14");
  EXPECT_EQ(RecordHex(ctx, BandRecordOffset(10, 2)), "00 96 00 FA 05 82 01");  // no 125 Hz band
  rig.usb->Clear();
  ResetChannelBankLowPass(ctx, 6);  // not a channel bank
  EXPECT_TRUE(rig.Sent().empty());

  // No slot has been chosen yet, so the slot reads -1, the paste is refused and nothing is sent.
  EXPECT_EQ(EqCopySlot(ctx), -1);
  EXPECT_FALSE(PasteEqBank(ctx, 1));
  EXPECT_TRUE(rig.Sent().empty());
  SetEqCopySlot(ctx, 0);
  // With slot 0 chosen, pasting into bank 1 carries bank 0's reset record for band 8.
  EXPECT_TRUE(PasteEqBank(ctx, 1));
  EXPECT_EQ(RecordHex(ctx, BandRecordOffset(1, 8)), "00 96 03 E8 05 82 01");
}

}  // namespace
}  // namespace dsp
