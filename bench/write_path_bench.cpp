// Cost of a parameter write on the network path, and what a slider storm leaves in the queue.
#include <benchmark/benchmark.h>

#include <memory>

#include "protocol/write_path.h"

namespace {

class OpenNetwork final : public dsp::LinkTransport {
 public:
  dsp::LinkKind Kind() const override { return dsp::LinkKind::Network; }
  bool IsOpen() const override { return true; }
  int WritePacket(std::span<const uint8_t>) override { return 0; }
};

void Connect(dsp::DspContext& ctx) {
  ctx.linkKind = dsp::LinkKind::Network;
  ctx.SetTransport(std::make_shared<OpenNetwork>());
}

void BM_SetParameterIntoQueue(benchmark::State& state) {
  dsp::DspContext ctx;
  Connect(ctx);
  int v = 0;
  for (auto _ : state) {
    dsp::SetParameter(ctx, 1, 14, v++ & 127);
    if (ctx.sendQueue.Size() > 32) ctx.sendQueue.Clear();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SetParameterIntoQueue);

// 10 000 writes spread over 20 keys while the processor has not answered: the queue must hold
// exactly one entry per key.
void BM_WriteStorm20Keys(benchmark::State& state) {
  constexpr int kWrites = 10000;
  const int keys[20][2] = {{1, 4},  {1, 5},  {1, 6},  {1, 7},  {1, 13}, {1, 14}, {1, 16},
                           {2, 9},  {2, 12}, {2, 13}, {2, 28}, {3, 8},  {3, 24}, {4, 12},
                           {4, 24}, {5, 20}, {5, 21}, {5, 22}, {5, 23}, {5, 26}};
  size_t peak = 0;
  for (auto _ : state) {
    state.PauseTiming();
    dsp::DspContext ctx;
    Connect(ctx);
    ctx.sendQueue.ResetPeak();
    state.ResumeTiming();
    for (int n = 0; n < kWrites; ++n) dsp::SetParameter(ctx, keys[n % 20][0], keys[n % 20][1], n % 100);
    peak = ctx.sendQueue.PeakSize();
    if (peak != 20) state.SkipWithError("peak queue length differs from the number of keys");
  }
  state.counters["ns_per_write"] = benchmark::Counter(
      static_cast<double>(kWrites) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["peak_queue"] = static_cast<double>(peak);
}
BENCHMARK(BM_WriteStorm20Keys)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
