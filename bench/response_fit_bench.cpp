// Fitting a bank to a measured response: the time of a 10-band fit on a 1/48-octave
// measurement, and the error the fit leaves on synthetic responses (room modes and dips, a
// speaker, a headphone-like curve) for 5, 10 and 15 bands, beside the optimum the same
// optimiser reaches without the processor's limits and steps (counters rmsBefore, rmsAfter,
// rmsOptimum, maxAfter in dB, over 20 Hz..10 kHz, 1/12-octave smoothing, +6 dB maximum boost).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "eq/eq_banks.h"
#include "eq/response_fit.h"

namespace {

using dsp::FittedBand;

double Pass(bool high, double f, double corner) {
  return dsp::MagnitudeTerms(dsp::DesignEqSection(high ? dsp::kEqHighPass : dsp::kEqLowPass,
                                                  corner, 0, 0.707))
      .DbAt(f);
}

double Bands(const std::vector<FittedBand>& b, double f) {
  return dsp::BandsDb(b, f);
}

// Level in dB at f of each synthetic response; a small fixed ripple stands for measurement
// noise.
double Response(int kind, double f) {
  const double ripple = 0.4 * std::sin(std::log2(f) * 37.0) + 0.25 * std::sin(std::log2(f) * 91.0);
  switch (kind) {
    case 0:  // a room: modes, a deep dip, a falling top
      return 80 + ripple +
             Bands({{1, 42, 10, 8}, {1, 68, 7, 6}, {1, 110, -9, 5}, {1, 180, 5, 4},
                    {1, 300, -4, 2}, {1, 650, 2.5, 3}, {5, 5000, -3, 0.6}},
                   f);
    case 1:  // a speaker: roll-off, baffle step, crossover dip, tweeter peak
      return 85 + ripple + Pass(true, f, 55) + Pass(true, f, 40) +
             Bands({{4, 500, -3, 0.6}, {1, 2500, -4, 2}, {1, 12000, 3, 3}, {1, 1200, 1.5, 4}}, f) -
             0.8 * std::log2(f / 1000);
    default:  // headphone-like: bass shelf, ear gain, treble peaks and dips
      return 95 + ripple +
             Bands({{4, 90, 5, 0.7}, {1, 3000, 8, 1}, {1, 6000, 6, 4}, {1, 9000, -5, 5},
                    {1, 1500, -2, 2}},
                   f) +
             Pass(false, f, 13000);
  }
}

std::vector<dsp::ResponsePoint> Measurement(int kind, int perOctave) {
  std::vector<dsp::ResponsePoint> m;
  for (double lf = std::log2(10.0); lf <= std::log2(24000.0); lf += 1.0 / perOctave)
    m.push_back({std::exp2(lf), Response(kind, std::exp2(lf))});
  return m;
}

void BM_Fit10BandsOn48thOctave(benchmark::State& state) {
  const auto m = Measurement(0, 48);
  dsp::ResponseFitSettings s;
  s.bank = dsp::kMusicBank;
  for (auto _ : state) {
    const dsp::ResponseFitResult r = dsp::FitResponse(m, {}, s);
    benchmark::DoNotOptimize(r.rmsAfter);
  }
}
BENCHMARK(BM_Fit10BandsOn48thOctave)->Unit(benchmark::kMillisecond);

void BM_FitQuality(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  const auto m = Measurement(kind, 48);
  dsp::ResponseFitSettings s;
  s.bank = dsp::kMicBankA;
  s.bands = static_cast<int>(state.range(1));
  s.high = 10000;
  dsp::ResponseFitResult r, optimum;
  for (auto _ : state) {
    s.processorLimits = true;
    r = dsp::FitResponse(m, {}, s);
    s.processorLimits = false;
    optimum = dsp::FitResponse(m, {}, s);
  }
  state.counters["rmsBefore"] = r.rmsBefore;
  state.counters["rmsAfter"] = r.rmsAfter;
  state.counters["rmsOptimum"] = optimum.rmsAfter;
  state.counters["maxAfter"] = r.maxAfter;
  state.SetLabel(kind == 0 ? "room" : kind == 1 ? "speaker" : "headphone");
}
BENCHMARK(BM_FitQuality)
    ->ArgsProduct({{0, 1, 2}, {5, 10, 15}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
