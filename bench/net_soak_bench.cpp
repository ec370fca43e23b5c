// Soak: the simulator and the network link left running with heartbeats and status polls, as a
// console left open for an hour. Not part of ./test. Run it as
//   DSP_SOAK_SECONDS=3600 build/bin/net_soak_bench
// (default 10 s). It reports the resident memory at the start and the end and the heartbeats
// and polls exchanged; the memory must not grow with the running time.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "link/net_transport.h"
#include "protocol/write_path.h"
#include "sim/net_server.h"
#include "sim/processor.h"

namespace {

double ResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6));
  return 0;
}

void BM_Soak(benchmark::State& state) {
  const char* env = std::getenv("DSP_SOAK_SECONDS");
  const int seconds = env ? std::atoi(env) : 10;
  for (auto _ : state) {
    dspsim::SimProcessor sim;
    dspsim::SimNetServer server(sim);
    server.Start();
    dsp::DspContext ctx;
    dsp::NetConnect(ctx, {"127.0.0.1", server.Port()});
    const double startKiB = ResidentKiB();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end && ctx.LinkOpen()) {
      dsp::SendCommand(ctx, {dsp::cmd::kAskStatus});  // the console's 500 ms status poll
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    state.counters["link_open"] = ctx.LinkOpen() ? 1 : 0;
    state.counters["heartbeats"] = static_cast<double>(server.HeartbeatsSent());
    state.counters["echoes"] = static_cast<double>(server.EchoesReceived());
    state.counters["polls"] = static_cast<double>(sim.CountOf(dsp::cmd::kAskStatus));
    state.counters["rss_start_KiB"] = startKiB;
    state.counters["rss_end_KiB"] = ResidentKiB();
    dsp::NetDisconnect(ctx, true);
    ctx.SetTransport(nullptr);
    server.Stop();
  }
}
BENCHMARK(BM_Soak)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
