// The TCP link to a processor: connect and close, framed sends, and the three threads of an open
// connection (receive and reassembly, the send-queue writer, the silence watchdog).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "link/frame_assembler.h"
#include "protocol/context.h"

namespace dsp {

constexpr uint16_t kDefaultNetPort = 30303;
constexpr const char* kDefaultNetAddress = "192.168.1.123";
constexpr int kWriterMaxWaits = 100;  // polls the writer waits for a reply before it goes on
constexpr int kMaxMisses = 5;         // the watchdog closes the link on the tick after this many
// An idle writer is woken by the next push or the close; this only bounds the sleep.
constexpr std::chrono::milliseconds kIdleWriterWait{60000};

struct NetAddress {
  std::string host = kDefaultNetAddress;  // dotted IPv4 text (a host name is resolved too)
  uint16_t port = kDefaultNetPort;
};

// One open TCP connection. Made by NetConnect; dead once closed (a new connection is a new
// object). Every thread it starts is joined by whoever closes it, or by its destructor, which
// also releases the socket.
class NetTransport final : public LinkTransport, private FrameSink {
 public:
  ~NetTransport() override;

  LinkKind Kind() const override { return LinkKind::Network; }
  bool IsOpen() const override { return connected_.load(); }
  // Frames the packet and sends it at once under the I/O lock.
  int WritePacket(std::span<const uint8_t> packet) override;
  void StopWaitingForReply() override;

  // Closes the connection; with notify, command 8A leaves first (after the previous reply or
  // the reply wait). Idempotent and safe from any thread, the link's own included.
  void Disconnect(bool notify);

  int MissCount() const { return missCount_.load(); }

 private:
  friend int NetConnect(DspContext& ctx, const NetAddress& address, std::stop_token stop);
  NetTransport(DspContext& ctx, int fd);
  void Start();
  bool OnOwnThread();

  void ReceiveLoop();
  void WriterLoop();
  void TimeoutLoop();
  // Tears the connection down once (true for the caller that did it); the caller's own thread
  // is left for a later join.
  bool Close();
  // Moves the thread handles out for joining, each exactly once.
  std::vector<std::thread> TakeThreads(bool includingOwn);
  bool SendAll(std::span<const uint8_t> bytes);  // under ioMutex_
  void Touch();                                  // LastReceiveTime = now

  // FrameSink: called by the assembler on the receive thread.
  void Heartbeat() override;
  void HostBusy() override;
  void Frame(std::span<const uint8_t> packet) override;
  void BadCheck() override;
  void SeveralFrames() override;

  DspContext& ctx_;
  std::atomic<bool> connected_{false};
  std::atomic<int> missCount_{0};
  std::atomic<int64_t> lastReceiveMs_{0};  // steady clock, ms

  // The socket itself stays open until the destructor has joined every thread: a descriptor
  // closed while another thread may still be in recv or send could be reused under it.
  const int socket_;
  std::mutex ioMutex_;  // guards fd_ and serialises every write to the socket
  int fd_ = -1;         // socket_ while the link is open, -1 once closed (sends refused)

  // Guards nothing but the waits below: the writer waits for a reply, the watchdog for the close.
  std::mutex wakeMutex_;
  std::condition_variable replied_, closed_;

  std::mutex joinMutex_;  // guards the thread handles (taken out by whoever joins them)
  std::thread receiver_, writer_, watchdog_;

  FrameAssembler assembler_;  // receive thread only
};

// Opens a connection and installs it as the context's transport (link kind Network). Returns 1
// on success, 0 when no socket can be made, otherwise the system's error code of the failed
// attempt (errno; EINVAL for an address that cannot be used, ETIMEDOUT when the processor did
// not answer within timing.connect, ECANCELED when stop was requested meanwhile). Any previous
// network connection of the context is closed first, without notice.
int NetConnect(DspContext& ctx, const NetAddress& address, std::stop_token stop = {});
// Closes the context's network connection, if it has one.
void NetDisconnect(DspContext& ctx, bool notify);
// Frames and sends one packet (prefix byte included) at once. False when no connection is open.
bool NetSendFramed(DspContext& ctx, std::span<const uint8_t> packet);
// A dotted IPv4 address of four decimal fields ("192.168.1.100"), not a host name.
bool IsDottedIPv4(const std::string& text);

}  // namespace dsp
