/*
 * Serves the simulated processor to one TCP client at a time. An accept thread waits on the
 * listening socket and an eventfd, hands each accepted socket to a serving thread, and turns away
 * any second console with the busy notice. The serving thread feeds received bytes through a frame
 * assembler into a Session, which routes packets to the processor and sends its replies back; it
 * also sends heartbeats and drops a client whose echo is overdue. Every write to the client goes
 * through sendMutex_ and SendLocked, so a failed send from any thread shuts the socket and ends
 * the session.
 */
#include "sim/net_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <thread>

#include "protocol/write_path.h"
#include "util/thread_name.h"

namespace dspsim {
namespace {

using Clock = std::chrono::steady_clock;

std::span<const uint8_t> AsBytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// Loops because send may take only part of the span; EINTR retries, while zero or an error returns
// false with errno kept for the caller. MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE.
bool SendAllOn(int fd, std::span<const uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes = bytes.subspan(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

// What one client's byte stream means to the processor.
class SimNetServer::Session final : public dsp::FrameSink {
 public:
  explicit Session(SimNetServer& server) : server_(server) {}
  // Any heartbeat frame from the client counts as the echo and clears the pending deadline, so
  // Serve watches for no timeout until the next heartbeat goes out.
  void Heartbeat() override {
    ++server_.echoes_;
    echoPendingSince.reset();
  }
  void HostBusy() override {}
  void BadCheck() override {}
  void SeveralFrames() override {}
  // The first byte picks the route: the Z-Wave prefix goes to the processor with no reply,
  // anything else is a command whose code and arguments follow that byte.
  void Frame(std::span<const uint8_t> packet) override {
    if (packet.empty()) return;
    if (packet[0] == dsp::kNetZWavePrefix) {
      server_.processor_.HandleZWave(packet.subspan(1));
      return;
    }
    for (const Packet& reply : server_.processor_.HandleCommand(packet.subspan(1)))
      server_.SendPacket(reply);
    if (server_.processor_.ShouldClose()) closeNow = true;
  }

  // Set when a heartbeat goes out with none outstanding; Serve measures the echo timeout from it.
  std::optional<Clock::time_point> echoPendingSince;
  bool closeNow = false;

 private:
  SimNetServer& server_;
};

SimNetServer::SimNetServer(SimProcessor& processor, NetServerOptions options)
    : processor_(processor), options_(std::move(options)) {}

SimNetServer::~SimNetServer() {
  Stop();
}

int SimNetServer::Start() {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(options_.port);
  // A bind address that is not dotted IPv4 fails with EINVAL before any socket is made.
  if (inet_pton(AF_INET, options_.bindAddress.c_str(), &addr.sin_addr) != 1) return EINVAL;
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return errno;
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) < 0 ||
      ::listen(fd, 4) < 0) {
    const int err = errno;
    ::close(fd);
    return err;
  }
  // With port 0 the kernel picks the port; getsockname reads it back so Port() reports the real
  // one.
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  // The threads sleep until there is something to do: the accept loop until a client or Stop,
  // the serving loop until bytes, the next heartbeat or an echo deadline (Stop and drops shut
  // the client's socket, which wakes it).
  stopFd_ = ::eventfd(0, EFD_CLOEXEC);
  if (stopFd_ < 0) {
    const int err = errno;
    ::close(fd);
    return err;
  }
  listenFd_ = fd;
  // Notices from here on go to whichever client is connected; with none, SendLocked gets -1 and
  // returns false.
  processor_.SetNoticeSink([this](const Packet& p) { SendPacket(p); });
  running_ = true;
  acceptThread_ = std::thread([this] {
    dsp::NameThisThread("sim-accept");
    AcceptLoop();
  });
  return 0;
}

void SimNetServer::Stop() {
  // The exchange makes Stop act once, so a Stop without Start, or the destructor after an explicit
  // Stop, does nothing.
  if (!running_.exchange(false)) return;
  processor_.SetNoticeSink({});
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t woken = ::write(stopFd_, &one, sizeof one);
  DropClient();
  // The accept thread is joined first because it may still start or join a serving thread.
  if (acceptThread_.joinable()) acceptThread_.join();
  if (serveThread_.joinable()) serveThread_.join();
  ::close(listenFd_);
  listenFd_ = -1;
  ::close(stopFd_);
  stopFd_ = -1;
}

void SimNetServer::AcceptLoop() {
  while (running_) {
    pollfd p[2] = {{listenFd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
    // A failed poll, the stop signal or no pending connection falls back to the loop check, which
    // ends the loop once running_ is false.
    if (::poll(p, 2, -1) <= 0 || !running_ || !(p[0].revents & POLLIN)) continue;
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // ClientGone is asked only while a client exists; when it finds that client gone it also joins
    // its thread, so the newcomer is served instead of refused.
    if (clientFd_.load() >= 0 && !ClientGone()) {
      // One console at a time; the newcomer is told and sent away.
      SendAllOn(fd, AsBytes(dsp::kHostBusy));
      ::shutdown(fd, SHUT_WR);
      // A command the newcomer sent meanwhile would turn the close into a reset, which may
      // take the notice with it before it is read: take what comes until the newcomer closes
      // (a second at most), then close.
      std::thread([fd] {
        dsp::NameThisThread("sim-send-away");
        std::array<uint8_t, 256> sink{};
        for (int spins = 0; spins < 20; ++spins) {
          pollfd p{fd, POLLIN, 0};
          if (::poll(&p, 1, 50) > 0 && ::recv(fd, sink.data(), sink.size(), 0) <= 0) break;
        }
        ::close(fd);
      }).detach();
      ++busyRefusals_;
      continue;
    }
    // A finished serving thread must be joined before serveThread_ is assigned again, since
    // assigning to a joinable std::thread terminates.
    if (serveThread_.joinable()) serveThread_.join();
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // Example: 2500 ms becomes 2 seconds and 500000 microseconds.
    const auto ms = options_.sendTimeout.count();
    const timeval sendTimeout{static_cast<time_t>(ms / 1000),
                              static_cast<suseconds_t>(ms % 1000 * 1000)};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &sendTimeout, sizeof sendTimeout);
    if (options_.sendBuffer > 0)
      ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &options_.sendBuffer, sizeof options_.sendBuffer);
    {
      std::lock_guard lock(sendMutex_);
      clientFd_ = fd;
    }
    // Cleared before the new thread starts so a drop meant for the previous client does not end
    // this one.
    dropRequested_ = false;
    ++clientsServed_;
    serveThread_ = std::thread([this, fd] {
      dsp::NameThisThread("sim-serve");
      Serve(fd);
    });
  }
}

void SimNetServer::Serve(int fd) {
  Session session(*this);
  dsp::FrameAssembler assembler;
  auto nextBeat = Clock::now() + options_.heartbeat;
  std::array<uint8_t, dsp::kReceiveChunk> chunk{};
  while (running_ && !dropRequested_ && !session.closeNow) {
    const auto now = Clock::now();
    auto until = nextBeat;
    if (session.echoPendingSince)
      until = std::min(until, *session.echoPendingSince + options_.echoTimeout);
    // Rounded up, so a wake-up never comes a little early and spins.
    const auto wait = std::max(std::chrono::ceil<std::chrono::milliseconds>(until - now),
                               std::chrono::milliseconds(0));
    pollfd p{fd, POLLIN, 0};
    // Sleeps until the earlier of the next heartbeat and the echo deadline. Example: echo pending
    // 4.5 s with a 5000 ms timeout and the beat 800 ms away gives 500 ms.
    const int ready = ::poll(&p, 1, static_cast<int>(wait.count()));
    if (ready > 0) {
      const ssize_t n = ::recv(fd, chunk.data(), chunk.size(), 0);
      if (n < 0 && errno == EINTR) continue;
      // Zero means the client closed, or DropClient or SendLocked shut the socket; either ends the
      // session.
      if (n <= 0) break;
      assembler.Feed(std::span(chunk.data(), static_cast<size_t>(n)), session);
    }
    const auto after = Clock::now();
    if (after >= nextBeat) {
      nextBeat = after + options_.heartbeat;
      // A disabled or silent beat is skipped, but nextBeat still advances.
      if (heartbeatOn_ && !processor_.Silent()) {
        SendRaw(AsBytes(dsp::kHeartbeat));
        ++heartbeatsSent_;
        // Only the first unanswered heartbeat starts the timer; later beats do not push the
        // deadline back.
        if (!session.echoPendingSince) session.echoPendingSince = after;
      }
    }
    if (session.echoPendingSince && after - *session.echoPendingSince > options_.echoTimeout) {
      ++clientsDropped_;
      break;
    }
  }
  // Clearing and closing under sendMutex_ means no sender writes to a descriptor number the kernel
  // may already have reused.
  std::lock_guard lock(sendMutex_);
  clientFd_ = -1;
  ::close(fd);
}

bool SimNetServer::ClientGone() {
  {
    std::lock_guard lock(sendMutex_);
    const int fd = clientFd_.load();
    if (fd >= 0) {
      // The serving thread may not have seen the close yet; the newcomer must not pay for it.
      pollfd p{fd, POLLRDHUP, 0};
      // A zero-timeout poll: hang-up or error flags mean the client has gone even if its serving
      // thread has not yet noticed.
      if (::poll(&p, 1, 0) <= 0 || !(p.revents & (POLLRDHUP | POLLHUP | POLLERR))) return false;
    }
  }
  DropClient();
  if (serveThread_.joinable()) serveThread_.join();
  return true;
}

bool SimNetServer::SendLocked(int fd, std::span<const uint8_t> bytes) {
  if (fd < 0) return false;
  if (SendAllOn(fd, bytes)) return true;
  // An SO_SNDTIMEO expiry shows as EAGAIN or EWOULDBLOCK and is counted as a stall.
  if (errno == EAGAIN || errno == EWOULDBLOCK) ++clientsStalled_;
  // Whatever went wrong, this client is done: the serving thread sees the shutdown and ends.
  dropRequested_ = true;
  ::shutdown(fd, SHUT_RDWR);
  return false;
}

bool SimNetServer::SendRaw(std::span<const uint8_t> bytes) {
  std::lock_guard lock(sendMutex_);
  return SendLocked(clientFd_.load(), bytes);
}

bool SimNetServer::SendPacket(std::span<const uint8_t> codeAndArgs) {
  std::vector<uint8_t> packet;
  packet.reserve(codeAndArgs.size() + 1);
  packet.push_back(kProcessorPrefix);
  packet.insert(packet.end(), codeAndArgs.begin(), codeAndArgs.end());
  return SendFrame(dsp::FramePacket(packet));
}

bool SimNetServer::SendFrame(std::span<const uint8_t> frame) {
  if (frame.empty()) return false;
  std::vector<uint8_t> bytes(frame.begin(), frame.end());
  // Read before taking sendMutex_, since Faults takes the processor's own mutex.
  const int corruptEvery = processor_.Faults().corruptEvery;
  std::lock_guard lock(sendMutex_);
  ++framesSent_;
  // Example: corruptEvery 3 flips the last byte of frames 3, 6, 9 and so on; the counter runs on
  // across clients.
  if (corruptEvery > 0 && framesSent_ % static_cast<uint64_t>(corruptEvery) == 0)
    bytes.back() ^= 0xFF;
  return SendLocked(clientFd_.load(), bytes);
}

void SimNetServer::DropClient() {
  // The flag stops the serving loop at its next check, and the shutdown wakes its poll so that
  // check comes at once.
  dropRequested_ = true;
  std::lock_guard lock(sendMutex_);
  const int fd = clientFd_.load();
  if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
}

}  // namespace dspsim
