/*
 * Covers reading frequency response files and fitting device EQ bands to them. The parser is given
 * many real file layouts and must return the same points; for bad input it must give a coded
 * refusal whose message names the line and the reason, in English and in Chinese. The fit tests
 * build a measurement from known bands with MeasurementOf, fit it with FitResponse and check the
 * fitted bands with ExpectWithinSteps and LargestBoost. The last test sends a fit to channel bank
 * 8 through a USB rig.
 */
#include "eq/response_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "eq/eq_banks.h"
#include "sound_test_support.h"

namespace dsp {
namespace {

using Points = std::vector<ResponsePoint>;

// Twelve points, the least a measurement may have plus two.
std::string Rows(const char* format, int count = 12) {
  // Each line gets frequency 20 * (i + 1) and level 80 + i / 2, so i = 0 gives 20 and 80, and i =
  // 11 gives 240 and 85.5. The format must take an int and then a double.
  std::string out;
  char line[80];
  for (int i = 0; i < count; ++i) {
    std::snprintf(line, sizeof line, format, 20 * (i + 1), 80 + i / 2.0);
    out += line;
  }
  return out;
}

// Gives the same values as Rows. Because the levels step by halves, every format used keeps them
// exact, so each layout is compared against these points.
Points RowPoints(int count = 12) {
  Points p;
  for (int i = 0; i < count; ++i) p.push_back({20.0 * (i + 1), 80 + i / 2.0});
  return p;
}

TEST(ResponseFile, RealShapedFilesGiveThePoints) {
  struct Case {
    const char* name;
    std::string text;
    Points points;
  };
  const std::string autoEqHeader =
      "frequency,raw,error,smoothed,error_smoothed,equalization,parametric_eq,fixed_band_eq,"
      "equalized_raw,equalized_smoothed,target\n";
  std::string autoEq = autoEqHeader;
  for (int i = 0; i < 12; ++i)
    autoEq += std::to_string(20 * (i + 1)) + ".00,1.5,9," + std::to_string(i) + ".25,,,,,,,\n";
  Points autoEqPoints;
  for (int i = 0; i < 12; ++i) autoEqPoints.push_back({20.0 * (i + 1), 1.5});
  const Case cases[] = {
      {"REW export with comments",
       "* Measurement data measured by REW V5.20.13\n* Source: Umik-1, Sep 12\n"
       "* Format: 48 points per octave\n* Freq(Hz) SPL(dB) Phase(degrees)\n" +
           Rows("%d.000000 %.3f -12.5\n"),
       RowPoints()},
      {"FRD, tabs", Rows("%d\t%.2f\t170\n"), RowPoints()},
      {"FRD, commas and blanks, two columns", Rows("%d.0, %.2f\n"), RowPoints()},
      {"CSV with REW-style header", "Freq(Hz),SPL(dB),Phase(degrees)\n" + Rows("%d,%.2f,3\n"),
       RowPoints()},
      {"AutoEq CSV takes the raw column", autoEq, autoEqPoints},
      {"decimal commas between blanks", Rows("%d,0 %.1f\n"), RowPoints()},
      {"decimal commas with semicolons, header",
       "Frequency [Hz];Magnitude [dB]\n" + Rows("%d,00;%.2f\n"), RowPoints()},
      {"BOM, CRLF, exponents", "\xEF\xBB\xBF" + Rows("%d.0e+00 %.4e\r\n"), RowPoints()},
      {"a title line before the data", "My speaker, left\n" + Rows("%d %.1f\n"), RowPoints()},
  };
  for (const Case& c : cases) {
    const ResponseFileResult r = ParseResponseFile(c.text, kMinMeasurementPoints);
    ASSERT_TRUE(r.Ok()) << c.name << ": " << r.error;
    ASSERT_EQ(r.points.size(), c.points.size()) << c.name;
    for (size_t i = 0; i < c.points.size(); ++i) {
      EXPECT_DOUBLE_EQ(r.points[i].frequency, c.points[i].frequency) << c.name << " #" << i;
      EXPECT_DOUBLE_EQ(r.points[i].db, c.points[i].db) << c.name << " #" << i;
    }
  }
}

TEST(ResponseFile, RefusalsNameLineAndReason) {
  struct Case {
    std::string text;
    int minPoints;
    ResponseFileError code;
    std::string error;
  };
  const Case cases[] = {
      {"", kMinMeasurementPoints, ResponseFileError::Empty, "the file is empty"},
      {std::string("20 1\n\0\0", 7), kMinMeasurementPoints, ResponseFileError::Binary,
       "not a response file: binary data"},
      {Rows("%d %.1f\n", 9), kMinMeasurementPoints, ResponseFileError::TooFewPoints,
       "too few points (9, at least 10)"},
      {"* house curve\n20 3\n", kMinTargetPoints, ResponseFileError::TooFewPoints,
       "too few points (1, at least 2)"},
      {"* c\n20 1\n30 1\n30 2\n", kMinMeasurementPoints, ResponseFileError::NotIncreasing,
       "line 4: the frequencies do not increase (30 Hz after 30 Hz)"},
      {"20 1\n10 1\n", kMinMeasurementPoints, ResponseFileError::NotIncreasing,
       "line 2: the frequencies do not increase (10 Hz after 20 Hz)"},
      {"20 1\n30 1\n40 x1\n", kMinMeasurementPoints, ResponseFileError::BadLine,
       "line 3: not a level: x1"},
      {"20 1\n30\n", kMinMeasurementPoints, ResponseFileError::BadLine,
       "line 2: 1 column, at least 2 expected"},
      {"20 1\n30 1\nend of data\n", kMinMeasurementPoints, ResponseFileError::BadLine,
       "line 3: not a number: end"},
      {"0 1\n", kMinMeasurementPoints, ResponseFileError::BadLine,
       "line 1: frequency 0 Hz is not above 0"},
      {"frequency,phase\n20,1\n", kMinMeasurementPoints, ResponseFileError::NoColumns,
       "line 1: the header names no frequency and level (SPL, dB or raw) columns"},
      {"21000 1\n22000 1\n23000 1\n", kMinTargetPoints, ResponseFileError::NothingInBand,
       "no point between 20 Hz and 20 kHz"},
  };
  for (const Case& c : cases) {
    const ResponseFileResult r = ParseResponseFile(c.text, c.minPoints);
    EXPECT_EQ(r.code, c.code) << c.text;
    EXPECT_EQ(r.error, c.error) << c.text;
    EXPECT_TRUE(r.points.empty());
  }
  ResponseFileResult r = ParseResponseFile("20 1\n10 1\n", kMinMeasurementPoints);
  // Passing 0 to ResponseFileErrorText gives the Chinese text, while r.error holds the English
  // one.
  EXPECT_EQ(ResponseFileErrorText(r, 0), "第 2 行：频率没有递增（10 Hz 在 20 Hz 之后）");
  r = ParseResponseFile("20 1\n30\n", kMinMeasurementPoints);
  EXPECT_EQ(ResponseFileErrorText(r, 0), "第 2 行：1 列，至少需要 2 列");
}

TEST(ResponseFile, ReadingRefusesSpecialAndMissingFiles) {
  EXPECT_EQ(ReadResponseFile("/nonexistent/m.txt", 10).code, ResponseFileError::CannotOpen);
  // Special files and directories are refused as NotRegular, which is a different error from a
  // path that cannot be opened.
  EXPECT_EQ(ReadResponseFile("/dev/null", 10).code, ResponseFileError::NotRegular);
  EXPECT_EQ(ReadResponseFile("/tmp", 10).code, ResponseFileError::NotRegular);
}

// A measurement made from known device bands: the response they would correct exactly.
Points MeasurementOf(const std::vector<FittedBand>& bands, double level, int perOctave = 48) {
  // Points are log-spaced from 10 Hz to 24 kHz, perOctave per octave, which is about 540 points at
  // 48. Subtracting the bands' response means that applying those bands brings the response back
  // to a flat level.
  Points p;
  for (double lf = std::log2(10.0); lf <= std::log2(24000.0); lf += 1.0 / perOctave) {
    const double f = std::exp2(lf);
    p.push_back({f, level - BandsDb(bands, f)});
  }
  return p;
}

// The combined curve on a grid finer than the fitter's own.
double LargestBoost(const std::vector<FittedBand>& bands) {
  // Samples 192 points per octave between 20 Hz and 20 kHz. The start value of -100 is below any
  // curve the bands produce.
  double most = -100;
  for (double lf = std::log2(20.0); lf <= std::log2(20000.0); lf += 1.0 / 192)
    most = std::max(most, BandsDb(bands, std::exp2(lf)));
  return most;
}

void ExpectWithinSteps(const std::vector<FittedBand>& bands, double maxBoost) {
  for (const FittedBand& b : bands) {
    EXPECT_TRUE(b.type == kEqPeaking || b.type == kEqLowShelf || b.type == kEqHighShelf);
    EXPECT_GE(b.frequency, 20);
    EXPECT_LE(b.frequency, 20000);
    // Each band is sent through the device record encoding, so every check applies to what would
    // actually be transmitted.
    const BandRecord rec = EncodeBandRecord(b.type, b.frequency, b.gain, b.q);
    const DecodedBand d = DecodeBandRecord(rec);
    // What is sent is exactly what the record holds.
    EXPECT_FLOAT_EQ(d.gain, b.gain);
    // Gains must lie on 0.1 dB steps.
    EXPECT_NEAR(std::fabs(b.gain * 10 - std::round(b.gain * 10)), 0, 1e-4);
    EXPECT_GE(b.gain, -15.0f);
    EXPECT_LE(b.gain, maxBoost + 1e-6);
    // Q is stored in thousandths, so q 0.7 is stored as 700. Every band needs at least 0.1;
    // peaking bands may go up to 30 and shelves up to 2.
    EXPECT_EQ(rec.q1000, static_cast<int>(std::lround(b.q * 1000)));
    EXPECT_GE(rec.q1000, 100);
    EXPECT_LE(rec.q1000, b.type == kEqPeaking ? 30000 : 2000);
  }
}

TEST(ResponseFit, RecoversResponsesMadeFromDeviceBands) {
  struct Case {
    const char* name;
    std::vector<FittedBand> made;
    int bank;
    double bound;
  };
  const Case cases[] = {
      {"room modes and a dip",
       {{kEqPeaking, 45, 5.5, 6},
        {kEqPeaking, 90, 5, 4},
        {kEqPeaking, 160, -4, 3},
        {kEqPeaking, 2500, 3, 1.5},
        {kEqHighShelf, 8000, -3, 0.7}},
       kMusicBank,
       0.15},
      {"speaker tilt and presence",
       {{kEqLowShelf, 120, -4, 0.7}, {kEqPeaking, 900, 2.5, 1}, {kEqHighShelf, 4000, 2, 0.6}},
       kRecordBank,
       0.15},
  };
  for (const Case& c : cases) {
    ResponseFitSettings s;
    s.bank = c.bank;
    // The band count matches the number of bands the measurement was made from, and smoothing is
    // off, so an exact recovery is possible. The maximum error is allowed to be four times the rms
    // bound.
    s.bands = static_cast<int>(c.made.size());
    s.smoothing = 0;
    const ResponseFitResult r = FitResponse(MeasurementOf(c.made, 82), {}, s);
    ASSERT_TRUE(r.Ok()) << r.error;
    // The level offset found should be close to the 82 dB level the measurement was built at.
    EXPECT_NEAR(r.levelOffset, 82, 3) << c.name;
    EXPECT_GT(r.rmsBefore, 1.5) << c.name;
    EXPECT_LT(r.rmsAfter, c.bound) << c.name;
    EXPECT_LT(r.maxAfter, 4 * c.bound) << c.name;
    EXPECT_EQ(r.fitted, s.bands);
    // The band list always has the bank's importable length, while fitted counts only the bands
    // actually fitted.
    EXPECT_EQ(r.bands.size(), static_cast<size_t>(ImportableBandCount(c.bank)));
    ExpectWithinSteps(r.bands, s.maxBoost);
    // The figures describe the bands as the processor makes them, independently evaluated.
    double sum = 0;
    for (size_t k = 0; k < r.frequency.size(); ++k) {
      // The residual at each point is measured plus the bands minus the target. The rms of these
      // residuals is recomputed here independently of the fitter.
      const double e = r.measured[k] + BandsDb(r.bands, r.frequency[k]) - r.target[k];
      sum += e * e;
    }
    EXPECT_NEAR(std::sqrt(sum / static_cast<double>(r.frequency.size())), r.rmsAfter, 1e-6);
  }
}

TEST(ResponseFit, MaximumBoostIsNeverExceeded) {
  // Two deep, wide dips that would need +10 dB each.
  const std::vector<FittedBand> made = {{kEqPeaking, 70, 10, 2}, {kEqPeaking, 3000, 10, 1}};
  for (const double maxBoost : {0.0, 3.0, 6.0}) {
    ResponseFitSettings s;
    s.bank = kRecordBank;
    s.maxBoost = maxBoost;
    const ResponseFitResult r = FitResponse(MeasurementOf(made, 75), {}, s);
    ASSERT_TRUE(r.Ok()) << r.error;
    ExpectWithinSteps(r.bands, maxBoost);
    // Overlapping bands can add up to more than any single gain, so the total curve is checked on
    // the fine grid as well, with 0.01 dB of slack.
    EXPECT_LE(LargestBoost(r.bands), maxBoost + 0.01) << maxBoost;
    EXPECT_LT(r.rmsAfter, r.rmsBefore) << maxBoost;
  }
}

TEST(ResponseFit, TargetsAndRange) {
  // A measurement that is exactly the house curve needs no correction.
  const HouseCurve house{4, -1.5};
  EXPECT_NEAR(HouseCurveDb(house, 20), 4, 0.1);
  EXPECT_NEAR(HouseCurveDb(house, 100), 2, 0.3);
  EXPECT_NEAR(HouseCurveDb(house, 1000), 0, 0.05);
  EXPECT_NEAR(HouseCurveDb(house, 10000), -1.5, 0.05);
  Points m;
  // Points run from 15 Hz to just below 22 kHz, 24 per octave, at a level of 70 plus the house
  // curve.
  for (double lf = std::log2(15.0); lf < std::log2(22000.0); lf += 1.0 / 24)
    m.push_back({std::exp2(lf), 70 + HouseCurveDb(house, std::exp2(lf))});
  ResponseFitSettings s;
  s.bank = kRecordBank;
  s.smoothing = 0;
  FitTarget t;
  t.house = house;
  ResponseFitResult r = FitResponse(m, t, s);
  ASSERT_TRUE(r.Ok()) << r.error;
  EXPECT_NEAR(r.levelOffset, 70, 1e-3);
  EXPECT_LT(r.rmsBefore, 0.02);
  EXPECT_LT(r.rmsAfter, 0.05);
  // The same curve as a target file (interpolated in log frequency, held beyond its ends).
  t.points = {{20, 4}, {1000, 0}, {10000, -2}};
  EXPECT_DOUBLE_EQ(InterpolateResponse(t.points, 10), 4);
  EXPECT_DOUBLE_EQ(InterpolateResponse(t.points, 100000), -2);
  // The geometric mean of 1 kHz and 10 kHz is halfway between them in log frequency, so the result
  // is halfway between 0 and -2, which is -1.
  EXPECT_NEAR(InterpolateResponse(t.points, std::sqrt(1000.0 * 10000)), -1, 1e-9);
  // The range limits what is evaluated and where bands may go.
  s.low = 100, s.high = 5000;
  r = FitResponse(m, t, s);
  ASSERT_TRUE(r.Ok()) << r.error;
  EXPECT_GE(r.frequency.front(), 100);
  EXPECT_LE(r.frequency.back(), 5000);
  for (int n = 0; n < r.fitted; ++n) {
    EXPECT_GE(r.bands[n].frequency, 100);
    EXPECT_LE(r.bands[n].frequency, 5000);
  }
}

TEST(ResponseFit, DeterministicAndRefusesWhatCannotBeFitted) {
  const std::vector<FittedBand> made = {{kEqPeaking, 60, 6, 5}, {kEqPeaking, 200, -5, 2}};
  Points m = MeasurementOf(made, 80, 12);
  // Some measurement noise, the same every run.
  for (size_t i = 0; i < m.size(); ++i) m[i].db += 0.7 * std::sin(static_cast<double>(i) * 2.3);
  ResponseFitSettings s;
  s.bank = kRecordBank;
  const ResponseFitResult a = FitResponse(m, {}, s), b = FitResponse(m, {}, s);
  ASSERT_TRUE(a.Ok());
  EXPECT_EQ(a.bands, b.bands);
  EXPECT_EQ(a.rmsAfter, b.rmsAfter);
  // With s.bands left unset, this fit uses 5 bands.
  EXPECT_EQ(a.fitted, 5);

  s.bands = 10;
  // Bank 8 holds nine bands to fit, so asking for ten is refused with a message giving both
  // numbers.
  s.bank = 8;  // a channel bank: nine bands at most
  EXPECT_EQ(FitResponse(m, {}, s).error, "bank 8 has 9 bands to fit, not 10");
  s.bank = 16;
  EXPECT_EQ(FitResponse(m, {}, s).error, "no such bank: 16");
  s.bank = kMusicBank;
  s.bands = 0;
  // A low bound of 30 kHz lies above all the data, which leaves too little of the measurement
  // inside the range.
  s.low = 30000;
  EXPECT_EQ(FitResponse(m, {}, s).error, "the measurement covers too little of the range");
}

TEST(ResponseFit, ChannelBankSendKeepsItsCrossover) {
  test::UsbRig rig;
  // The low pass is set first and the sent list cleared afterwards, so the count below covers only
  // the band send.
  ResetChannelBankLowPass(rig.ctx, 8);
  rig.usb->Clear();
  ResponseFitSettings s;
  s.bank = 8;
  const ResponseFitResult r =
      FitResponse(MeasurementOf({{kEqPeaking, 50, 6, 4}, {kEqPeaking, 1000, -3, 2}}, 80), {}, s);
  ASSERT_TRUE(r.Ok());
  ASSERT_EQ(r.bands.size(), 9u);
  const FilterMemory before = rig.ctx.model.Filter();
  ASSERT_TRUE(SendBankBands(rig.ctx, 8, r.bands));
  // Eighteen frames for nine bands is two frames per band.
  EXPECT_EQ(rig.Sent().size(), 18u);
  rig.usb->Clear();
  const FilterMemory after = rig.ctx.model.Filter();
  // Bands 9 to 14 of bank 8 must keep all seven words each, starting at 588 + 7 * b, so band 9
  // covers words 651 to 657.
  for (int b = 9; b < 15; ++b)
    for (int i = 0; i < 7; ++i)
      EXPECT_EQ(after[588 + 7 * b + i], before[588 + 7 * b + i]) << "band " << b;
  // Ten bands would reach the crossover: nothing is sent.
  std::vector<FittedBand> ten = r.bands;
  // Repeating the last band makes ten bands. The send is refused as a whole, and the empty sent
  // list shows that no part of it went out.
  ten.push_back(ten.back());
  EXPECT_FALSE(SendBankBands(rig.ctx, 8, ten));
  EXPECT_TRUE(rig.Sent().empty());
}

}  // namespace
}  // namespace dsp
