/*
 * Checks the default device image in two ways: byte for byte against an image assembled here from
 * literal tables, and through the values DspContext's model reads from it. IndependentImage first
 * lays out the 1422-byte filter memory as 7-byte band entries. It then appends parameter records,
 * each a group byte, an index byte, a word count and that many big-endian words. The comparison is
 * positional, so the records must come in the same order as in the production image. The remaining
 * tests patch words of a default image, hand it over with SetImage and call ImageToModel, so each
 * check follows the path from image to model.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <sstream>
#include <vector>

#include "protocol/context.h"
#include "protocol/filter_memory.h"

namespace dsp {
namespace {

// ---- An image built from the published tables alone, without the production table code. ----

uint32_t Fb(float f) {
  return std::bit_cast<uint32_t>(f);
}

// Appends the most significant byte first: 0x3F800000 (1.0f) becomes 3F 80 00 00.
void Put32(std::vector<uint8_t>& v, uint32_t w) {
  for (int s = 24; s >= 0; s -= 8) v.push_back(static_cast<uint8_t>(w >> s));
}

// Each line: "G I w1 w2 ..." where a word is h<dec> (float bits), s<n> (integer), x<hex>.
const char* const kRecords = R"(
1 4 h1.0
1 5 h1.0
1 6 h1.0
1 7 h1.0
1 8 h0.002
1 9 h0.002
1 10 h0.002
1 11 h0.002
1 12 s0
1 13 s0
1 14 h0.5
1 15 h1.0
1 16 h0.5
1 17 h1.0
1 33 s0
1 34 h1.0
1 35 h1.0
1 36 h1.0
1 37 h1.0
1 38 x3A2B92A6
1 39 s1200
1 40 s0
1 41 h1.0
1 42 h1.0
1 43 s1
1 44 h1 h1 x3F7D554A xBFFEA8DC h1 h1
1 60 s0
1 61 s0
1 62 s0
1 63 s0
1 64 s0
1 65 x3A2B92A6
1 66 s1200
1 67 s0
1 68 h1.0
1 69 h1.0
1 70 s1
1 71 h1 h1 x3F7D554A xBFFEA8DC h1 h1
2 7 s0
2 8 s0
2 9 h0.65
2 10 s96
2 11 s11856
2 12 h0.88
2 13 h0.5
2 21 s0
2 22 s0
2 23 h0.65
2 24 s96
2 25 s11856
2 26 h0.88
2 27 h0.5
2 28 h0.8
2 29 h1.0
3 7 s0
3 8 h0.12
3 9 s96
3 10 h0.56
3 11 h0.56
3 19 s0
3 20 h0.12
3 21 s96
3 22 h0.56
3 23 h0.56
3 24 h0.5
3 25 h1.0
4 11 s0
4 12 h0.16
4 13 h1.0
4 14 s0 s0 h0.75 h20.0 h0.05 x39B6034A x3811A20E
4 15 s1
4 16 s0
4 17 h-25.0
4 21 s5
4 22 s0
4 23 s11
)";

std::vector<uint8_t> IndependentImage() {
  std::vector<uint8_t> fm(1422, 0);
  // Packs a band into 7 bytes: gain stored as (dB + 15) × 10, then frequency, then q × 1000, each
  // as a big-endian 16-bit value, then the type byte. The defaults of 0 dB, 25 Hz and q 1.414 give
  // 00 96 00 19 05 86 01.
  auto band = [&](int offset, int freq, int type = 1, double q = 1.414, double gainDb = 0) {
    const int gain = static_cast<int>(std::lround((gainDb + 15) * 10));
    const int q1000 = static_cast<int>(std::lround(q * 1000));
    const uint8_t r[7] = {static_cast<uint8_t>(gain >> 8),  static_cast<uint8_t>(gain),
                          static_cast<uint8_t>(freq >> 8),  static_cast<uint8_t>(freq),
                          static_cast<uint8_t>(q1000 >> 8), static_cast<uint8_t>(q1000),
                          static_cast<uint8_t>(type)};
    std::memcpy(&fm[offset], r, 7);
  };
  const int mic[] = {25,  40,   63,   100,  160,  250,   400,  630,
                     998, 1600, 2500, 4000, 6300, 10000, 16000};
  // Two runs of 15 bands fill offsets 0–104 and 105–209.
  for (int b = 0; b < 15; ++b) band(0 + 7 * b, mic[b]), band(105 + 7 * b, mic[b]);
  const int echoA[] = {61, 125, 250, 500, 1000, 2300};
  for (int b = 0; b < 6; ++b) band(210 + 7 * b, echoA[b]);
  band(210 + 42, 5000, 2, 0.707);
  const int rest[] = {160, 250, 500, 1000, 2300};
  // Three 49-byte blocks of seven bands sit at 259, 308 and 357. Each opens with a type-3 band and
  // takes five bands from rest. Each ends at +42 with a type-5 band whose gain differs per block:
  // +3, -6 and -3 dB, stored as 180, 90 and 120.
  band(259, 200, 3, 0.707), band(308, 120, 3, 0.707), band(357, 100, 3, 0.707);
  for (int b = 0; b < 5; ++b)
    band(259 + 7 + 7 * b, rest[b]), band(308 + 7 + 7 * b, rest[b]), band(357 + 7 + 7 * b, rest[b]);
  band(259 + 42, 5000, 5, 0.707, 3), band(308 + 42, 5000, 5, 0.707, -6),
      band(357 + 42, 3000, 5, 0.707, -3);
  const int music[] = {31, 62, 125, 250, 500, 1000, 2000, 4000, 8000, 16000};
  for (int b = 0; b < 10; ++b) band(406 + 7 * b, music[b]);
  band(406 + 70, 100, 2, 0.707);
  const int out[] = {31, 62, 125, 250, 500, 1000, 2000, 4000, 8000, 16000, 16000, 16000, 16000};
  // Eight blocks of 15 bands, for k = 7 to 14. The entry index 15k + b - 36 puts k = 7 at 69 × 7 =
  // 483, right after the band at 476, and k = 14 ends at 1323, where the next run starts.
  for (int k = 7; k <= 14; ++k) {
    for (int b = 0; b < 13; ++b) band((15 * k + b - 36) * 7, out[b]);
    band((15 * k + 13 - 36) * 7, 500, 1, 0.707);
    band((15 * k + 14 - 36) * 7, 1000, 1, 0.707);
  }
  const int ch6Types[] = {18, 20, 1, 1};
  // Overwrites bands 9–12 of the k = 12 block (entries 153–156, offsets 1071–1098) with 100 Hz
  // bands of the listed types.
  for (int r = 0; r < 4; ++r) band((15 * 12 + 9 + r - 36) * 7, 100, ch6Types[r], 0.707);
  for (int b = 0; b < 5; ++b) band(1323 + 7 * b, music[b]);
  const uint8_t room[] = {0x04, 0x04, 0x00, 0x00, 0x8A, 0x0A, 0x00, 0x0A, 0x0A, 0x0A,
                          0x8A, 0x8A, 0x00, 0x8A, 0x0A, 0x8A, 0x85, 0x00, 0x05, 0x00};
  // Offsets 1358–1389, between the last band run and this block, and 1410–1421 after it, stay
  // zero.
  std::memcpy(&fm[1390], room, 20);

  // The records follow the filter memory directly, so the first record header sits at offset 1422.
  std::vector<uint8_t> image = fm;
  auto record = [&](int g, int i, std::vector<uint32_t> words) {
    image.push_back(static_cast<uint8_t>(g));
    image.push_back(static_cast<uint8_t>(i));
    image.push_back(static_cast<uint8_t>(words.size()));
    for (uint32_t w : words) Put32(image, w);
  };
  // The first character picks the parse. h reads a decimal float and takes its bits, x reads hex,
  // and anything else (in practice s) reads a decimal integer. So "h1" gives 1.0f, the same as
  // "h1.0".
  auto parse = [](const std::string& t) -> uint32_t {
    if (t[0] == 'h') return Fb(std::stof(t.substr(1)));
    if (t[0] == 'x') return static_cast<uint32_t>(std::stoul(t.substr(1), nullptr, 16));
    return static_cast<uint32_t>(std::stoul(t.substr(1)));
  };
  std::istringstream lines(kRecords);
  for (std::string line; std::getline(lines, line);) {
    // The raw string begins and ends with a newline, and those produce empty lines.
    if (line.empty()) continue;
    std::istringstream words(line);
    int g, i;
    words >> g >> i;
    std::vector<uint32_t> v;
    for (std::string w; words >> w;) v.push_back(parse(w));
    record(g, i, v);
  }
  // These records continue group 4 after kRecords' last entry at index 23, skipping 38, in the
  // order the comparison requires.
  for (int i = 24; i <= 37; ++i) record(4, i, {Fb(1.0f)});
  record(4, 39, {0});
  record(4, 40, {0});
  // Indexed by g - 5, so group 5 gets type 1, group 6 type 0 and group 12 type 2.
  const uint32_t types[] = {1, 0, 7, 6, 5, 4, 3, 2};
  // Seven words in the same layout as the record at {4, 14}. The third word is 1 - 1/ratio for a
  // 30:1 ratio, which the model reads back as 30 below.
  const std::vector<uint32_t> comp = {0,          0, Fb(1.0f - 1.0f / 30.0f), Fb(20.0f), Fb(0.05f),
                                      0x3CA8E6C0,   // 0.0206178
                                      0x395A7000};  // 0.000208318
  // Groups 5 to 12 each get the same records 15–29; they differ only in the type word of record
  // 16.
  for (int g = 5; g <= 12; ++g) {
    record(g, 15, {0});
    record(g, 16, {types[g - 5]});
    record(g, 17, {Fb(1.0f), 0});
    record(g, 18, {96});
    record(g, 19, {1});
    for (int i = 20; i <= 26; ++i) record(g, i, {Fb(1.0f)});
    record(g, 27, comp);
    record(g, 28, {1});
    record(g, 29, {Fb(1), Fb(1), 0x3F7EFF25, 0xBFFF7EF1, Fb(1), Fb(1)});
  }
  record(13, 5, {0});
  for (int i = 6; i <= 9; ++i) record(13, i, {Fb(1.0f)});
  record(13, 10, comp);
  record(13, 11, {1});
  record(13, 12, {Fb(1.0f)});
  const float features[] = {200, 3, 1500, 3, 3200, 5, 0.36f, 1, 1, 1};
  for (int i = 0; i < 10; ++i) record(14, i, {Fb(features[i])});
  record(14, 10, {0});
  record(14, 11, {1});
  return image;
}

// The size check comes first so the loop never indexes either vector past its end. ASSERT_EQ
// inside the loop stops at the first mismatch and reports its offset.
TEST(DefaultImage, MatchesAnIndependentBuildByteForByte) {
  const std::vector<uint8_t> expected = IndependentImage();
  ASSERT_EQ(expected.size(), size_t{kImageSize});
  const DeviceImage image = DefaultImage();
  for (size_t n = 0; n < expected.size(); ++n)
    ASSERT_EQ(image[n], expected[n]) << "first difference at offset " << n;
}

// A freshly constructed DspContext already holds the default image read into its model, so this
// test makes no SetImage call.
TEST(ImageToModel, DefaultImageReadsAsTheConsoleExpects) {
  DspContext ctx;
  const ParameterModel& m = ctx.model;
  EXPECT_EQ(m.ModelInt({1, 38}), 5);  // shift frequency, channel A
  EXPECT_EQ(m.ModelInt({1, 65}), 5);
  for (int g = 5; g <= 12; ++g) {
    // Records 18 hold 96 and read 2.0, and {2, 11} holds 11856 and reads 247.0; both agree with a
    // division by 48.
    EXPECT_FLOAT_EQ(m.ModelFloat({static_cast<uint8_t>(g), 18}), 2.0f);
    EXPECT_EQ(m.ModelInt({static_cast<uint8_t>(g), 17}), 1);  // channel delay mode
  }
  EXPECT_EQ(m.ModelInt({4, 21}), 0);   // pitch
  EXPECT_EQ(m.ModelInt({4, 23}), 11);  // input source
  EXPECT_EQ(m.ModelInt({2, 9}), 64);   // 0.65 without the bias
  EXPECT_EQ(m.ModelInt({1, 14}), 50);
  EXPECT_EQ(m.ModelInt({1, 8}), 20);
  EXPECT_FLOAT_EQ(m.ModelFloat({2, 11}), 247.0f);
  EXPECT_FLOAT_EQ(m.ModelFloat({14, 2}), 1500.0f);
  EXPECT_EQ(m.ModelInt({1, 44}), 0);
  const DynamicsValues comp = m.Dynamics({5, 27});
  // The ratio comes from the third word as 1 / (1 - x): 1 - 1/30 gives 30 here, and 0.75 at {4,
  // 14} gives 4.
  EXPECT_NEAR(comp.ratio, 30.0f, 1e-3);
  EXPECT_NEAR(comp.attackMs, 1.0f, 1e-4);
  EXPECT_NEAR(comp.releaseMs, 100.0f, 1e-2);
  const DynamicsValues level = m.Dynamics({4, 14});
  EXPECT_NEAR(level.ratio, 4.0f, 1e-4);
  EXPECT_NEAR(level.attackMs, 60.0f, 1e-2);
  EXPECT_NEAR(level.releaseMs, 600.0f, 1e-1);
  EXPECT_EQ(m.Filter(), DefaultFilterMemory());
}

TEST(ImageToModel, DerivedCellsFollowTheImage) {
  DspContext ctx;
  DeviceImage image = DefaultImage();
  // Writes one big-endian word at word index `value` of a record, so index 1 of {6, 17} is that
  // record's second word.
  const auto put = [&](ParamKey key, int value, uint32_t word) {
    WriteBe32(&image[FindImageRecord(key)->WireOffset() + 4 * value], word);
  };
  put({1, 40}, 0, 1);  // shifter A off: frequency reads 1 whatever the step
  put({1, 38}, 0, FloatBits(0.5f));
  // The angular step per sample at 48000 Hz for 37 Hz, which reads back as the integer 37.
  put({1, 65}, 0, FloatBits(static_cast<float>(2 * M_PI * 37 / 48000)));
  // The default pitch word 5 reads 0, so the reading is the word minus 5: 9 gives 4.
  put({4, 21}, 0, 0x00000009);        // pitch +4
  put({6, 17}, 1, FloatBits(1.0f));   // CH2 high-frequency delay
  put({7, 18}, 0, 0xFFFFFFFFu);       // sample counts are unsigned
  image[kMaxBassLevelOffset] = 0x41;  // 12.5 dB -> 12
  image[kMaxBassLevelOffset + 1] = 0x48;
  image[1415] = 0x77;  // beyond the refreshed part of the filter memory
  ctx.model.SetImage(image);
  int hookCalls = 0;
  ctx.SetRoomSettingsHook([&] { ++hookCalls; });
  ctx.ImageToModel();
  EXPECT_EQ(hookCalls, 1);
  EXPECT_EQ(ctx.model.ModelInt({1, 38}), 1);
  EXPECT_EQ(ctx.model.ModelInt({1, 65}), 37);
  EXPECT_EQ(ctx.model.ModelInt({4, 21}), 4);
  EXPECT_EQ(ctx.model.ModelInt({6, 17}), 0);
  // 0xFFFFFFFF divided by 48 is about 8.95e7; read as signed, the word would give a negative
  // value.
  EXPECT_GT(ctx.model.ModelFloat({7, 18}), 8.9e7f);
  EXPECT_EQ(ctx.model.ModelInt({1, 44}), 12);
  EXPECT_EQ(ctx.model.Filter()[1415], 0);  // working-copy bytes 1415.. keep their values
}

// The 0xFF fill makes every float word a NaN. The 0x00 fill gives a ratio word of 0, which 1 / (1
// - 0) reads as ratio 1.
TEST(ImageToModel, HostileImageDoesNotCrash) {
  DspContext ctx;
  DeviceImage image;
  image.fill(0xFF);  // NaNs everywhere
  ctx.model.SetImage(image);
  ctx.ImageToModel();
  EXPECT_EQ(ctx.model.ModelInt({1, 14}), 0);    // NaN truncates to 0, not to garbage
  EXPECT_EQ(ctx.model.ModelInt({4, 21}), 250);  // the byte as it stands, minus 5
  image.fill(0x00);                             // zero ratios and coefficients
  ctx.model.SetImage(image);
  ctx.ImageToModel();
  EXPECT_FLOAT_EQ(ctx.model.Dynamics({5, 27}).ratio, 1.0f);
}

}  // namespace
}  // namespace dsp
