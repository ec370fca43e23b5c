// Cost of redrawing an equalizer while a handle is dragged: one band's curve, a crossover band
// (the band and its three sections), and the sum of a 15-band bank. The budget is 20 us per band
// so every mouse move can recompute and repaint.
#include <benchmark/benchmark.h>

#include "eq/eq_bank_model.h"

namespace {

constexpr double kPlotWidth = 900;

void BM_ComputeBandCurve(benchmark::State& state) {
  dsp::EqBankModel m;
  m.SetPlotWidth(kPlotWidth);
  m.SetupBank(0);
  m.SetBandGain(7, 6);
  float f = 500;
  for (auto _ : state) {
    m.MutableBand(7).frequency = f;
    f = f > 5000 ? 500 : f * 1.01f;
    m.ComputeBandCurve(7);
    benchmark::DoNotOptimize(m.Band(7).curve.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ComputeBandCurve);

void BM_ComputeCrossoverBandCurve(benchmark::State& state) {
  dsp::EqBankModel m;
  m.SetPlotWidth(kPlotWidth);
  m.SetupBank(7);
  m.ApplyCrossoverSlope(9, 3);  // four active sections
  float f = 60;
  for (auto _ : state) {
    m.MutableBand(9).frequency = f;
    f = f > 300 ? 60 : f * 1.01f;
    m.ComputeBandCurve(9);
    benchmark::DoNotOptimize(m.Band(12).curve.data());
  }
  state.SetItemsProcessed(state.iterations() * 4);  // bands computed
}
BENCHMARK(BM_ComputeCrossoverBandCurve);

void BM_SumBankCurve15(benchmark::State& state) {
  dsp::EqBankModel m;
  m.SetPlotWidth(kPlotWidth);
  m.SetupBank(0);
  for (int b = 0; b < 15; ++b) m.SetBandGain(b, static_cast<float>(b % 5) - 2);
  for (auto _ : state) {
    dsp::EqCurve sum = m.SumBankCurve();
    benchmark::DoNotOptimize(sum.data());
  }
  state.SetItemsProcessed(state.iterations() * 15);
}
BENCHMARK(BM_SumBankCurve15);

// A whole redraw of a 15-band bank from scratch: every curve, then the sum.
void BM_RecomputeAndSumBank15(benchmark::State& state) {
  dsp::EqBankModel m;
  m.SetPlotWidth(kPlotWidth);
  m.SetupBank(0);
  for (auto _ : state) {
    m.ComputeAllCurves();
    dsp::EqCurve sum = m.SumBankCurve();
    benchmark::DoNotOptimize(sum.data());
  }
  state.SetItemsProcessed(state.iterations() * 15);
}
BENCHMARK(BM_RecomputeAndSumBank15);

}  // namespace

BENCHMARK_MAIN();
