// How long a value takes from the write call to the wire, over the real network link to a
// processor stand-in on loopback that acknowledges every frame at once. The loopback round trip
// of one small frame, measured in the same run, is the reference. Also: how often the link's
// threads wake up while connected and idle.
//
//   build/bin/wire_latency_bench [--quick]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "link/frame_assembler.h"
#include "link/net_transport.h"
#include "protocol/write_path.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Figures {
  double p50 = 0, p99 = 0;
  size_t samples = 0;
};

Figures Percentiles(std::vector<double> v) {
  Figures f;
  f.samples = v.size();
  if (v.empty()) return f;
  std::sort(v.begin(), v.end());
  const auto at = [&](double q) { return v[std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())))]; };
  f.p50 = at(0.50);
  f.p99 = at(0.99);
  return f;
}

int Listen(uint16_t& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0 || ::listen(fd, 1) < 0) {
    std::perror("listen");
    std::exit(1);
  }
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  port = ntohs(addr.sin_port);
  return fd;
}

void NoDelay(int fd) {
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// The reference: one 7-byte frame there and back over loopback TCP.
Figures LoopbackRoundTrip(int rounds) {
  uint16_t port = 0;
  const int listener = Listen(port);
  std::thread echo([&] {
    const int fd = ::accept(listener, nullptr, nullptr);
    NoDelay(fd);
    std::array<uint8_t, 64> buf{};
    ssize_t n;
    while ((n = ::recv(fd, buf.data(), buf.size(), 0)) > 0) ::send(fd, buf.data(), static_cast<size_t>(n), MSG_NOSIGNAL);
    ::close(fd);
  });
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  NoDelay(fd);
  const std::vector<uint8_t> frame = dsp::FramePacket(std::vector<uint8_t>{0x81, 0x07, 0x00, 0x00});
  std::vector<double> times;
  std::array<uint8_t, 64> buf{};
  for (int i = 0; i < rounds; ++i) {
    const auto t0 = Clock::now();
    ::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL);
    size_t got = 0;
    while (got < frame.size()) {
      const ssize_t n = ::recv(fd, buf.data(), buf.size(), 0);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    times.push_back(Ms(Clock::now() - t0));
  }
  ::close(fd);
  echo.join();
  ::close(listener);
  return Percentiles(times);
}

// A processor stand-in: notes when each value arrives and acknowledges every frame at once.
class Processor final : public dsp::FrameSink {
 public:
  explicit Processor(size_t capacity) : arrived_(capacity) {
    listener_ = Listen(port_);
    thread_ = std::thread([this] { Serve(); });
  }
  ~Processor() {
    if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
  }
  uint16_t Port() const { return port_; }
  // Arrival time of value seq, or none.
  std::optional<Clock::time_point> Arrived(uint32_t seq) {
    std::lock_guard lock(mutex_);
    return seq < arrived_.size() ? arrived_[seq] : std::nullopt;
  }

 private:
  void Serve() {
    fd_ = ::accept(listener_, nullptr, nullptr);
    NoDelay(fd_);
    dsp::FrameAssembler assembler;
    std::array<uint8_t, dsp::kReceiveChunk> chunk{};
    ssize_t n;
    while ((n = ::recv(fd_, chunk.data(), chunk.size(), 0)) > 0)
      assembler.Feed(std::span(chunk.data(), static_cast<size_t>(n)), *this);
    ::close(fd_);
  }
  void Frame(std::span<const uint8_t> packet) override {
    const auto now = Clock::now();
    // 81 09 00 g i 01 v v v v: the value is our sequence number.
    if (packet.size() == 10 && packet[1] == dsp::cmd::kParamWrite) {
      const uint32_t seq = (uint32_t{packet[6]} << 24) | (uint32_t{packet[7]} << 16) |
                           (uint32_t{packet[8]} << 8) | packet[9];
      std::lock_guard lock(mutex_);
      if (seq < arrived_.size()) arrived_[seq] = now;
    }
    const std::vector<uint8_t> ack = dsp::FramePacket(std::vector<uint8_t>{0x01, packet.size() > 1 ? packet[1] : uint8_t{0}});
    ::send(fd_, ack.data(), ack.size(), MSG_NOSIGNAL);
  }
  void Heartbeat() override {}
  void HostBusy() override {}
  void BadCheck() override {}
  void SeveralFrames() override {}

  uint16_t port_ = 0;
  int listener_ = -1;
  std::atomic<int> fd_{-1};
  std::thread thread_;
  std::mutex mutex_;  // guards arrived_
  std::vector<std::optional<Clock::time_point>> arrived_;
};

class Bench {
 public:
  Bench() : processor_(kValues) {
    if (dsp::NetConnect(ctx_, {"127.0.0.1", processor_.Port()}) != 1) {
      std::fprintf(stderr, "cannot connect\n");
      std::exit(1);
    }
  }
  ~Bench() { dsp::NetDisconnect(ctx_, false); }

  // Writes the next value of one key; returns its sequence number.
  uint32_t Write() {
    const uint32_t seq = next_++;
    const uint8_t value[4] = {static_cast<uint8_t>(seq >> 24), static_cast<uint8_t>(seq >> 16),
                              static_cast<uint8_t>(seq >> 8), static_cast<uint8_t>(seq)};
    written_[seq] = Clock::now();
    dsp::WriteRawParameter(ctx_, 1, 14, value, 1);
    return seq;
  }
  // Waits until value seq is on the wire (or a second has passed).
  bool WaitArrived(uint32_t seq) {
    const auto end = Clock::now() + 1s;
    while (Clock::now() < end) {
      if (processor_.Arrived(seq)) return true;
      std::this_thread::sleep_for(50us);
    }
    return false;
  }
  std::optional<double> Latency(uint32_t seq) {
    const auto arrived = processor_.Arrived(seq);
    if (!arrived) return std::nullopt;
    return Ms(*arrived - written_[seq]);
  }
  dsp::DspContext& Context() { return ctx_; }

  static constexpr size_t kValues = 1 << 16;

 private:
  Processor processor_;
  dsp::DspContext ctx_;
  std::vector<Clock::time_point> written_ = std::vector<Clock::time_point>(kValues);
  uint32_t next_ = 0;
};

void Report(const char* name, const Figures& f, const char* extra = "") {
  std::printf("%-34s p50 %8.3f ms   p99 %8.3f ms   (%zu samples)%s\n", name, f.p50, f.p99, f.samples, extra);
}

// Wake-ups of every thread of this process so far: its voluntary context switches.
long WakeUps() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_nvcsw;
}

}  // namespace

int main(int argc, char** argv) {
  const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
  const int scale = quick ? 1 : 4;

  const Figures reference = LoopbackRoundTrip(2000 * scale);
  Report("loopback round trip (reference)", reference);

  Bench bench;
  // Let the link settle into its idle state before the first single change.
  std::this_thread::sleep_for(100ms);

  std::vector<double> single;
  for (int i = 0; i < 50 * scale; ++i) {
    const uint32_t seq = bench.Write();
    bench.WaitArrived(seq);
    if (auto l = bench.Latency(seq)) single.push_back(*l);
    std::this_thread::sleep_for(30ms);
  }
  const Figures singleF = Percentiles(single);
  Report("single change, 30 ms apart", singleF);

  std::vector<double> afterIdle;
  for (int i = 0; i < (quick ? 2 : 4); ++i) {
    std::this_thread::sleep_for(2500ms);  // longer than the writer's busy polling
    const uint32_t seq = bench.Write();
    bench.WaitArrived(seq);
    if (auto l = bench.Latency(seq)) afterIdle.push_back(*l);
  }
  Report("single change after 2.5 s idle", Percentiles(afterIdle));

  std::vector<double> burst;
  for (int i = 0; i < 50 * scale; ++i) {
    uint32_t last = 0;
    for (int v = 0; v < 50; ++v) last = bench.Write();
    bench.WaitArrived(last);
    if (auto l = bench.Latency(last)) burst.push_back(*l);
    std::this_thread::sleep_for(20ms);
  }
  Report("burst of 50, last value", Percentiles(burst));

  for (int hz : {60, 125}) {
    const auto period = std::chrono::microseconds(1000000 / hz);
    std::vector<uint32_t> seqs;
    auto next = Clock::now();
    for (int i = 0; i < hz * 3 * scale; ++i) {
      next += period;
      seqs.push_back(bench.Write());
      std::this_thread::sleep_until(next);
    }
    bench.WaitArrived(seqs.back());
    std::vector<double> drag;
    for (uint32_t s : seqs)
      if (auto l = bench.Latency(s)) drag.push_back(*l);
    char extra[64];
    std::snprintf(extra, sizeof extra, "   %.0f %% of values on the wire",
                  100.0 * static_cast<double>(drag.size()) / static_cast<double>(seqs.size()));
    char name[48];
    std::snprintf(name, sizeof name, "drag at %d Hz", hz);
    Report(name, Percentiles(drag), extra);
  }

  const Figures last = Percentiles(single);
  std::printf("single change / round trip: %.1fx (p50)\n", reference.p50 > 0 ? last.p50 / reference.p50 : 0.0);

  // Connected and idle: how often does the process wake up? (The link's watchdog ticks every
  // 100 ms by design; the writer should add nothing.)
  std::this_thread::sleep_for(2500ms);
  const long before = WakeUps();
  const auto t0 = Clock::now();
  std::this_thread::sleep_for(2s);
  const long after = WakeUps();
  std::printf("idle wake-ups: %.1f per second (all threads, watchdog included)\n",
              static_cast<double>(after - before - 1) / std::chrono::duration<double>(Clock::now() - t0).count());
  return 0;
}
