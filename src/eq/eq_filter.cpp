/*
 * Designs one biquad section per band type at the fixed 48 kHz rate and evaluates its magnitude
 * response for plotting. DesignEqSection picks a formula by type code. Peaking and shelf sections
 * are computed inline, second-order passes go through SecondOrderPass and the Chebyshev pair
 * through Chebyshev. The remaining crossover sections use SecondOrderPass with a Q from FixedQ,
 * and any other code falls through to a unit all-pass. MagnitudeTerms turns a section's
 * coefficients into two quadratics once, so a FrequencyGrid's precomputed phi values evaluate
 * cheaply; the pixel helpers map frequency and gain onto the same logarithmic scale the grid uses.
 */
#include "eq/eq_filter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace dsp {
namespace {

constexpr double kPi = std::numbers::pi;

// Fixed Q of the crossover sections that are ordinary second-order low- or high-passes.
double FixedQ(int type) {
  switch (type) {
    case 8:
    case 9:
      return 1.0 / std::sqrt(3.0);
    case 12:
    case 13:
      return 1.0 / std::sqrt(2.0);
    case 14:
    case 15:
      return 1.0 / (2.0 * std::sin(kPi / 6.0));
    case 16:
    case 17:
      return 1.0 / (2.0 * std::sin(kPi / 2.0));
    case 18:
    case 19:
      return 1.0 / (2.0 * std::sin(kPi / 8.0));
    case 20:
    case 21:
      return 1.0 / (2.0 * std::sin(3.0 * kPi / 8.0));
    default:
      return 0.0;
  }
}

// The gain scales only the numerator, as a linear amplitude (dB / 20), so it shifts the whole pass
// band; for example, gain 6 multiplies b0, b1 and b2 by about 2.0. Dividing by a0 keeps the
// leading denominator coefficient at 1, as Biquad assumes.
Biquad SecondOrderPass(bool lowPass, double w0, double gain, double q) {
  const double cs = std::cos(w0), sn = std::sin(w0), alpha = sn / (2.0 * q);
  const double g = std::pow(10.0, gain / 20.0);
  const double a0 = 1.0 + alpha;
  Biquad c;
  c.a1 = -2.0 * cs / a0;
  c.a2 = (1.0 - alpha) / a0;
  if (lowPass) {
    c.b0 = c.b2 = g * (1.0 - cs) / (2.0 * a0);
    c.b1 = 2.0 * c.b0;
  } else {
    c.b0 = c.b2 = g * (1.0 + cs) / (2.0 * a0);
    c.b1 = -2.0 * c.b0;
  }
  return c;
}

// One second-order section built from the prewarped tangent of the cutoff. The high-pass reuses
// the low-pass algebra with the reciprocal tangent and flips the signs of b1 and a1. As in
// SecondOrderPass, the gain is a linear factor on the numerator only.
Biquad Chebyshev(bool lowPass, double frequency, double gain) {
  const double t = std::tan(kPi * frequency / kEqSampleRate);
  const double k = lowPass ? t : 1.0 / t;
  const double eps = std::sqrt(std::pow(10.0, 0.01) - 1.0);
  const double e2 = eps * eps;
  const double v = 0.5 * std::sqrt(std::log(1.0 / e2 + 1.0 + 1.0 / eps));
  const double s = std::sinh(v) * k;
  const double c = std::sin(3.0 * kPi / 4.0) * k;
  const double m = std::sqrt(1.0 / (1.0 + e2));
  const double o = 2.0 * s * std::cos(3.0 * kPi / 4.0);
  const double u = s * s, c2 = c * c;
  const double w = 1.0 - o + u + c2;
  const double d = std::pow(10.0, gain / 20.0) * m * (c2 + u) / w;
  Biquad r;
  r.b0 = r.b2 = d;
  r.a2 = (1.0 + o + u + c2) / w;
  if (lowPass) {
    r.b1 = 2.0 * d;
    r.a1 = 2.0 * (c2 + u - 1.0) / w;
  } else {
    r.b1 = -2.0 * d;
    r.a1 = -2.0 * (c2 + u - 1.0) / w;
  }
  return r;
}

}  // namespace

// Even codes 2..20 except 4, the low shelf: 2, 6, 8, 10, 12, 14, 16, 18, 20.
bool IsLowPassType(int type) {
  return type >= 2 && type <= 20 && type % 2 == 0 && type != 4;
}
// Odd codes 3..21 except 5, the high shelf.
bool IsHighPassType(int type) {
  return type >= 3 && type <= 21 && type % 2 == 1 && type != 5;
}

// Frequency is in Hz and gain in dB; w0 is normalised to 48 kHz, so 1 kHz gives w0 = 0.1309 rad.
Biquad DesignEqSection(int type, double frequency, double gain, double q) {
  const double w0 = 2.0 * kPi * frequency / kEqSampleRate;
  const double cs = std::cos(w0), sn = std::sin(w0);
  Biquad c;
  switch (type) {
    case kEqPeaking: {
      // A = 10^(gain/40) is the square root of the linear gain, so the boost at the centre is A^2.
      // Gain 0 gives A = 1 and identical numerator and denominator, a flat band.
      const double a = std::pow(10.0, gain / 40.0), alpha = sn / (2.0 * q);
      const double a0 = 1.0 + alpha / a;
      c.b0 = (1.0 + alpha * a) / a0;
      c.b1 = -2.0 * cs / a0;
      c.b2 = (1.0 - alpha * a) / a0;
      c.a1 = -2.0 * cs / a0;
      c.a2 = (1.0 - alpha / a) / a0;
      return c;
    }
    case kEqLowPass:
      return SecondOrderPass(true, w0, gain, q);
    case kEqHighPass:
      return SecondOrderPass(false, w0, gain, q);
    case kEqLowShelf:
    case kEqHighShelf: {
      const double a = std::pow(10.0, gain / 40.0), k = std::sqrt(a) * sn / q;
      if (type == kEqLowShelf) {
        const double a0 = (a + 1) + (a - 1) * cs + k;
        c.b0 = a * ((a + 1) - (a - 1) * cs + k) / a0;
        c.b1 = 2 * a * ((a - 1) - (a + 1) * cs) / a0;
        c.b2 = a * ((a + 1) - (a - 1) * cs - k) / a0;
        c.a1 = -2 * ((a - 1) + (a + 1) * cs) / a0;
        c.a2 = ((a + 1) + (a - 1) * cs - k) / a0;
      } else {
        const double a0 = (a + 1) - (a - 1) * cs + k;
        c.b0 = a * ((a + 1) + (a - 1) * cs + k) / a0;
        c.b1 = -2 * a * ((a - 1) + (a + 1) * cs) / a0;
        c.b2 = a * ((a + 1) + (a - 1) * cs - k) / a0;
        c.a1 = 2 * ((a - 1) - (a + 1) * cs) / a0;
        c.a2 = ((a + 1) - (a - 1) * cs - k) / a0;
      }
      return c;
    }
    case kEqChebyshevLowPass:
      return Chebyshev(true, frequency, gain);
    case kEqChebyshevHighPass:
      return Chebyshev(false, frequency, gain);
    case kEqFirstOrderLowPass:
    case kEqFirstOrderHighPass: {
      // Bilinear first-order sections: with K = tan(w0/2) = sn / (1 + cs), the pole (K - 1)/(K +
      // 1) becomes a1 once the common denominator d is cleared. a2 and b2 are 0, so the second
      // stage does nothing.
      const double g = std::pow(10.0, gain / 20.0), d = 1.0 + cs + sn;
      c.a1 = (sn - cs - 1.0) / d;
      c.a2 = 0.0;
      c.b2 = 0.0;
      if (type == kEqFirstOrderLowPass) {
        c.b0 = c.b1 = g * sn / d;
      } else {
        c.b0 = g * (1.0 + cs) / d;
        c.b1 = -c.b0;
      }
      return c;
    }
    default:
      break;
  }
  // Bessel, Butterworth and the fixed-Q sections; even codes are low-passes and odd codes
  // high-passes.
  if (const double fixed = FixedQ(type); fixed > 0.0)
    return SecondOrderPass(type % 2 == 0, w0, gain, fixed);
  // Off and unknown codes: an all-pass of unit gain.
  const double alpha = sn / (2.0 * q), a0 = 1.0 + alpha;
  // The numerator is the denominator reversed, which gives |H| = 1 at every frequency; b2 is (1 +
  // alpha) / a0, exactly 1.
  c.b0 = (1.0 - alpha) / a0;
  c.b1 = -2.0 * cs / a0;
  c.b2 = 1.0;
  c.a1 = -2.0 * cs / a0;
  c.a2 = (1.0 - alpha) / a0;
  return c;
}

// Uses cos w = 1 - 2 phi to rewrite |N|^2 and |D|^2 as quadratics in phi. At phi = 0 (DC) only n0
// and d0 remain, so the DC response is ((b0 + b1 + b2) / (1 + a1 + a2))^2.
MagnitudeTerms::MagnitudeTerms(const Biquad& c)
    : n0((c.b0 + c.b1 + c.b2) * (c.b0 + c.b1 + c.b2)),
      n1(4.0 * (c.b0 * c.b1 + 4.0 * c.b0 * c.b2 + c.b1 * c.b2)),
      n2(16.0 * c.b0 * c.b2),
      d0((1.0 + c.a1 + c.a2) * (1.0 + c.a1 + c.a2)),
      d1(4.0 * (c.a1 + 4.0 * c.a2 + c.a1 * c.a2)),
      d2(16.0 * c.a2) {}

double MagnitudeTerms::DbAtPhi(double phi) const {
  // Rounding can leave a true zero (a notch, Nyquist) a hair below zero; floor it instead of
  // letting a NaN into the curve.
  constexpr double kFloor = 1e-30;
  const double num = std::max(n0 - n1 * phi + n2 * phi * phi, kFloor);
  const double den = std::max(d0 - d1 * phi + d2 * phi * phi, kFloor);
  // 10 log10 rather than 20, because num / den is already a squared magnitude.
  return 10.0 * std::log10(num / den);
}

double MagnitudeTerms::DbAt(double frequency) const {
  const double s = std::sin(kPi * frequency / kEqSampleRate);
  return DbAtPhi(s * s);
}

double MagnitudeDb(const Biquad& c, double frequency) {
  return MagnitudeTerms(c).DbAt(frequency);
}

FrequencyGrid MakeFrequencyGrid(double fmin, double fmax) {
  FrequencyGrid g;
  g.fmin = fmin;
  g.fmax = fmax;
  g.decades = static_cast<float>(std::log10(fmax / fmin));
  // Exponents run i / 512 for i = 0..511, so the first point is exactly fmin and the last stops
  // one step short of fmax. For 18..23000 Hz that last point is about 22680 Hz.
  for (int i = 0; i < kCurvePoints; ++i) {
    g.frequency[i] =
        static_cast<float>(fmin * std::pow(10.0, double{g.decades} * i / kCurvePoints));
    // phi comes from the stored float frequency, so a curve evaluated on phi matches the
    // frequencies listed beside it.
    const double s = std::sin(kPi * double{g.frequency[i]} / kEqSampleRate);
    g.phi[i] = s * s;
  }
  return g;
}

const FrequencyGrid& StandardGrid() {
  // Built once, on the first call; later calls return the same grid.
  static const FrequencyGrid grid = MakeFrequencyGrid(kPlotMinFrequency, kPlotMaxFrequency);
  return grid;
}

double FrequencyToX(const PlotRect& r, double frequency, double fmin, double fmax) {
  // fmin lands on left and fmax on right; with the defaults, 643 Hz (their geometric mean) lands
  // at mid-width.
  return r.left + r.Width() * std::log10(frequency / fmin) / std::log10(fmax / fmin);
}

double XToFrequency(const PlotRect& r, double x, double fmin, double fmax) {
  return fmin * std::pow(10.0, std::log10(fmax / fmin) * (x - r.left) / r.Width());
}

double CurvePointX(const PlotRect& r, int i) {
  // Same i / 512 spacing as MakeFrequencyGrid, so point i of a grid over the same range sits at
  // FrequencyToX of its frequency.
  return r.left + i * r.Width() / kCurvePoints;
}

double GainToY(const PlotRect& r, double gain, double gmin, double gmax) {
  // gmax maps to top and gmin to bottom; with the default -15..15 dB, a gain of 0 lands at
  // mid-height.
  return r.top + (gmax - gain) * r.Height() / (gmax - gmin);
}

}  // namespace dsp
