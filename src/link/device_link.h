// The console's one link to one processor, by USB or over the network: which kind is active, the
// one connect entry point, the ways a link ends, the reactions to USB arrival and removal, and
// the network dialog's connect step.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>

#include "link/hid_backend.h"
#include "link/net_transport.h"
#include "link/usb_transport.h"
#include "protocol/context.h"

namespace dsp {

// What the lifecycle needs from the TCP link; ContextNetwork is the real one.
class NetworkConnector {
 public:
  virtual ~NetworkConnector() = default;
  // 1 on success; 0 when no socket could be made; otherwise the socket layer's error code.
  // A stop request ends the attempt early (ECANCELED).
  virtual int NetConnect(const std::string& address, uint16_t port, std::stop_token stop) = 0;
  virtual void NetDisconnect(bool notify) = 0;
  virtual bool NetConnected() const = 0;
};

// The TCP link of net_transport, installed as the context's transport while open.
class ContextNetwork final : public NetworkConnector {
 public:
  explicit ContextNetwork(DspContext& ctx) : ctx_(ctx) {}
  int NetConnect(const std::string& address, uint16_t port, std::stop_token stop) override;
  void NetDisconnect(bool notify) override;
  bool NetConnected() const override;

 private:
  DspContext& ctx_;
};

// Hands every input report to the reply dispatcher.
ReplyHandler DispatchingReplyHandler();

class DeviceLink {
 public:
  // net null: the real TCP link of the context. notices, when given, hears of USB arrival and
  // removal; it must hand them to the thread that owns the link and not call back into it directly.
  DeviceLink(DspContext& ctx, HidBackend& hid, NetworkConnector* net = nullptr,
             HidNoticeSink* notices = nullptr, ReplyHandler onReply = DispatchingReplyHandler());
  ~DeviceLink();  // closes whatever is open without telling the processor
  DeviceLink(const DeviceLink&) = delete;
  DeviceLink& operator=(const DeviceLink&) = delete;

  LinkKind Kind() const { return ctx_.linkKind.load(); }
  // A link of the current kind is open.
  bool Connected() const;

  // By LinkKind: the network result (1, 0 or the socket error code), or 1/0 for USB. A USB
  // connect while USB is open is refused; each USB attempt works on fresh link objects.
  int Connect(std::stop_token stop = {});
  // Closes the link of the current kind; with notify the processor is told first (8A).
  void Disconnect(bool notify);
  // Switches to USB and connects; true when the processor's device is open.
  bool ConnectUsb();
  // The open USB device went away: closes it without notice.
  void UsbRemoved();

  // The network dialog's Connect: closes USB without notice, switches to the network, connects
  // to address:port. On 1 the caller stores the address and port; otherwise it shows
  // NetworkErrorText(result). LinkKind stays network even when the attempt fails.
  // The attempt is bounded by timing.connect; stop ends it early.
  int ConnectNetwork(const std::string& address, uint16_t port, std::stop_token stop = {});

  // A USB device appeared. Connects by USB unless some link is already open; true when it did.
  bool HandleArrival(const std::string& path);
  // A USB device went away. Closes the USB link when path is its device (ignoring case) and the
  // network link is not the one in use; true when it closed.
  bool HandleRemoval(const std::string& path);

  std::string Address() const;
  uint16_t Port() const;
  std::string UsbDevicePath() const;
  bool UsbReaderEnded() const;

 private:
  std::shared_ptr<UsbTransport> Usb() const;
  bool UsbOpen() const;
  bool NetOpen() const { return net_->NetConnected(); }
  int OpenUsb();
  void ReportUsbProblems(const UsbTransport& usb);

  DspContext& ctx_;
  HidBackend& hid_;
  ContextNetwork ownNet_;
  NetworkConnector* net_;
  HidNoticeSink* notices_;
  ReplyHandler onReply_;

  std::mutex opMutex_;             // serialises Connect, Disconnect and the notice reactions
  mutable std::mutex stateMutex_;  // guards usb_, address_, port_, permissionReported_
  std::shared_ptr<UsbTransport> usb_;
  std::string address_ = kDefaultNetAddress;
  uint16_t port_ = kDefaultNetPort;
  bool permissionReported_ = false;
};

// The dialog's text for a failed network attempt: the number, then on a second line why, in
// the same language (refused, timed out, no route to host, ...).
std::string NetworkErrorText(int result, bool english);

}  // namespace dsp
