// The simulator's network side: one TCP client at a time, framed commands in and replies out, a
// heartbeat every second and the drop of a client that stops echoing it, "ISCONNECTED" for
// anybody else who connects.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <thread>

#include "link/frame_assembler.h"
#include "sim/processor.h"

namespace dspsim {

constexpr uint8_t kProcessorPrefix = 0x01;  // first byte of every packet the processor sends

struct NetServerOptions {
  std::string bindAddress = "127.0.0.1";
  uint16_t port = 0;  // 0: any free port
  std::chrono::milliseconds heartbeat{1000};
  std::chrono::milliseconds echoTimeout{5000};  // a client that does not echo is dropped
  // A client that takes nothing off the wire for this long is dropped, so one stuck console
  // cannot keep the processor from serving the next.
  std::chrono::milliseconds sendTimeout{2000};
  int sendBuffer = 0;  // bytes of the client socket's send buffer; 0: the system's choice
};

class SimNetServer {
 public:
  SimNetServer(SimProcessor& processor, NetServerOptions options = {});
  ~SimNetServer();
  SimNetServer(const SimNetServer&) = delete;
  SimNetServer& operator=(const SimNetServer&) = delete;

  // Binds and starts serving. 0 on success, otherwise errno.
  int Start();
  void Stop();
  uint16_t Port() const { return port_.load(); }

  // Raw bytes to the client, as one send (tests use it for hand-made chunks).
  bool SendRaw(std::span<const uint8_t> bytes);
  // One processor packet (code + arguments), framed with the processor's prefix.
  bool SendPacket(std::span<const uint8_t> codeAndArgs);
  void SetHeartbeatEnabled(bool on) { heartbeatOn_ = on; }
  // Closes the current client's connection (as a processor that is switched off would).
  void DropClient();

  bool HasClient() const { return clientFd_.load() >= 0; }
  uint64_t ClientsServed() const { return clientsServed_.load(); }
  uint64_t HeartbeatsSent() const { return heartbeatsSent_.load(); }
  uint64_t EchoesReceived() const { return echoes_.load(); }
  uint64_t BusyRefusals() const { return busyRefusals_.load(); }
  uint64_t ClientsDropped() const { return clientsDropped_.load(); }  // for a missing echo
  uint64_t ClientsStalled() const { return clientsStalled_.load(); }  // for a send time-out

 private:
  class Session;
  friend class Session;
  void AcceptLoop();
  void Serve(int fd);
  bool SendFrame(std::span<const uint8_t> frame);
  // Under sendMutex_: a send that failed or timed out ends the client's session.
  bool SendLocked(int fd, std::span<const uint8_t> bytes);
  // True when the current client has gone (or none is left), and it is then cleared away.
  bool ClientGone();

  SimProcessor& processor_;
  NetServerOptions options_;
  std::atomic<uint16_t> port_{0};
  std::atomic<bool> running_{false};
  std::atomic<bool> heartbeatOn_{true};
  int listenFd_ = -1;
  int stopFd_ = -1;  // an eventfd, readable once Stop begins: the accept loop sleeps until then
  std::atomic<int> clientFd_{-1};
  std::mutex sendMutex_;  // serialises writes to the client socket and the frame counter
  uint64_t framesSent_ = 0;
  std::atomic<uint64_t> clientsServed_{0}, heartbeatsSent_{0}, echoes_{0}, busyRefusals_{0},
      clientsDropped_{0}, clientsStalled_{0};
  std::atomic<bool> dropRequested_{false};
  std::thread acceptThread_;
  std::thread serveThread_;  // the current client; owned by the accept thread, then by Stop
};

}  // namespace dspsim
