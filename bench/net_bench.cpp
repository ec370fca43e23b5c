// The network link on loopback against the in-process simulator (no reply latency).
#include <benchmark/benchmark.h>

#include <thread>

#include "link/net_transport.h"
#include "protocol/write_path.h"
#include "sim/net_server.h"
#include "sim/processor.h"

namespace {

struct Bench {
  Bench() : server(sim) {
    server.Start();
    dsp::NetConnect(ctx, {"127.0.0.1", server.Port()});
  }
  ~Bench() {
    dsp::NetDisconnect(ctx, false);
    ctx.SetTransport(nullptr);
    server.Stop();
  }
  dspsim::SimProcessor sim;
  dspsim::SimNetServer server;
  dsp::DspContext ctx;
};

// One parameter write and its acknowledgement, each write leaving as soon as the previous reply
// arrived (the sequences' direct path).
void BM_SetRoundTripDirect(benchmark::State& state) {
  Bench b;
  b.ctx.queueMode = false;
  int v = 0;
  for (auto _ : state) {
    dsp::SetParameter(b.ctx, 1, 14, v++ % 100);
    b.ctx.replyEvent.WaitFor(b.ctx.timing.replyWait);
    b.ctx.replyEvent.Set();
  }
  state.counters["round_trips/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SetRoundTripDirect)->UseRealTime()->MinTime(1.0);

// The same through the send queue and its writer thread, as the pages write.
void BM_SetRoundTripQueued(benchmark::State& state) {
  Bench b;
  int v = 0;
  for (auto _ : state) {
    const uint64_t before = b.sim.CountOf(0x09);
    dsp::SetParameter(b.ctx, 1, 14, v++ % 100);
    while (b.sim.CountOf(0x09) == before || b.ctx.awaitingReply) std::this_thread::yield();
  }
  state.counters["round_trips/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SetRoundTripQueued)->UseRealTime()->MinTime(1.0);

// A slider dragged through 1000 positions of one key: time until the last value is in the
// simulator's image.
void BM_SliderBurst1000(benchmark::State& state) {
  Bench b;
  int round = 0;
  for (auto _ : state) {
    const int last = 1000 + (round++ % 2);
    for (int v = 0; v < 1000; ++v) dsp::SetParameter(b.ctx, 1, 14, v == 999 ? last : v % 100);
    const uint32_t want = dsp::EncodeHundredths(last);
    while (b.sim.WireWord({1, 14}) != want) std::this_thread::yield();
  }
}
BENCHMARK(BM_SliderBurst1000)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
