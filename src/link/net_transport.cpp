#include "link/net_transport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "protocol/dispatcher.h"
#include "protocol/write_path.h"
#include "util/thread_name.h"

namespace dsp {
namespace {

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Fills addr from dotted IPv4 text, or from a host name; false when neither works.
bool ResolveIPv4(const std::string& host, uint16_t port, sockaddr_in& addr) {
  addr = {};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  if (host.empty()) return false;
  if (inet_pton(AF_INET, host.c_str(), &addr.sin_addr) == 1) return true;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return false;
  addr.sin_addr = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
  freeaddrinfo(found);
  return true;
}

// Connects the non-blocking socket: 0, or the errno of the failed attempt (ETIMEDOUT after the
// bound, ECANCELED when stopped). Looks at stop every slice.
int ConnectWithin(int fd, const sockaddr_in& addr, std::chrono::milliseconds bound,
                  std::chrono::milliseconds slice, const std::stop_token& stop) {
  int rc;
  do {
    rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  } while (rc < 0 && errno == EINTR);
  if (rc == 0) return 0;
  if (errno != EINPROGRESS) return errno;
  const auto end = std::chrono::steady_clock::now() + bound;
  for (;;) {
    if (stop.stop_requested()) return ECANCELED;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return ETIMEDOUT;
    pollfd p{fd, POLLOUT, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(std::min(left, slice).count()) + 1);
    if (ready < 0 && errno != EINTR) return errno;
    if (ready <= 0) continue;
    int err = 0;
    socklen_t len = sizeof err;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) < 0) return errno;
    return err;
  }
}

}  // namespace

NetTransport::NetTransport(DspContext& ctx, int fd) : ctx_(ctx), socket_(fd), fd_(fd) {}

NetTransport::~NetTransport() {
  // Never runs on one of our own threads (see NetConnect), so every thread is joined here.
  Close();
  for (std::thread& t : TakeThreads(true)) t.join();
  if (socket_ >= 0) ::close(socket_);
}

bool NetTransport::OnOwnThread() {
  std::lock_guard lock(joinMutex_);
  const auto self = std::this_thread::get_id();
  return receiver_.get_id() == self || writer_.get_id() == self || watchdog_.get_id() == self;
}

std::vector<std::thread> NetTransport::TakeThreads(bool includingOwn) {
  std::vector<std::thread> taken;
  std::lock_guard lock(joinMutex_);
  for (std::thread* t : {&receiver_, &writer_, &watchdog_}) {
    if (!t->joinable()) continue;
    if (!includingOwn && t->get_id() == std::this_thread::get_id()) continue;
    taken.push_back(std::move(*t));
  }
  return taken;
}

void NetTransport::Start() {
  connected_ = true;
  Touch();
  std::lock_guard lock(joinMutex_);
  receiver_ = std::thread([this] {
    NameThisThread("net-receive");
    ReceiveLoop();
  });
  writer_ = std::thread([this] {
    NameThisThread("net-write");
    WriterLoop();
  });
  watchdog_ = std::thread([this] {
    NameThisThread("net-watchdog");
    TimeoutLoop();
  });
}

void NetTransport::Touch() {
  lastReceiveMs_ = NowMs();
}

bool NetTransport::SendAll(std::span<const uint8_t> bytes) {
  std::lock_guard lock(ioMutex_);
  if (fd_ < 0) return false;
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes = bytes.subspan(static_cast<size_t>(n));
  }
  return true;
}

int NetTransport::WritePacket(std::span<const uint8_t> packet) {
  if (!connected_) return 0;
  const std::vector<uint8_t> frame = FramePacket(packet);
  ctx_.RecordFrame(FrameDirection::Tx, LinkKind::Network, frame);
  if (!frame.empty()) SendAll(frame);
  return 0;
}

void NetTransport::ReceiveLoop() {
  ctx_.Debug("start thread: ReadUsbThreadProc \n");
  std::array<uint8_t, kReceiveChunk> chunk{};
  while (connected_) {
    const ssize_t n = ::recv(socket_, chunk.data(), chunk.size(), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ctx_.Debug("NetRecv Error \n");
      ctx_.linkIdle = false;
      ctx_.replyEvent.Set();  // a sender waiting for a reply must not wait in vain
      break;
    }
    if (assembler_.Feed(std::span(chunk.data(), static_cast<size_t>(n)), *this) !=
        FrameAssembler::Chunk::HostBusy)
      Touch();
  }
  // The connection broke under the reader: close it here; the close tells the console.
  if (connected_) Close();
  ctx_.Debug("End thread: RecvThreadProc \n");
}

void NetTransport::Heartbeat() {
  const auto* bytes = reinterpret_cast<const uint8_t*>(kHeartbeat.data());
  SendAll(std::span(bytes, kHeartbeat.size()));
  Touch();
}

void NetTransport::HostBusy() {
  ctx_.Events().Post(ConsoleMessage::HostBusy, 0);
}

void NetTransport::Frame(std::span<const uint8_t> packet) {
  if (ctx_.Recording())
    ctx_.RecordFrame(FrameDirection::Rx, LinkKind::Network, FramePacket(packet));
  DispatchReply(ctx_, packet.data(), packet.size());
  StopWaitingForReply();
}

void NetTransport::StopWaitingForReply() {
  {
    std::lock_guard lock(wakeMutex_);
    ctx_.awaitingReply = false;
  }
  // Only the writer waits for replies; the watchdog sleeps on its own until the close.
  replied_.notify_one();
}

void NetTransport::BadCheck() {
  ctx_.Debug("ProcessRxBuf Checksum error\n ");
}

void NetTransport::SeveralFrames() {
  missCount_ = 0;
}

void NetTransport::WriterLoop() {
  while (connected_) {
    {
      // Wait for the processor's answer to the previous frame, but not for ever.
      std::unique_lock lock(wakeMutex_);
      replied_.wait_for(lock, ctx_.timing.poll * kWriterMaxWaits,
                        [&] { return !connected_ || !ctx_.awaitingReply; });
    }
    if (!connected_) break;
    const std::optional<QueuedPacket> entry = ctx_.sendQueue.PopFront();
    if (!entry) {
      // Every push and the close wake the writer, so an empty queue needs no polling.
      ctx_.sendQueue.WaitForEntry(kIdleWriterWait, [&] { return !connected_.load(); });
      continue;
    }
    ctx_.awaitingReply = true;
    const std::vector<uint8_t> frame = FramePacket(entry->Bytes());
    ctx_.RecordFrame(FrameDirection::Tx, LinkKind::Network, frame);
    if (!frame.empty()) SendAll(frame);
  }
  ctx_.Debug("End thread: NetWriteThreadProc \n");
}

void NetTransport::TimeoutLoop() {
  const int64_t silence = ctx_.timing.silence.count();
  while (connected_) {
    const int64_t quiet = NowMs() - lastReceiveMs_;
    auto wait = ctx_.timing.tick;
    if (quiet > silence) {
      if (++missCount_ > kMaxMisses) {
        if (Close()) ctx_.Events().Post(ConsoleMessage::ProcessorSilent, 0);
        break;
      }
    } else {
      // While frames and heartbeats arrive there is nothing to count: sleep until the silence
      // could first be exceeded, then count misses tick by tick.
      wait = std::max(wait, std::chrono::milliseconds(silence - quiet + 1));
    }
    std::unique_lock lock(wakeMutex_);
    closed_.wait_for(lock, wait, [&] { return !connected_.load(); });
  }
  ctx_.Debug("End thread: NetTimeoutThreadProc \n");
}

void NetTransport::Disconnect(bool notify) {
  if (!connected_) return;
  if (notify) {
    // Goodbye goes straight onto the socket so it leaves before the socket closes.
    ctx_.replyEvent.WaitFor(ctx_.timing.replyWait);
    const uint8_t goodbye[] = {kNetCommandPrefix, cmd::kGoodbye};
    WritePacket(goodbye);
  }
  Close();
}

bool NetTransport::Close() {
  if (!connected_.exchange(false)) return false;
  // A sender waiting for a reply learns of the close now. The reader's own wake-up when the peer
  // hung up may already have been taken by a waiter that then saw the link still open.
  ctx_.replyEvent.Set();
  ctx_.ClearStatus();
  { std::lock_guard lock(wakeMutex_); }
  replied_.notify_all();
  closed_.notify_all();
  ctx_.sendQueue.WakeWaiters();
  // Wakes the receive thread and any send blocked on a full socket, and tells the processor.
  // (No lock: a blocked send holds the I/O lock.) The descriptor is released by the destructor,
  // once no thread can be inside a call on it.
  ::shutdown(socket_, SHUT_RDWR);
  // Joined outside the lock: a thread being joined may itself be closing and taking handles.
  for (std::thread& t : TakeThreads(false)) t.join();
  {
    std::lock_guard lock(ioMutex_);
    fd_ = -1;
  }
  ctx_.sendQueue.Clear();
  missCount_ = 0;
  ctx_.Events().StateChanged();
  return true;
}

int NetConnect(DspContext& ctx, const NetAddress& address, std::stop_token stop) {
  ctx.ReapTransports();
  if (auto old = std::dynamic_pointer_cast<NetTransport>(ctx.Transport())) old->Disconnect(false);
  ctx.sendQueue.Clear();

  sockaddr_in addr{};
  if (!ResolveIPv4(address.host, address.port, addr)) return EINVAL;
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    char line[64];
    std::snprintf(line, sizeof line, "Socket() error:%d", errno);
    ctx.Debug(line);
    return 0;
  }
  if (const int err = ConnectWithin(fd, addr, ctx.timing.connect, ctx.timing.poll, stop)) {
    ::close(fd);
    // 1 means success to our callers; the one errno with that value becomes its neighbour.
    return err == EPERM ? EACCES : err;
  }
  // The link's threads block in recv and send; only the attempt itself was bounded.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);

  ctx.replyEvent.Set();
  ctx.awaitingReply = false;
  // The last reference may be dropped by one of the link's own threads (a reply handler that
  // held it while the console switched links). That thread cannot join itself, and it goes on
  // running in the object: the context keeps the closed link until another thread reaps it.
  std::shared_ptr<NetTransport> link(new NetTransport(ctx, fd), [&ctx](NetTransport* t) {
    if (t->OnOwnThread()) {
      t->Close();
      ctx.RetireTransport(std::unique_ptr<LinkTransport>(t));
    } else {
      delete t;
    }
  });
  ctx.linkKind = LinkKind::Network;
  ctx.SetTransport(link);
  link->Start();
  return 1;
}

void NetDisconnect(DspContext& ctx, bool notify) {
  if (auto link = std::dynamic_pointer_cast<NetTransport>(ctx.Transport()))
    link->Disconnect(notify);
}

bool NetSendFramed(DspContext& ctx, std::span<const uint8_t> packet) {
  auto link = std::dynamic_pointer_cast<NetTransport>(ctx.Transport());
  if (!link || !link->IsOpen()) return false;
  link->WritePacket(packet);
  return true;
}

bool IsDottedIPv4(const std::string& text) {
  in_addr addr{};
  return inet_pton(AF_INET, text.c_str(), &addr) == 1;
}

}  // namespace dsp
