// Biquad design for every band type of the processor's equalizers, the closed-form magnitude
// response, the logarithmic frequency grid of a plot and the plot's pixel mapping. Everything
// runs at the processor's fixed 48 kHz.
#pragma once

#include <array>
#include <cstdint>

namespace dsp {

constexpr double kEqSampleRate = 48000.0;

// Filter type codes of a band. Codes 1..5 are what a user picks; 6..21 are the fixed sections
// crossovers are built from. Any other code designs an all-pass.
enum EqFilterType : int32_t {
  kEqOff = 0,
  kEqPeaking = 1,
  kEqLowPass = 2,
  kEqHighPass = 3,
  kEqLowShelf = 4,
  kEqHighShelf = 5,
  kEqChebyshevLowPass = 6,
  kEqChebyshevHighPass = 7,
  kEqBesselLowPass = 8,
  kEqBesselHighPass = 9,
  kEqFirstOrderLowPass = 10,
  kEqFirstOrderHighPass = 11,
  kEqButterworthLowPass = 12,
  kEqButterworthHighPass = 13,
  kEqQ1LowPass = 14,
  kEqQ1HighPass = 15,
  kEqQHalfLowPass = 16,
  kEqQHalfHighPass = 17,
  kEqQ1307LowPass = 18,
  kEqQ1307HighPass = 19,
  kEqQ0541LowPass = 20,
  kEqQ0541HighPass = 21,
};

// True for the low-pass family (even codes from 2) and the high-pass family (odd codes from 3)
// up to the last crossover section.
bool IsLowPassType(int type);
bool IsHighPassType(int type);

// Normalised biquad H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2).
struct Biquad {
  double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
};

Biquad DesignEqSection(int type, double frequency, double gain, double q);

// |H|^2 as two quadratics in phi = sin^2(pi f / fs); evaluating a point costs two polynomials and
// one logarithm, which keeps a whole curve cheap enough to redraw on every mouse move.
struct MagnitudeTerms {
  double n0, n1, n2, d0, d1, d2;
  explicit MagnitudeTerms(const Biquad& c);
  double DbAtPhi(double phi) const;
  double DbAt(double frequency) const;
};
double MagnitudeDb(const Biquad& c, double frequency);

constexpr int kCurvePoints = 512;
constexpr double kPlotMinFrequency = 18.0;
constexpr double kPlotMaxFrequency = 23000.0;
constexpr double kPlotMinGain = -15.0;
constexpr double kPlotMaxGain = 15.0;

using EqCurve = std::array<float, kCurvePoints>;

// The 512 frequencies of a plot spanning fmin..fmax, with phi precomputed for each.
struct FrequencyGrid {
  double fmin = kPlotMinFrequency;
  double fmax = kPlotMaxFrequency;
  float decades = 0;  // log10(fmax / fmin), single precision as the grid is built from it
  std::array<float, kCurvePoints> frequency{};
  std::array<double, kCurvePoints> phi{};
};
FrequencyGrid MakeFrequencyGrid(double fmin, double fmax);
const FrequencyGrid& StandardGrid();  // 18..23000 Hz

// Pixel mapping of a plot rectangle (client pixels).
struct PlotRect {
  double left = 0, top = 0, right = 0, bottom = 0;
  double Width() const { return right - left; }
  double Height() const { return bottom - top; }
};
double FrequencyToX(const PlotRect& r, double frequency, double fmin = kPlotMinFrequency,
                    double fmax = kPlotMaxFrequency);
double XToFrequency(const PlotRect& r, double x, double fmin = kPlotMinFrequency,
                    double fmax = kPlotMaxFrequency);
double CurvePointX(const PlotRect& r, int i);
double GainToY(const PlotRect& r, double gain, double gmin = kPlotMinGain,
               double gmax = kPlotMaxGain);

}  // namespace dsp
