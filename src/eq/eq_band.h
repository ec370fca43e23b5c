// One equalizer band as the panels and the bank operations see it, its curve, and the crossover
// tables that turn a slope code into the types of a crossover band and its three sections.
#pragma once

#include <array>
#include <cstdint>

#include "eq/eq_filter.h"

namespace dsp {

constexpr int kMaxBandsPerBank = 40;
constexpr int kCrossoverSections = 3;

struct EqBand {
  float handleX = 0;  // handle position in plot pixels, written by whoever draws the handle
  float handleY = 0;
  int32_t index = 0;
  int32_t type = kEqPeaking;
  float frequency = 100;
  float gain = 0;
  float q = 1.0f;
  EqCurve curve{};
  float minFrequency = 20, maxFrequency = 20000;
  float minGain = -15, maxGain = 15;
  int32_t sectionCount = 0;                                      // 0, or 3 for a crossover band
  std::array<int32_t, kCrossoverSections> sections{-1, -1, -1};  // band indices in the same bank
};

// Fills band.curve on grid for a plot plotWidth pixels wide. A peaking band's curve point under
// its handle is set to the band's gain exactly, so the drawn peak reaches the set gain. Sections
// are not followed here (the bank model does that). Type 0 keeps the curve it had.
void ComputeSingleBandCurve(EqBand& band, const FrequencyGrid& grid, double plotWidth);

// Crossover slope codes 0..11 and the section types of the low-pass family.
constexpr int kCrossoverSlopeCount = 12;
constexpr int kCrossoverFlat = 11;
using CrossoverTypes = std::array<int, 1 + kCrossoverSections>;  // band, section 1, 2, 3
struct CrossoverSlopeRow {
  const char* name;  // as the output page lists it
  CrossoverTypes lowPass;
};
extern const std::array<CrossoverSlopeRow, kCrossoverSlopeCount> kCrossoverSlopes;

// The types of band and sections for slope code (out-of-range codes act as 0). The high-pass
// family raises every code but 1 by one.
CrossoverTypes CrossoverSlopeTypes(int code, bool highPass);

// Crossover kinds reported by ClassifyCrossover.
constexpr int kCrossoverKindFlat = 1, kCrossoverKindLowPass = 2, kCrossoverKindHighPass = 3,
              kCrossoverKindLowShelf = 4, kCrossoverKindHighShelf = 5;

// Exact match of the four types against the 25 known rows. Returns the slope code and sets kind;
// without a match returns 0 and leaves kind as it was, so callers test the kind.
int ClassifyCrossover(int bandType, int section1, int section2, int section3, int& kind);

// Band and section types for a pick of the crossover type menu (1..5 = PEQ, LP, HP, LS, HS);
// LP and HP give a 24 dB/octave Butterworth.
bool CrossoverPickTypes(int pick, CrossoverTypes& types);

}  // namespace dsp
