/*
 * Turns band settings into plot curves, and maps between crossover slope codes, type-menu picks
 * and the types of a crossover band and its three sections. ComputeSingleBandCurve samples one
 * designed section's magnitude at each grid point. CrossoverSlopeTypes reads kCrossoverSlopes, and
 * ClassifyCrossover builds its lookup rows from that same function, so a change to the table
 * changes both directions together.
 */
#include "eq/eq_band.h"

#include <cmath>

namespace dsp {

const std::array<CrossoverSlopeRow, kCrossoverSlopeCount> kCrossoverSlopes = {{
    {"LinkwitzRiely 12dB", {10, 10, 1, 1}},
    {"LinkwitzRiely 24dB", {12, 12, 1, 1}},
    {"LinkwitzRiely 36dB", {14, 10, 14, 10}},
    {"LinkwitzRiely 48dB", {18, 20, 18, 20}},
    {"Bessel 12dB", {8, 1, 1, 1}},
    {"Bessel 18dB", {8, 10, 1, 1}},
    {"Bessel 24dB", {8, 8, 1, 1}},
    {"Butterworth 12dB", {12, 1, 1, 1}},
    {"Butterworth 18dB", {14, 10, 1, 1}},
    {"Butterworth 24dB", {18, 20, 1, 1}},
    {"Chebyshev 12dB", {6, 1, 1, 1}},
    {"flat", {1, 1, 1, 1}},
}};

void ComputeSingleBandCurve(EqBand& band, const FrequencyGrid& grid, double plotWidth) {
  if (band.type == kEqOff) return;
  const MagnitudeTerms terms(DesignEqSection(band.type, band.frequency, band.gain, band.q));
  for (int i = 0; i < kCurvePoints; ++i)
    band.curve[i] = static_cast<float>(terms.DbAtPhi(grid.phi[i]));
  if (band.type != kEqPeaking || plotWidth <= 0) return;
  // Pixel column of the band's frequency on the log axis; for example, a 600-pixel plot starting
  // at 20 Hz and spanning 3 decades puts 200 Hz at column 200.
  const double column =
      std::trunc(plotWidth * std::log10(band.frequency / grid.fmin) / grid.decades);
  // k is the column divided by the pixels per curve point, truncated. A frequency below fmin or
  // above fmax gives an index outside 0..kCurvePoints-1, and that index is skipped.
  const double k = std::trunc(column / (plotWidth / kCurvePoints));
  if (k >= 0 && k < kCurvePoints) band.curve[static_cast<int>(k)] = band.gain;
}

CrossoverTypes CrossoverSlopeTypes(int code, bool highPass) {
  if (code < 0 || code >= kCrossoverSlopeCount) code = 0;
  CrossoverTypes t = kCrossoverSlopes[code].lowPass;
  // Only entries other than kEqPeaking are raised, so a row's kEqPeaking slots are the same in
  // both families.
  if (highPass)
    for (int& type : t)
      if (type != kEqPeaking) ++type;
  return t;
}

int ClassifyCrossover(int bandType, int section1, int section2, int section3, int& kind) {
  struct Row {
    CrossoverTypes types;
    int code, kind;
  };
  // Built once, on the first call: codes 0..10 in low-pass form, then the same codes in high-pass
  // form, then flat, low shelf and high shelf as codes 11..13. The first exact match in that order
  // wins.
  static const auto rows = [] {
    std::array<Row, 25> r{};
    int n = 0;
    for (int code = 0; code <= 10; ++code)
      r[n++] = {CrossoverSlopeTypes(code, false), code, kCrossoverKindLowPass};
    for (int code = 0; code <= 10; ++code)
      r[n++] = {CrossoverSlopeTypes(code, true), code, kCrossoverKindHighPass};
    r[n++] = {{1, 1, 1, 1}, 11, kCrossoverKindFlat};
    r[n++] = {{4, 1, 1, 1}, 12, kCrossoverKindLowShelf};
    r[n++] = {{5, 1, 1, 1}, 13, kCrossoverKindHighShelf};
    return r;
  }();
  const CrossoverTypes wanted{bandType, section1, section2, section3};
  for (const Row& row : rows)
    if (row.types == wanted) {
      kind = row.kind;
      return row.code;
    }
  return 0;
}

bool CrossoverPickTypes(int pick, CrossoverTypes& types) {
  static constexpr std::array<CrossoverTypes, 5> kPicks = {
      {{1, 1, 1, 1}, {18, 20, 1, 1}, {19, 21, 1, 1}, {4, 1, 1, 1}, {5, 1, 1, 1}}};
  // An out-of-range pick returns false and leaves types untouched.
  if (pick < 1 || pick > 5) return false;
  types = kPicks[pick - 1];
  return true;
}

}  // namespace dsp
