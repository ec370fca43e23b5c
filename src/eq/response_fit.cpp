/*
 * Fits a bank's equaliser bands so that the measured response plus the bands comes as close as it
 * can to a target, given as points or as a house curve. FitResponse puts a log-spaced grid from 20
 * Hz to 20 kHz in a Problem, smooths the measurement onto the grid points inside the fit range and
 * shifts the target to the measurement's mean level. It then places bands one at a time
 * (PlaceBand), refines them together with Levenberg-Marquardt (Refine) and swaps out weak bands
 * (Replace). Quantize rounds the bands to whole hertz, 0.1 dB and 0.001 Q, and with processor
 * limits RefineOnSteps searches on those steps while keeping the combined curve within the maximum
 * boost. Every stage scores bands with Cost, the mean squared error plus a penalty for boost above
 * the limit.
 */
#include "eq/response_fit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "eq/eq_banks.h"

namespace dsp {
namespace {

// Ends of the fit grid in Hz; they also bound the fit range and the frequencies a band may take.
constexpr double kGridLow = 20, kGridHigh = 20000;
constexpr double kMaxBandGain = 15;
// Q limits in thousandths, the same units as the Q codes in Quantize and RefineOnSteps: 100 is Q
// 0.1, 30000 is Q 30 for peaking bands and 2000 is Q 2 for shelves.
constexpr int kMinQ1000 = 100, kMaxPeakingQ1000 = 30000, kMaxShelfQ1000 = 2000;
// FitResponse refuses a fit with fewer grid points than this inside the fit range.
constexpr int kMinFitPoints = 10;
// House curve: a low shelf at 100 Hz with Q 0.707, plus a tilt that starts at 1 kHz.
constexpr double kHouseShelfFrequency = 100, kHouseShelfQ = 0.707, kHouseTiltFrom = 1000;
// Weight of a dB above the maximum boost against a dB of error.
constexpr double kBoostPenalty = 10;

// sin squared of pi f over the sample rate, the form DbAtPhi takes; it is computed once per grid
// point so that evaluating a band curve needs no further sines.
double Phi(double f) {
  const double s = std::sin(std::numbers::pi * f / kEqSampleRate);
  return s * s;
}

// One band in the optimiser's coordinates: log2 of frequency and Q, gain in dB.
struct Params {
  // The defaults logF 10 and logQ 0 stand for 1024 Hz and Q 1.
  int type = kEqPeaking;
  double logF = 10, gain = 0, logQ = 0;
};

struct Bounds {
  double logFLow, logFHigh, gainLow, gainHigh, logQLow, logQHigh;
};

// The state every stage shares. phi and frequency cover the whole grid; error[k] belongs to grid
// index eval[k], and eval is increasing.
struct Problem {
  std::vector<double> phi;  // the whole grid, 20 Hz .. 20 kHz
  std::vector<double> frequency;
  std::vector<size_t> eval;   // grid points within the range and the measurement
  std::vector<double> error;  // measurement - target on the eval points
  // When false, BoundsOf widens every bound and Cost adds no boost penalty.
  bool limits = true;
  double maxBoost = 6;
  // log2 of the fit range rounded inward to whole hertz; FitResponse sets them.
  double logFLow = 0, logFHigh = 0;
  double gainHigh = kMaxBandGain;

  // Without limits a band may take 10 Hz to 23 kHz, plus or minus 30 dB and Q 0.05 to 50. With
  // limits it gets the fit range, -15 dB to gainHigh and Q 0.1 up to 30 for peaking or 2 for
  // shelves.
  Bounds BoundsOf(int type) const {
    if (!limits)
      return {std::log2(10.0), std::log2(23000.0), -30, 30, std::log2(0.05), std::log2(50.0)};
    const double qHigh = (type == kEqPeaking ? kMaxPeakingQ1000 : kMaxShelfQ1000) / 1000.0;
    return {logFLow,         logFHigh, -kMaxBandGain, gainHigh, std::log2(kMinQ1000 / 1000.0),
            std::log2(qHigh)};
  }
};

// Projects a band onto its bounds; Refine applies it after each step and PlaceBand to each
// candidate.
void Clamp(Params& p, const Bounds& b) {
  p.logF = std::clamp(p.logF, b.logFLow, b.logFHigh);
  p.gain = std::clamp(p.gain, b.gainLow, b.gainHigh);
  p.logQ = std::clamp(p.logQ, b.logQLow, b.logQHigh);
}

// A band's dB on every grid point.
void BandCurve(int type, double f, double gain, double q, const Problem& pr,
               std::vector<double>& out) {
  // The curve covers the whole grid, not only the eval points, so the boost checks in
  // KeepBelowMaxBoost and RefineOnSteps see every frequency.
  const MagnitudeTerms t(DesignEqSection(type, f, gain, q));
  out.resize(pr.phi.size());
  for (size_t i = 0; i < pr.phi.size(); ++i) out[i] = t.DbAtPhi(pr.phi[i]);
}

void ParamsCurve(const Params& p, const Problem& pr, std::vector<double>& out) {
  BandCurve(p.type, std::exp2(p.logF), p.gain, std::exp2(p.logQ), pr, out);
}

void FittedCurve(const FittedBand& b, const Problem& pr, std::vector<double>& out) {
  BandCurve(b.type, b.frequency, b.gain, b.q, pr, out);
}

// Mean square error over the eval points plus the boost penalty, from the combined curve.
double Cost(const Problem& pr, const std::vector<double>& total) {
  // error is measured minus target, so bands that add exactly minus the error leave no residual: 3
  // dB of excess and a band giving -3 dB there add 0.
  double sum = 0;
  for (size_t k = 0; k < pr.eval.size(); ++k) {
    const double r = pr.error[k] + total[pr.eval[k]];
    sum += r * r;
  }
  // Total 7 dB against a 6 dB maximum adds 100 times 1 squared, which is 100, to the sum.
  if (pr.limits)
    for (const size_t i : pr.eval) {
      const double over = total[i] - pr.maxBoost;
      if (over > 0) sum += kBoostPenalty * kBoostPenalty * over * over;
    }
  // FitResponse guarantees at least kMinFitPoints eval points, so the division is never by zero.
  return sum / static_cast<double>(pr.eval.size());
}

// Solves A x = b (n <= 3 * 40) by Gaussian elimination with partial pivoting.
bool Solve(std::vector<double> a, std::vector<double> b, size_t n, std::vector<double>& x) {
  for (size_t c = 0; c < n; ++c) {
    size_t pivot = c;
    for (size_t r = c + 1; r < n; ++r)
      if (std::fabs(a[r * n + c]) > std::fabs(a[pivot * n + c])) pivot = r;
    // A near-zero pivot means the matrix is singular; Refine answers false by raising lambda.
    if (std::fabs(a[pivot * n + c]) < 1e-300) return false;
    if (pivot != c) {
      for (size_t k = 0; k < n; ++k) std::swap(a[c * n + k], a[pivot * n + k]);
      std::swap(b[c], b[pivot]);
    }
    for (size_t r = c + 1; r < n; ++r) {
      const double m = a[r * n + c] / a[c * n + c];
      if (m == 0) continue;
      for (size_t k = c; k < n; ++k) a[r * n + k] -= m * a[c * n + k];
      b[r] -= m * b[c];
    }
  }
  x.assign(n, 0);
  // Back substitution from the last row; the test c-- > 0 stops after row 0 without the unsigned
  // counter wrapping.
  for (size_t c = n; c-- > 0;) {
    double s = b[c];
    for (size_t k = c + 1; k < n; ++k) s -= a[c * n + k] * x[k];
    x[c] = s / a[c * n + c];
  }
  return true;
}

// Levenberg-Marquardt on the bands listed in active (the others stay as they are), with the
// parameters projected onto their bounds after each step. Returns the cost reached.
double Refine(const Problem& pr, std::vector<Params>& bands, const std::vector<size_t>& active,
              int iterations) {
  // The least-squares system has m error rows and m penalty rows, and three unknowns per active
  // band.
  const size_t m = pr.eval.size();
  const size_t n = 3 * active.size();
  // Each band's curve is kept so that a step recomputes only the active bands and updates the
  // total by difference.
  std::vector<std::vector<double>> curves(bands.size());
  std::vector<double> total(pr.phi.size(), 0.0);
  for (size_t j = 0; j < bands.size(); ++j) {
    ParamsCurve(bands[j], pr, curves[j]);
    for (size_t i = 0; i < total.size(); ++i) total[i] += curves[j][i];
  }
  double cost = Cost(pr, total);
  double lambda = 1e-2;
  std::vector<double> jac(2 * m * n), residual(2 * m), shifted;
  std::vector<double> trial(total.size());
  for (int it = 0; it < iterations; ++it) {
    // Residuals: the error on the eval points, then the boost penalty on the same points.
    for (size_t k = 0; k < m; ++k) {
      const size_t i = pr.eval[k];
      residual[k] = pr.error[k] + total[i];
      const double over = total[i] - pr.maxBoost;
      residual[m + k] = pr.limits && over > 0 ? kBoostPenalty * over : 0;
    }
    // Forward-difference Jacobian with steps of 1e-4 in log2 frequency and Q and 1e-3 dB in gain.
    // A penalty row gets a derivative only where its penalty is active.
    for (size_t a = 0; a < active.size(); ++a) {
      const size_t j = active[a];
      for (int c = 0; c < 3; ++c) {
        Params p = bands[j];
        const double h = c == 1 ? 1e-3 : 1e-4;
        (c == 0 ? p.logF : c == 1 ? p.gain : p.logQ) += h;
        ParamsCurve(p, pr, shifted);
        const size_t col = 3 * a + static_cast<size_t>(c);
        for (size_t k = 0; k < m; ++k) {
          const size_t i = pr.eval[k];
          const double d = (shifted[i] - curves[j][i]) / h;
          jac[k * n + col] = d;
          jac[(m + k) * n + col] = residual[m + k] > 0 ? kBoostPenalty * d : 0;
        }
      }
    }
    // Normal equations: jtj is J transpose J and jtr is minus J transpose r. Only the upper
    // triangle is summed, and the loop below mirrors it.
    std::vector<double> jtj(n * n, 0.0), jtr(n, 0.0);
    for (size_t k = 0; k < 2 * m; ++k) {
      const double* row = &jac[k * n];
      // Inactive penalty rows are all zero and add nothing.
      if (residual[k] == 0 && k >= m) continue;
      for (size_t r = 0; r < n; ++r) {
        if (row[r] == 0) continue;
        jtr[r] -= row[r] * residual[k];
        for (size_t c = r; c < n; ++c) jtj[r * n + c] += row[r] * row[c];
      }
    }
    for (size_t r = 0; r < n; ++r)
      for (size_t c = 0; c < r; ++c) jtj[r * n + c] = jtj[c * n + r];
    bool improved = false;
    for (int attempt = 0; attempt < 8 && !improved; ++attempt) {
      std::vector<double> a = jtj, step;
      // Marquardt damping scales the diagonal. The 1e-9 keeps it nonzero for a parameter with no
      // effect, such as the Q of a band at 0 dB.
      for (size_t r = 0; r < n; ++r) a[r * n + r] += lambda * (jtj[r * n + r] + 1e-9);
      if (!Solve(a, jtr, n, step)) {
        lambda *= 10;
        continue;
      }
      // Each step is applied, then clamped onto the bounds, a projected step.
      std::vector<Params> next = bands;
      for (size_t q = 0; q < active.size(); ++q) {
        Params& p = next[active[q]];
        p.logF += step[3 * q];
        p.gain += step[3 * q + 1];
        p.logQ += step[3 * q + 2];
        Clamp(p, pr.BoundsOf(p.type));
      }
      std::vector<std::vector<double>> nextCurves = curves;
      trial = total;
      for (const size_t j : active) {
        ParamsCurve(next[j], pr, nextCurves[j]);
        for (size_t i = 0; i < trial.size(); ++i) trial[i] += nextCurves[j][i] - curves[j][i];
      }
      const double c = Cost(pr, trial);
      // A better cost is accepted and lambda drops threefold, not below 1e-9. A relative gain
      // below 1e-10 counts as converged.
      if (c < cost) {
        const double gained = cost - c;
        bands = std::move(next);
        curves = std::move(nextCurves);
        total = trial;
        cost = c;
        lambda = std::max(lambda / 3, 1e-9);
        improved = true;
        if (gained < 1e-10 * std::max(cost, 1e-6)) return cost;
      } else {
        // A rejected step quadruples lambda. After 8 failed attempts the outer loop stops early.
        lambda *= 4;
      }
    }
    if (!improved) break;
  }
  return cost;
}

std::vector<double> Total(const Problem& pr, const std::vector<Params>& bands) {
  std::vector<double> total(pr.phi.size(), 0.0), c;
  for (const Params& p : bands) {
    ParamsCurve(p, pr, c);
    for (size_t i = 0; i < total.size(); ++i) total[i] += c[i];
  }
  return total;
}

// The next band: a peak or dip at the largest error that the bands can still correct, or a
// shelf at either end of the range, whichever leaves the least error after refining it alone.
Params PlaceBand(const Problem& pr, std::vector<Params>& bands) {
  const std::vector<double> total = Total(pr, bands);
  const size_t m = pr.eval.size();
  std::vector<double> wanted(m);
  for (size_t k = 0; k < m; ++k) {
    const size_t i = pr.eval[k];
    // wanted is the correction still needed. With limits a boost is capped at the headroom left:
    // total 4 dB, maximum 6 dB and a need of 5 dB give 2 dB.
    double w = -(pr.error[k] + total[i]);
    if (pr.limits && w > 0) w = std::min(w, std::max(0.0, pr.maxBoost - total[i]));
    wanted[k] = w;
  }
  // Index of the largest needed correction; on ties the first one wins.
  size_t at = 0;
  for (size_t k = 1; k < m; ++k)
    if (std::fabs(wanted[k]) > std::fabs(wanted[at])) at = k;
  // Width from where the wanted correction falls to half on either side.
  size_t left = at, right = at;
  const double half = wanted[at] / 2;
  while (left > 0 && wanted[left - 1] * half > 0 && std::fabs(wanted[left - 1]) > std::fabs(half))
    --left;
  while (right + 1 < m && wanted[right + 1] * half > 0 &&
         std::fabs(wanted[right + 1]) > std::fabs(half))
    ++right;
  // The floor of 1/24 octave keeps p2 - 1 from reaching zero in the Q formula below.
  const double octaves =
      std::max(std::log2(pr.frequency[pr.eval[right]] / pr.frequency[pr.eval[left]]), 1.0 / 24);
  const double p2 = std::exp2(octaves);

  std::vector<Params> candidates;
  Params peak;
  peak.type = kEqPeaking;
  peak.logF = std::log2(pr.frequency[pr.eval[at]]);
  peak.gain = wanted[at];
  // Q from bandwidth in octaves, sqrt(2^N) over 2^N - 1: one octave gives 1.414 over 1, about
  // 1.41.
  peak.logQ = std::log2(std::sqrt(p2) / (p2 - 1));
  candidates.push_back(peak);
  // Mean correction wanted over a log2 frequency span; 0 when no eval point falls in it.
  const auto meanWanted = [&](double fromLog, double toLog) {
    double sum = 0;
    int count = 0;
    for (size_t k = 0; k < m; ++k) {
      const double lf = std::log2(pr.frequency[pr.eval[k]]);
      if (lf >= fromLog && lf <= toLog) sum += wanted[k], ++count;
    }
    return count ? sum / count : 0.0;
  };
  const double lo = std::log2(pr.frequency[pr.eval.front()]);
  const double hi = std::log2(pr.frequency[pr.eval.back()]);
  // Shelves are tried only when the range spans at least 3 octaves. Each corner sits 1.5 octaves
  // in from its end, with the mean correction over that end as gain and Q 0.707.
  if (hi - lo >= 3) {
    Params low{kEqLowShelf, lo + 1.5, meanWanted(lo, lo + 1.5), std::log2(0.707)};
    Params high{kEqHighShelf, hi - 1.5, meanWanted(hi - 1.5, hi), std::log2(0.707)};
    candidates.push_back(low);
    candidates.push_back(high);
  }
  Params best = peak;
  double bestCost = -1;
  // Each candidate is refined alone for 30 iterations with the earlier bands held fixed. The
  // refined band with the lowest cost is returned, and bestCost -1 marks that none is scored yet.
  for (Params c : candidates) {
    Clamp(c, pr.BoundsOf(c.type));
    std::vector<Params> trial = bands;
    trial.push_back(c);
    const double cost = Refine(pr, trial, {trial.size() - 1}, 30);
    if (bestCost < 0 || cost < bestCost) {
      bestCost = cost;
      best = trial.back();
    }
  }
  return best;
}

// Greedy placement can spend a band where a later one made it nearly useless. The bands that
// matter least are taken out in turn and placed again at the largest error; a change is kept
// when the refined whole is better.
void Replace(const Problem& pr, std::vector<Params>& bands, double& cost) {
  constexpr int kTries = 3;
  std::vector<size_t> all(bands.size());
  for (size_t j = 0; j < all.size(); ++j) all[j] = j;
  // At most twice as many rounds as bands; a round that replaces nothing ends the search.
  for (int round = 0; round < 2 * static_cast<int>(bands.size()); ++round) {
    // Cost without each band, lowest first.
    const std::vector<double> total = Total(pr, bands);
    // A low cost without a band means that band does least, so the ascending sort puts the least
    // useful first.
    std::vector<std::pair<double, size_t>> without;
    std::vector<double> c, rest(total.size());
    for (size_t j = 0; j < bands.size(); ++j) {
      ParamsCurve(bands[j], pr, c);
      for (size_t i = 0; i < total.size(); ++i) rest[i] = total[i] - c[i];
      without.emplace_back(Cost(pr, rest), j);
    }
    std::sort(without.begin(), without.end());
    bool replaced = false;
    for (int t = 0; t < kTries && t < static_cast<int>(without.size()) && !replaced; ++t) {
      std::vector<Params> trial = bands;
      // The trial keeps the same count after erase and push_back, so all still names every band
      // for the 60-iteration refine.
      trial.erase(trial.begin() + static_cast<long>(without[static_cast<size_t>(t)].second));
      trial.push_back(PlaceBand(pr, trial));
      const double next = Refine(pr, trial, all, 60);
      // A change must gain at least 0.1 percent, so near-equal fits do not keep swapping.
      if (next < cost * (1 - 1e-3)) {
        bands = std::move(trial);
        cost = next;
        replaced = true;
      }
    }
    if (!replaced) return;
  }
}

// Rounds a band to the record's steps. Gain becomes a code of 0.1 dB from -15 dB, so 2.34 dB gives
// code lround(173.4) = 173, which is 2.3 dB. Q becomes thousandths clamped to its limits and goes
// through RecordQ.
FittedBand Quantize(const Params& p, const Problem& pr) {
  FittedBand b;
  b.type = p.type;
  const double f = std::exp2(p.logF);
  b.frequency = static_cast<int>(std::clamp(std::round(f), std::ceil(std::exp2(pr.logFLow) - 1e-9),
                                            std::floor(std::exp2(pr.logFHigh) + 1e-9)));
  // Highest gain code allowed: a gainHigh of 6 dB gives (6 + 15) times 10 = 210.
  const int maxCode = static_cast<int>(std::floor((pr.gainHigh + kMaxBandGain) * 10 + 1e-9));
  const int code =
      std::clamp(static_cast<int>(std::lround((p.gain + kMaxBandGain) * 10)), 0, maxCode);
  b.gain = static_cast<float>(code / 10.0 - kMaxBandGain);
  const int qHigh = p.type == kEqPeaking ? kMaxPeakingQ1000 : kMaxShelfQ1000;
  const int q1000 =
      std::clamp(static_cast<int>(std::lround(std::exp2(p.logQ) * 1000)), kMinQ1000, qHigh);
  b.q = RecordQ(q1000);
  return b;
}

// Code 0 is -15 dB and code 150 is 0 dB.
int GainCode(float gain) {
  return static_cast<int>(std::lround((gain + kMaxBandGain) * 10));
}
// Truncates toward zero instead of rounding.
int QCode(float q) {
  return static_cast<int>(std::trunc(q * 1000.0f));
}

double MaxOver(const std::vector<double>& total) {
  double worst = -1e9;
  for (const double v : total) worst = std::max(worst, v);
  return worst;
}

// Takes the band that adds most where the combined curve exceeds the maximum boost one gain
// step towards 0 dB (a cut shelf adds through its overshoot, which a smaller cut lessens) until
// the curve no longer exceeds it anywhere on the grid.
void KeepBelowMaxBoost(const Problem& pr, std::vector<FittedBand>& bands,
                       std::vector<std::vector<double>>& curves, std::vector<double>& total) {
  // Each pass finds the grid point where the total is highest. If that exceeds the maximum, it
  // takes the band adding the most dB there that is not already at 0 dB and moves it one code
  // toward 0, updating the total by difference. The guard bounds the loop.
  const int zero = GainCode(0);
  for (int guard = 0; guard < 100000; ++guard) {
    size_t worst = 0;
    for (size_t i = 1; i < total.size(); ++i)
      if (total[i] > total[worst]) worst = i;
    if (total[worst] <= pr.maxBoost + 1e-9) return;
    size_t band = 0;
    double most = 0;
    for (size_t j = 0; j < bands.size(); ++j)
      if (curves[j][worst] > most && GainCode(bands[j].gain) != zero) {
        most = curves[j][worst];
        band = j;
      }
    // No band adds positive dB at the worst point, so stepping gains cannot lower it.
    if (most <= 0) return;
    FittedBand& b = bands[band];
    const int code = GainCode(b.gain);
    // Code 180 (+3 dB) becomes 179 (+2.9 dB); a negative code moves up by one.
    b.gain = static_cast<float>((code + (code > zero ? -1 : 1)) / 10.0 - kMaxBandGain);
    std::vector<double> c;
    FittedCurve(b, pr, c);
    for (size_t i = 0; i < total.size(); ++i) total[i] += c[i] - curves[band][i];
    curves[band] = std::move(c);
  }
}

// Pattern search on the record's own steps: whole hertz, 0.1 dB gain codes, 0.001 Q codes.
// A move is taken only when it lowers the error and keeps the combined curve within the
// maximum boost on the whole grid.
void RefineOnSteps(const Problem& pr, std::vector<FittedBand>& bands) {
  std::vector<std::vector<double>> curves(bands.size());
  std::vector<double> total(pr.phi.size(), 0.0);
  for (size_t j = 0; j < bands.size(); ++j) {
    FittedCurve(bands[j], pr, curves[j]);
    for (size_t i = 0; i < total.size(); ++i) total[i] += curves[j][i];
  }
  // Bringing the quantized bands under the maximum first means every accepted move starts and ends
  // within it.
  if (pr.limits) KeepBelowMaxBoost(pr, bands, curves, total);
  const int fLow = static_cast<int>(std::ceil(std::exp2(pr.logFLow) - 1e-9));
  const int fHigh = static_cast<int>(std::floor(std::exp2(pr.logFHigh) + 1e-9));
  const int gainHighCode = static_cast<int>(std::floor((pr.gainHigh + kMaxBandGain) * 10 + 1e-9));
  double cost = Cost(pr, total);
  std::vector<double> c, trial(total.size());
  // Up to 40 sweeps. Frequency and Q try ratios of 1/6, 1/24 and 1/96 octave, then one unit; gain
  // tries 10, 3 and 1 codes (1, 0.3 and 0.1 dB). A direction repeats as long as it lowers the
  // cost.
  for (int sweep = 0; sweep < 40; ++sweep) {
    bool moved = false;
    for (size_t j = 0; j < bands.size(); ++j) {
      const int qHigh = bands[j].type == kEqPeaking ? kMaxPeakingQ1000 : kMaxShelfQ1000;
      for (int param = 0; param < 3; ++param) {
        static constexpr std::array<double, 4> kRatios = {1.0 / 6, 1.0 / 24, 1.0 / 96, 0};
        static constexpr std::array<int, 4> kGainSteps = {10, 3, 1, 0};
        for (int size = 0; size < 4; ++size) {
          for (const int dir : {1, -1}) {
            bool better = true;
            while (better) {
              better = false;
              FittedBand b = bands[j];
              if (param == 0) {
                // At 1000 Hz a 1/6-octave step up gives lround(1000 times 1.1225) = 1122.
                const int f = size < 3 ? static_cast<int>(std::lround(
                                             b.frequency * std::exp2(dir * kRatios[size])))
                                       : b.frequency + dir;
                // A step that rounds to no change, or leaves the range, ends that direction.
                if (f == b.frequency || f < fLow || f > fHigh) break;
                b.frequency = f;
              } else if (param == 1) {
                if (size == 3) break;
                const int code = GainCode(b.gain) + dir * kGainSteps[size];
                if (code < 0 || code > gainHighCode) break;
                b.gain = static_cast<float>(code / 10.0 - kMaxBandGain);
              } else {
                const int q = QCode(b.q);
                const int next =
                    size < 3 ? static_cast<int>(std::lround(q * std::exp2(dir * kRatios[size])))
                             : q + dir;
                if (next == q || next < kMinQ1000 || next > qHigh) break;
                b.q = RecordQ(next);
              }
              FittedCurve(b, pr, c);
              for (size_t i = 0; i < total.size(); ++i) trial[i] = total[i] + c[i] - curves[j][i];
              // A move that lifts the total above the maximum anywhere on the grid is refused.
              if (pr.limits && MaxOver(trial) > pr.maxBoost + 1e-9) break;
              const double next = Cost(pr, trial);
              // The 1e-12 margin stops moves that only trade rounding noise.
              if (next < cost - 1e-12) {
                cost = next;
                bands[j] = b;
                curves[j] = c;
                total = trial;
                better = moved = true;
              }
            }
          }
        }
      }
    }
    if (!moved) break;
  }
}

// Mean of the fine samples whose log2 frequency lies in [from, to]; prefix[i] holds the sum of the
// first i samples. NaN when the window holds no sample, and the caller then interpolates.
double SmoothedAt(const std::vector<double>& logF, const std::vector<double>& prefix, double from,
                  double to) {
  const auto a = std::lower_bound(logF.begin(), logF.end(), from) - logF.begin();
  const auto b = std::upper_bound(logF.begin(), logF.end(), to) - logF.begin();
  if (b <= a) return std::nan("");
  return (prefix[static_cast<size_t>(b)] - prefix[static_cast<size_t>(a)]) /
         static_cast<double>(b - a);
}

}  // namespace

// A bass shelf plus a tilt above 1 kHz: -1 dB per decade gives -1 dB at 10 kHz. Zero bass skips
// the shelf design.
double HouseCurveDb(const HouseCurve& h, double f) {
  double db = 0;
  if (h.bassDb != 0)
    db += MagnitudeTerms(DesignEqSection(kEqLowShelf, kHouseShelfFrequency, h.bassDb, kHouseShelfQ))
              .DbAt(f);
  if (f > kHouseTiltFrom) db += h.tiltDbPerDecade * std::log10(f / kHouseTiltFrom);
  return db;
}

// Linear in dB over log frequency, held constant beyond either end and 0 for no points. Between
// 100 Hz at 0 dB and 200 Hz at 6 dB, 141.4 Hz gives t = 0.5 and 3 dB. Frequencies must increase.
double InterpolateResponse(const std::vector<ResponsePoint>& points, double f) {
  if (points.empty()) return 0;
  if (f <= points.front().frequency) return points.front().db;
  if (f >= points.back().frequency) return points.back().db;
  const auto it =
      std::lower_bound(points.begin(), points.end(), f,
                       [](const ResponsePoint& p, double x) { return p.frequency < x; });
  // f lies strictly inside the points here, so lower_bound finds a point above the first and it -
  // 1 is valid.
  const ResponsePoint& b = *it;
  const ResponsePoint& a = *(it - 1);
  const double t = std::log(f / a.frequency) / std::log(b.frequency / a.frequency);
  return a.db + t * (b.db - a.db);
}

double BandsDb(const std::vector<FittedBand>& bands, double f) {
  double db = 0;
  for (const FittedBand& b : bands)
    db += MagnitudeTerms(DesignEqSection(b.type, b.frequency, b.gain, b.q)).DbAt(f);
  return db;
}

ResponseFitResult FitResponse(const std::vector<ResponsePoint>& measurement,
                              const FitTarget& target, const ResponseFitSettings& s) {
  ResponseFitResult r;
  r.bank = s.bank;
  // A capacity of 0 means the bank does not exist.
  const int capacity = ImportableBandCount(s.bank);
  if (capacity == 0) {
    r.error = "no such bank: " + std::to_string(s.bank);
    return r;
  }
  // bands 0 asks for every importable band of the bank.
  const int count = s.bands == 0 ? capacity : s.bands;
  if (count < 1 || count > capacity) {
    r.error = "bank " + std::to_string(s.bank) + " has " + std::to_string(capacity) +
              " bands to fit, not " + std::to_string(s.bands);
    return r;
  }
  if (measurement.size() < static_cast<size_t>(kMinMeasurementPoints)) {
    r.error = "too few measurement points";
    return r;
  }
  // Written as a negated test so that NaN is refused too.
  if (!(s.maxBoost >= 0)) {
    r.error = "the maximum boost must not be negative";
    return r;
  }

  Problem pr;
  pr.limits = s.processorLimits;
  pr.maxBoost = s.processorLimits ? s.maxBoost : 1e9;
  pr.gainHigh = std::min(kMaxBandGain, s.maxBoost);
  // The grid: kFitPointsPerOctave from 20 Hz, the last point at 20 kHz.
  const int steps =
      static_cast<int>(std::ceil(kFitPointsPerOctave * std::log2(kGridHigh / kGridLow)));
  for (int i = 0; i <= steps; ++i) {
    const double f =
        std::min(kGridLow * std::exp2(static_cast<double>(i) / kFitPointsPerOctave), kGridHigh);
    pr.frequency.push_back(f);
    pr.phi.push_back(Phi(f));
  }
  // The fit range is where the requested range, the grid and the measurement overlap.
  r.low = std::max({s.low, kGridLow, measurement.front().frequency});
  r.high = std::min({s.high, kGridHigh, measurement.back().frequency});
  // Smoothing over a fine log resampling of the measurement, so dense linear exports and
  // sparse ones are averaged alike.
  std::vector<double> fineLog, prefix{0};
  const double mLow = std::log2(measurement.front().frequency);
  const double mHigh = std::log2(measurement.back().frequency);
  // 192 samples per octave, so dense linear and sparse measurements are smoothed alike.
  constexpr int kFine = 192;
  for (double lf = mLow; lf <= mHigh + 1e-12; lf += 1.0 / kFine) {
    fineLog.push_back(lf);
    prefix.push_back(prefix.back() + InterpolateResponse(measurement, std::exp2(lf)));
  }
  // smoothing is read as a fraction of an octave: 3 gives a half width of 1/6 and a 1/3-octave
  // window. 0 turns smoothing off.
  const double halfWidth = s.smoothing > 0 ? 0.5 / s.smoothing : 0;
  std::vector<double> targetDb;
  for (size_t i = 0; i < pr.frequency.size(); ++i) {
    const double f = pr.frequency[i];
    // Only grid points in the fit range become eval points, in increasing order, and r.frequency,
    // r.measured and targetDb follow the same order.
    if (f < r.low - 1e-9 || f > r.high + 1e-9) continue;
    const double lf = std::log2(f);
    double m =
        halfWidth > 0 ? SmoothedAt(fineLog, prefix, lf - halfWidth, lf + halfWidth) : std::nan("");
    if (!std::isfinite(m)) m = InterpolateResponse(measurement, f);
    pr.eval.push_back(i);
    r.frequency.push_back(f);
    r.measured.push_back(m);
    targetDb.push_back(target.points.empty() ? HouseCurveDb(target.house, f)
                                             : InterpolateResponse(target.points, f));
  }
  if (pr.eval.size() < static_cast<size_t>(kMinFitPoints)) {
    r.error = "the measurement covers too little of the range";
    return r;
  }
  pr.logFLow = std::log2(std::max(kGridLow, std::ceil(r.low)));
  pr.logFHigh = std::log2(std::min(kGridHigh, std::floor(r.high)));
  // The target moves to the measurement's mean level, so the bands correct shape and not loudness:
  // a measurement averaging 75 dB against a 0 dB target gives an offset of 75.
  double offset = 0;
  for (size_t k = 0; k < pr.eval.size(); ++k) offset += r.measured[k] - targetDb[k];
  offset /= static_cast<double>(pr.eval.size());
  r.levelOffset = offset;
  double sum = 0;
  for (size_t k = 0; k < pr.eval.size(); ++k) {
    r.target.push_back(targetDb[k] + offset);
    const double e = r.measured[k] - r.target[k];
    pr.error.push_back(e);
    sum += e * e;
    if (std::fabs(e) > r.maxBefore)
      r.maxBefore = std::fabs(e), r.maxBeforeFrequency = r.frequency[k];
  }
  r.rmsBefore = std::sqrt(sum / static_cast<double>(pr.eval.size()));

  std::vector<Params> bands;
  // Greedy build: place one band, refine all bands for 20 iterations, repeat until count bands
  // exist.
  for (int n = 0; n < count; ++n) {
    bands.push_back(PlaceBand(pr, bands));
    std::vector<size_t> all(bands.size());
    for (size_t j = 0; j < all.size(); ++j) all[j] = j;
    Refine(pr, bands, all, 20);
  }
  std::vector<size_t> all(bands.size());
  for (size_t j = 0; j < all.size(); ++j) all[j] = j;
  double cost = Refine(pr, bands, all, 200);
  Replace(pr, bands, cost);
  {
    const std::vector<double> total = Total(pr, bands);
    double e2 = 0;
    for (size_t k = 0; k < pr.eval.size(); ++k) {
      const double e = pr.error[k] + total[pr.eval[k]];
      e2 += e * e;
    }
    r.rmsUnquantized = std::sqrt(e2 / static_cast<double>(pr.eval.size()));
  }

  std::vector<FittedBand> fitted;
  for (const Params& p : bands) fitted.push_back(Quantize(p, pr));
  // Without limits the bands stay as Quantize rounded them, and rmsAfter then reports the
  // unquantized error.
  if (s.processorLimits) RefineOnSteps(pr, fitted);
  // Lowest frequency first, as a person reads a band list.
  std::stable_sort(fitted.begin(), fitted.end(), [](const FittedBand& a, const FittedBand& b) {
    return a.frequency < b.frequency;
  });
  r.fitted = count;
  r.bands = fitted;
  const EqBankInfo& info = BankInfo(s.bank);
  // Bank bands beyond count are filled with 0 dB peaking bands at the bank's default frequencies
  // with Q 1.41, and the totals below include them.
  for (int n = count; n < capacity; ++n)
    r.bands.push_back({kEqPeaking, info.defaultFrequencies[static_cast<size_t>(n)], 0.0f, 1.41f});

  std::vector<double> total(pr.phi.size(), 0.0), c;
  for (const FittedBand& b : r.bands) {
    FittedCurve(b, pr, c);
    for (size_t i = 0; i < total.size(); ++i) total[i] += c[i];
  }
  sum = 0;
  for (size_t k = 0; k < pr.eval.size(); ++k) {
    const double e = pr.error[k] + total[pr.eval[k]];
    // predicted is the measurement with every band of the bank applied.
    r.predicted.push_back(r.measured[k] + total[pr.eval[k]]);
    sum += e * e;
    if (std::fabs(e) > r.maxAfter) r.maxAfter = std::fabs(e), r.maxAfterFrequency = r.frequency[k];
  }
  r.rmsAfter =
      s.processorLimits ? std::sqrt(sum / static_cast<double>(pr.eval.size())) : r.rmsUnquantized;
  return r;
}

}  // namespace dsp
