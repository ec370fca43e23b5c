/*
 * Checks the EQ's biquad design and curve code against independent evaluations of the same
 * filters. DesignEqSection turns a type code, frequency, gain and Q into b0, b1, b2, a1, a2 at a
 * 48 kHz rate. MagnitudeDb and ComputeSingleBandCurve turn those into dB levels on StandardGrid's
 * kCurvePoints log-spaced frequencies. The pixel helpers map that grid and a ±15 dB range onto a
 * plot rectangle. The crossover helpers map a slope code to four section types and classify such
 * types back to a code and kind.
 */
#include "eq/eq_filter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

#include "eq/eq_band.h"

namespace dsp {
namespace {

// |H(e^jw)| in dB straight from the transfer function, in long double complex arithmetic: an
// evaluation that shares nothing with the closed form under test.
double DirectDb(const Biquad& c, double f) {
  using C = std::complex<long double>;
  // The evaluation runs on the unit circle; z1 and z2 stand for z^-1 and z^-2, and the
  // denominator's leading term is 1, so a1 and a2 keep the sign they are stored with.
  const long double w = 2.0L * std::numbers::pi_v<long double> * f / 48000.0L;
  const C z1 = std::polar(1.0L, -w), z2 = z1 * z1;
  const C h = (C(c.b0) + C(c.b1) * z1 + C(c.b2) * z2) / (C(1.0L) + C(c.a1) * z1 + C(c.a2) * z2);
  return static_cast<double>(20.0L * std::log10(std::abs(h)));
}

TEST(EqFilter, KnownCoefficients) {
  struct Case {
    int type;
    double f, gain, q;
    Biquad want;
  } cases[] = {
      {1, 1000, 6.0, 1.41, {1.031577911, -1.919976144, 0.904965631, -1.919976144, 0.936543542}},
      {6, 1000, 0.0, 1.0, {0.007027179, 0.014054359, 0.007027179, -1.778766696, 0.807200896}},
      {7, 1000, 0.0, 1.0, {0.932082780, -1.864165561, 0.932082780, -1.881362563, 0.890140599}},
  };
  for (const Case& c : cases) {
    // Aggregate order is b0, b1, b2, a1, a2; the bank writer sends the same peaking section as
    // -a1, -a2, b0, b1, b2.
    const Biquad b = DesignEqSection(c.type, c.f, c.gain, c.q);
    EXPECT_NEAR(b.b0, c.want.b0, 1e-9) << c.type;
    EXPECT_NEAR(b.b1, c.want.b1, 1e-9) << c.type;
    EXPECT_NEAR(b.b2, c.want.b2, 1e-9) << c.type;
    EXPECT_NEAR(b.a1, c.want.a1, 1e-9) << c.type;
    EXPECT_NEAR(b.a2, c.want.a2, 1e-9) << c.type;
  }
}

TEST(EqFilter, LevelsAtKnownPoints) {
  struct Case {
    int type;
    double f, gain, q, at, db;
  } cases[] = {
      {1, 1000, 6.0, 1.41, 1000, 6.000},
      {6, 1000, 0, 1, 1000, -0.100},
      {6, 1000, 0, 1, 100, -0.087},
      {10, 1000, 0, 1, 1000, -3.010},
      {11, 1000, 0, 1, 1000, -3.010},
      {2, 1000, 0, 0.7071, 1000, -3.010},
      {3, 1000, 0, 0.7071, 1000, -3.010},
      {12, 1000, 0, 5, 1000, -3.010},  // the band's Q is ignored by the fixed sections
      {13, 1000, 0, 5, 1000, -3.010},
      {8, 1000, 0, 5, 1000, -4.771},
      {9, 1000, 0, 5, 1000, -4.771},
      {16, 1000, 0, 5, 1000, -6.021},   // Q 0.5
      {14, 1000, 0, 5, 1000, 0.000},    // Q 1.0
      {2, 10000, 4.0, 0.7, 20, 4.000},  // a low-pass with gain: its pass band sits at the gain
      {3, 100, -5.0, 0.7, 20000, -5.000},
      {4, 200, 6.0, 0.7, 5, 6.000},
      {5, 2000, -6.0, 0.7, 20000, -6.000},
      {22, 1000, 0, 1, 300, 0.000},  // unknown codes are unit all-passes
      {0, 1000, 9, 1, 5000, 0.000},
  };
  // -3.010 dB is 10·log10(1/2), -4.771 dB is 10·log10(1/3) and -6.021 dB is 20·log10(1/2). Getting
  // those values with the band's Q at 5 shows these types set their own Q.
  for (const Case& c : cases) {
    const Biquad b = DesignEqSection(c.type, c.f, c.gain, c.q);
    EXPECT_NEAR(MagnitudeDb(b, c.at), c.db, 0.0015) << "type " << c.type << " at " << c.at;
  }
  // A second-order low-pass has b1 exactly twice b0, gain or not.
  const Biquad lp = DesignEqSection(2, 1000, 6.0, 0.7);
  EXPECT_DOUBLE_EQ(lp.b1, 2 * lp.b0);
}

// Every type, at the bottom, middle and top of the range, against the direct evaluation over
// the whole standard grid.
TEST(EqFilter, ClosedFormMatchesTransferFunctionOverGrid) {
  const FrequencyGrid& grid = StandardGrid();
  // worst keeps the largest error found and goes into the test report through RecordProperty,
  // while each point must stay under 0.001 dB.
  double worst = 0;
  // 23 types x 4 frequencies x 2 gains x 3 Qs make 552 bands, including codes 0 and 22, which
  // design as unit all-passes.
  for (int type = 0; type <= 22; ++type)
    for (double f : {20.0, 21.0, 1000.0, 20000.0})
      for (double gain : {-15.0, 12.0})
        for (double q : {0.1, 1.41, 30.0}) {
          EqBand band;
          band.type = type;
          band.frequency = static_cast<float>(f);
          band.gain = static_cast<float>(gain);
          band.q = static_cast<float>(q);
          ComputeSingleBandCurve(band, grid, 0);
          // The direct design uses the band's float fields, not the doubles, so both sides see
          // identical inputs.
          const Biquad c = DesignEqSection(type, band.frequency, band.gain, band.q);
          for (int i = 0; i < kCurvePoints; ++i) {
            const double d = std::fabs(band.curve[i] - DirectDb(c, grid.frequency[i]));
            worst = std::max(worst, d);
            ASSERT_LT(d, 0.001) << "type " << type << " f " << f << " gain " << gain << " q " << q
                                << " point " << i;
          }
        }
  RecordProperty("worst_db", std::to_string(worst));
}

TEST(EqFilter, StandardGrid) {
  const FrequencyGrid& g = StandardGrid();
  EXPECT_FLOAT_EQ(g.frequency[0], 18.0f);
  // The last point sits near 22.7 kHz, below the 23 kHz right edge that the pixel mapping uses.
  EXPECT_NEAR(g.frequency[511], 22681, 1.0);
  EXPECT_LT(g.frequency[511], 23000.0f);
  // Strictly rising points give each frequency its own curve index.
  for (int i = 1; i < kCurvePoints; ++i) ASSERT_GT(g.frequency[i], g.frequency[i - 1]);
}

TEST(EqFilter, PixelMapping) {
  // The plot is 512 pixels wide and 300 high at (36, 18). x is log frequency from 18 Hz to 23 kHz,
  // and y runs from +15 dB at the top to -15 dB at the bottom at 10 pixels per dB, so -7.5 dB is
  // 75 pixels below the middle.
  const PlotRect r{36, 18, 36 + 512, 18 + 300};
  EXPECT_DOUBLE_EQ(FrequencyToX(r, 18), 36);
  EXPECT_DOUBLE_EQ(FrequencyToX(r, 23000), 548);
  EXPECT_NEAR(XToFrequency(r, FrequencyToX(r, 1000)), 1000, 1e-9);
  EXPECT_DOUBLE_EQ(GainToY(r, 0), 18 + 150);
  EXPECT_DOUBLE_EQ(GainToY(r, 15), 18);
  EXPECT_DOUBLE_EQ(GainToY(r, -7.5), 18 + 225);
  EXPECT_DOUBLE_EQ(CurvePointX(r, 256), 36 + 256);
}

TEST(EqFilter, PeakingCurveReachesItsGainUnderTheHandle) {
  for (double width : {300.0, 512.0, 977.0}) {
    EqBand b;
    b.type = kEqPeaking;
    b.frequency = 1234;
    b.gain = 7.3f;
    b.q = 4;
    ComputeSingleBandCurve(b, StandardGrid(), width);
    // p is the handle's pixel, truncated as the plot draws it, and k is the curve point under that
    // pixel when width pixels show 512 points. The curve there must equal the gain exactly.
    const double p = std::trunc(width * std::log10(1234 / 18.0) / StandardGrid().decades);
    const int k = static_cast<int>(std::trunc(p / (width / 512)));
    EXPECT_EQ(b.curve[k], 7.3f) << width;
  }
  // A band that is off keeps the curve it had.
  EqBand off;
  off.type = kEqOff;
  off.curve.fill(2.5f);
  ComputeSingleBandCurve(off, StandardGrid(), 512);
  EXPECT_EQ(off.curve[100], 2.5f);
}

TEST(EqCrossover, SlopeTablesAndClassification) {
  // Each slope code maps to four section types; at slope 3 the high-pass family uses the odd type
  // next to each low-pass one.
  EXPECT_EQ(CrossoverSlopeTypes(3, false), (CrossoverTypes{18, 20, 18, 20}));
  EXPECT_EQ(CrossoverSlopeTypes(3, true), (CrossoverTypes{19, 21, 19, 21}));
  EXPECT_EQ(CrossoverSlopeTypes(4, true), (CrossoverTypes{9, 1, 1, 1}));  // 1 stays flat
  // Codes outside the table fall back to code 0's types.
  EXPECT_EQ(CrossoverSlopeTypes(12, false), CrossoverSlopeTypes(0, false));
  EXPECT_EQ(CrossoverSlopeTypes(-1, true), CrossoverSlopeTypes(0, true));

  // Every slope of both families classifies back to its own code and kind.
  for (int code = 0; code <= 10; ++code)
    for (bool hp : {false, true}) {
      const CrossoverTypes t = CrossoverSlopeTypes(code, hp);
      int kind = -1;
      // kind is an out parameter, set only when a row matches.
      EXPECT_EQ(ClassifyCrossover(t[0], t[1], t[2], t[3], kind), code);
      EXPECT_EQ(kind, hp ? kCrossoverKindHighPass : kCrossoverKindLowPass);
    }
  struct Case {
    CrossoverTypes t;
    int code, kind;
  } cases[] = {
      {{1, 1, 1, 1}, 11, kCrossoverKindFlat},
      {{4, 1, 1, 1}, 12, kCrossoverKindLowShelf},
      {{5, 1, 1, 1}, 13, kCrossoverKindHighShelf},
      {{2, 1, 1, 1}, 0, 77},  // no row: code 0, kind untouched
      {{18, 20, 1, 2}, 0, 77},
  };
  for (const Case& c : cases) {
    // Starting from 77 shows whether ClassifyCrossover touched kind; codes 11 to 13 come only from
    // the flat and shelf patterns.
    int kind = 77;
    EXPECT_EQ(ClassifyCrossover(c.t[0], c.t[1], c.t[2], c.t[3], kind), c.code);
    EXPECT_EQ(kind, c.kind);
  }
}

}  // namespace
}  // namespace dsp
