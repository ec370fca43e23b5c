// Fitting one bank's ordinary bands to a measured response: the target (flat, a house curve or a
// target file) aligned in level to the measurement, bands of the processor's own types placed
// where the smoothed error is largest, refined together, brought to the steps a band record
// holds and refined once more on those steps. The error is the RMS in dB over log-spaced points
// (equal weight per octave) of the bands exactly as the processor makes them.
#pragma once

#include <string>
#include <vector>

#include "eq/filter_fit.h"
#include "eq/response_file.h"

namespace dsp {

// Points per octave of the evaluation grid (from 20 Hz up to 20 kHz).
constexpr int kFitPointsPerOctave = 48;

struct HouseCurve {
  double bassDb = 0;           // a low shelf below about 100 Hz
  double tiltDbPerDecade = 0;  // a straight tilt above 1 kHz
};

struct FitTarget {
  std::vector<ResponsePoint> points;  // a target file; empty for flat or the house curve
  HouseCurve house;
};

struct ResponseFitSettings {
  int bank = 6;
  int bands = 0;  // bands to fit; 0 = every ordinary band of the bank
  double low = 20, high = 20000;
  int smoothing = 12;  // 1/N octave; 0 = none
  double maxBoost = 6;
  // False gives the optimiser's own optimum without the processor's limits and steps: no
  // maximum boost, wide gain, Q and frequency bounds, no quantization (rmsAfter is then the
  // unquantized error; the bands are only rounded for display). For comparison only.
  bool processorLimits = true;
};

struct ResponseFitResult {
  std::string error;  // English reason when nothing could be fitted; empty on success
  int bank = 0;
  int fitted = 0;  // bands the fit placed, the first of bands
  // The bank's ordinary bands in order: the fitted ones, then flat defaults for the rest.
  std::vector<FittedBand> bands;
  double low = 0, high = 0;  // the range evaluated (the requested one within the measurement)
  double levelOffset = 0;    // dB added to the target to meet the measurement's level
  double rmsBefore = 0, maxBefore = 0, maxBeforeFrequency = 0;
  double rmsAfter = 0, maxAfter = 0, maxAfterFrequency = 0;
  double rmsUnquantized = 0;  // the same bands before the steps of a band record
  // The evaluation points within the range: smoothed measurement, aligned target, prediction.
  std::vector<double> frequency, measured, target, predicted;
  bool Ok() const { return error.empty(); }
};

// The house curve's level at f, dB (before level alignment).
double HouseCurveDb(const HouseCurve& h, double f);
// A target file's level at f: linear in log frequency between its points, held beyond its ends.
double InterpolateResponse(const std::vector<ResponsePoint>& points, double f);

// Deterministic: the same input gives the same bands.
ResponseFitResult FitResponse(const std::vector<ResponsePoint>& measurement,
                              const FitTarget& target, const ResponseFitSettings& settings);

// The combined response of bands at f, dB, as the processor makes them.
double BandsDb(const std::vector<FittedBand>& bands, double f);

}  // namespace dsp
