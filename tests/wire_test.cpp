/*
 * Checks the scalar encodings of protocol words. Hundredths and ten-thousandths are sent as float
 * bits, a delay in milliseconds as a sample count at 48 kHz, and a byte in the low eight bits.
 * Decoding depends on float truncation toward zero, which must stay defined for NaN and
 * out-of-range input. The hundredths encoding adds a small bias, so 50 becomes 0x3F000002, just
 * above 0.5, and truncates back to 50.
 */
#include "protocol/wire.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace dsp {
namespace {

TEST(Wire, HundredthsEncodingReadsBackTheSameInteger) {
  EXPECT_EQ(EncodeHundredths(0), 0u);            // zero is four zero bytes
  EXPECT_EQ(EncodeHundredths(50), 0x3F000002u);  // 0.50000012
  EXPECT_FLOAT_EQ(BitsFloat(EncodeHundredths(65)), 0.6500001f);
  for (int v = 0; v <= 100; ++v) EXPECT_EQ(DecodeHundredths(EncodeHundredths(v)), v) << v;
  // The bias is added, not signed, so negative values come back one step toward zero.
  EXPECT_EQ(DecodeHundredths(EncodeHundredths(-100)), -99);
  // Without the bias a plain 0.65 truncates to 64.
  EXPECT_EQ(DecodeHundredths(FloatBits(0.65f)), 64);
}

TEST(Wire, DelayIsSampleCountAt48kAndReadUnsigned) {
  // Samples are milliseconds times 48, so 2 ms gives 96 and 247 ms gives 11856.
  EXPECT_EQ(EncodeDelayMs(2.0f), 96u);
  EXPECT_EQ(EncodeDelayMs(247.0f), 11856u);
  EXPECT_EQ(EncodeDelayMs(25.0f), 1200u);
  EXPECT_FLOAT_EQ(DecodeDelayMs(96), 2.0f);
  // The word is read as unsigned, so a high bit gives a huge delay instead of a negative one.
  EXPECT_GT(DecodeDelayMs(0xFFFFFFF0u), 8.9e7f);  // not a negative number
  EXPECT_EQ(EncodeDelayMs(-5.0f), 0u);
  EXPECT_EQ(EncodeDelayMs(std::numeric_limits<float>::quiet_NaN()), 0u);
}

TEST(Wire, ByteAndTenThousandths) {
  // 300 mod 256 = 44 = 0x2C, and decoding ignores the upper 24 bits.
  EXPECT_EQ(EncodeByte(300), 0x2Cu);
  EXPECT_EQ(DecodeByte(0xFFFFFF2Cu), 0x2C);
  EXPECT_EQ(EncodeTenThousandths(20), FloatBits(0.002f));
  EXPECT_EQ(DecodeTenThousandths(FloatBits(0.002f)), 20);
}

TEST(Wire, TruncationOfHostileFloatsIsDefined) {
  // NaN gives 0, out-of-range values clamp to the int32 limits, and the rest truncate toward zero,
  // so -2.9 becomes -2.
  EXPECT_EQ(TruncToInt(std::numeric_limits<float>::quiet_NaN()), 0);
  EXPECT_EQ(TruncToInt(std::numeric_limits<float>::infinity()),
            std::numeric_limits<int32_t>::max());
  EXPECT_EQ(TruncToInt(-1e30f), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(DecodeHundredths(0x7F800000u), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(TruncToInt(-2.9f), -2);
}

TEST(Wire, HexIsUppercaseWithSingleSpaces) {
  const uint8_t bytes[] = {0x09, 0x00, 0xAB, 0xff};
  EXPECT_EQ(HexBytes(bytes), "09 00 AB FF");
  EXPECT_EQ(HexBytes({}), "");
}

}  // namespace
}  // namespace dsp
