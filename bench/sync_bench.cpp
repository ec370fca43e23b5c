// Full read and full write against the simulator, with the processor answering at once and
// after 2 ms. The floor is what the protocol itself costs: one round trip per command (each
// waits for the previous reply) plus the sequences' fixed pauses. "over_floor_ms" is what the
// console adds on top of it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "../tests/sim_link.h"
#include "link/net_transport.h"
#include "protocol/sync.h"
#include "sim/net_server.h"

namespace {

using Clock = std::chrono::steady_clock;

// In process (the replies reach the dispatcher on a thread of their own) or over TCP on the
// loopback interface through the real network link.
void RunSequences(benchmark::State& state, dsp::SyncKind kind, bool tcp) {
  const auto latency = std::chrono::milliseconds(state.range(0));
  dsp::DspContext ctx;
  dspsim::SimFaults faults;
  faults.latency = latency;
  dspsim::SimProcessor sim({}, faults);
  std::unique_ptr<dspsim::SimNetServer> server;
  if (tcp) {
    server = std::make_unique<dspsim::SimNetServer>(sim);
    if (server->Start() != 0 || dsp::NetConnect(ctx, {"127.0.0.1", server->Port()}) != 1) {
      state.SkipWithError("no loopback connection");
      return;
    }
  } else {
    ctx.SetTransport(std::make_shared<dsp::test::SimLink>(ctx, sim));
  }
  dsp::SyncRunner sync(ctx);

  // Every command of a sequence is a round trip; the read also waits for its last reply.
  const int roundTrips = kind == dsp::SyncKind::FullRead ? dsp::kFullReadCommands
                                                         : dsp::kFullWriteCommands;
  const auto fixed = ctx.timing.sleep100 + ctx.timing.sleep50;
  const double floorMs =
      static_cast<double>(roundTrips * latency.count()) + static_cast<double>(fixed.count());

  uint64_t ended = 0;
  double totalMs = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    if (kind == dsp::SyncKind::FullRead) sync.StartFullRead();
    else sync.StartFullWrite();
    if (!sync.WaitCompleted(++ended, std::chrono::seconds(60))) {
      state.SkipWithError("sequence did not end");
      break;
    }
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    state.SetIterationTime(ms / 1000.0);
    totalMs += ms;
  }
  const double meanMs = totalMs / static_cast<double>(state.iterations());
  state.counters["round_trips"] = roundTrips;
  state.counters["floor_ms"] = floorMs;
  state.counters["over_floor_ms"] = meanMs - floorMs;
  sync.Shutdown();
  if (tcp) dsp::NetDisconnect(ctx, false);
  ctx.SetTransport(nullptr);
  if (server) server->Stop();
}

void BM_FullRead(benchmark::State& state) { RunSequences(state, dsp::SyncKind::FullRead, false); }
void BM_FullWrite(benchmark::State& state) { RunSequences(state, dsp::SyncKind::FullWrite, false); }
void BM_FullReadTcp(benchmark::State& state) { RunSequences(state, dsp::SyncKind::FullRead, true); }
void BM_FullWriteTcp(benchmark::State& state) { RunSequences(state, dsp::SyncKind::FullWrite, true); }

#define SYNC_BENCH(fn) \
  BENCHMARK(fn)->Arg(0)->Arg(2)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond)
SYNC_BENCH(BM_FullRead);
SYNC_BENCH(BM_FullWrite);
SYNC_BENCH(BM_FullReadTcp);
SYNC_BENCH(BM_FullWriteTcp);

}  // namespace

BENCHMARK_MAIN();
