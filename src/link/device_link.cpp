/*
 * Keeps one connection to the processor, over USB or the network as chosen by ctx_.linkKind.
 * opMutex_ serialises whole operations such as connect, disconnect, arrival and removal.
 * stateMutex_ guards only usb_, address_, port_ and permissionReported_, so the getters never wait
 * for a connect. The USB side builds a fresh UsbTransport on every attempt and installs it as the
 * context's transport; the network side goes through a NetworkConnector, by default ownNet_, which
 * forwards to the context's network functions.
 */
#include "link/device_link.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "link/hidapi_backend.h"
#include "protocol/dispatcher.h"

namespace dsp {

ReplyHandler DispatchingReplyHandler() {
  // Each reply report is handed straight to the protocol dispatcher for the context.
  return [](DspContext& ctx, std::span<const uint8_t> report) { DispatchReply(ctx, report); };
}

int ContextNetwork::NetConnect(const std::string& address, uint16_t port, std::stop_token stop) {
  return dsp::NetConnect(ctx_, NetAddress{address, port}, std::move(stop));
}

void ContextNetwork::NetDisconnect(bool notify) {
  dsp::NetDisconnect(ctx_, notify);
}

bool ContextNetwork::NetConnected() const {
  const auto transport = ctx_.Transport();
  // True only when the context's current transport is a network one and is open; an open USB
  // transport gives false.
  return transport && transport->Kind() == LinkKind::Network && transport->IsOpen();
}

// ownNet_ is always constructed, but net_ points at it only when net is null; a connector passed
// in must outlive the link.
DeviceLink::DeviceLink(DspContext& ctx, HidBackend& hid, NetworkConnector* net,
                       HidNoticeSink* notices, ReplyHandler onReply)
    : ctx_(ctx),
      hid_(hid),
      ownNet_(ctx),
      net_(net ? net : &ownNet_),
      notices_(notices),
      onReply_(std::move(onReply)) {}

DeviceLink::~DeviceLink() {
  std::lock_guard op(opMutex_);
  if (auto usb = Usb()) usb->UsbClose(false);
  if (NetOpen()) net_->NetDisconnect(false);
  if (notices_) hid_.StopNotices();
  // Clears the context's transport only if it is still this link's USB object, so a network
  // transport stays in place.
  if (ctx_.Transport() == Usb()) ctx_.SetTransport(nullptr);
}

std::shared_ptr<UsbTransport> DeviceLink::Usb() const {
  std::lock_guard lock(stateMutex_);
  return usb_;
}

bool DeviceLink::UsbOpen() const {
  auto usb = Usb();
  return usb && usb->IsOpen();
}

bool DeviceLink::Connected() const {
  return Kind() == LinkKind::Network ? NetOpen() : UsbOpen();
}

int DeviceLink::Connect(std::stop_token stop) {
  std::lock_guard op(opMutex_);
  if (Kind() == LinkKind::Network) {
    std::string address;
    uint16_t port = 0;
    {
      std::lock_guard lock(stateMutex_);
      address = address_;
      port = port_;
    }
    // The address and port were copied under stateMutex_, so that lock is not held during the
    // connect.
    return net_->NetConnect(address, port, std::move(stop));
  }
  // USB gives 1 on success and 0 otherwise; the network result is whatever the connector returns.
  return OpenUsb();
}

int DeviceLink::OpenUsb() {
  // When the link is already open, nothing is replaced and the result is 0, so ConnectUsb then
  // reports false.
  if (UsbOpen()) return 0;
  // Every attempt starts from new link objects: a half-dead reader or a stale device handle of
  // the last connection can never leak into this one.
  auto old = Usb();
  if (old) old->UsbClose(false);
  auto usb = std::make_shared<UsbTransport>(ctx_, hid_, onReply_, notices_);
  {
    std::lock_guard lock(stateMutex_);
    usb_ = usb;
  }
  old.reset();
  // The context is switched to the new transport before the connect, so it refers to that
  // transport even when the attempt fails.
  ctx_.SetTransport(usb);
  if (usb->UsbConnect()) return 1;
  ReportUsbProblems(*usb);
  return 0;
}

void DeviceLink::ReportUsbProblems(const UsbTransport& usb) {
  const UsbConnectProblem problem = usb.LastProblem();
  // Trouble registering for notices is reported on every failed attempt; only the permission
  // message below is limited to once per link.
  if (problem.noticesUnavailable)
    ctx_.Events().LinkProblemFound(LinkProblem::NoticeRegistration,
                                   "Can't register device notification: ");
  if (problem.deniedPath.empty()) return;
  {
    // Told once: the user has to act, and repeating it on every attempt helps nobody.
    std::lock_guard lock(stateMutex_);
    if (permissionReported_) return;
    permissionReported_ = true;
  }
  ctx_.Events().LinkProblemFound(LinkProblem::UsbPermission,
                                 UsbPermissionText(problem.deniedPath, problem.deniedReason));
}

void DeviceLink::Disconnect(bool notify) {
  std::lock_guard op(opMutex_);
  if (Kind() == LinkKind::Network) {
    net_->NetDisconnect(notify);
    return;
  }
  if (auto usb = Usb()) usb->UsbClose(notify);
}

bool DeviceLink::ConnectUsb() {
  ctx_.linkKind.store(LinkKind::Usb);
  // Connect takes opMutex_ itself, so this must not be called while holding it.
  return Connect() == 1;
}

void DeviceLink::UsbRemoved() {
  std::lock_guard op(opMutex_);
  if (auto usb = Usb()) usb->UsbRemoved();
}

int DeviceLink::ConnectNetwork(const std::string& address, uint16_t port, std::stop_token stop) {
  {
    std::lock_guard op(opMutex_);
    // Switching away from USB does not say goodbye: the processor stays as it is.
    if (auto usb = Usb()) usb->UsbClose(false);
    ctx_.linkKind.store(LinkKind::Network);
    // stateMutex_ is taken inside opMutex_, the same order Connect uses.
    std::lock_guard lock(stateMutex_);
    address_ = address;
    port_ = port;
  }
  // The opMutex_ scope closes first because Connect takes that lock again.
  return Connect(std::move(stop));
}

bool DeviceLink::HandleArrival(const std::string& path) {
  (void)path;  // any interface may be the processor; the connect attempt finds out
  {
    std::lock_guard op(opMutex_);
    // An arrival never replaces a link in use, whether USB or network.
    if (UsbOpen() || NetOpen()) return false;
  }
  return ConnectUsb();
}

bool DeviceLink::HandleRemoval(const std::string& path) {
  std::lock_guard op(opMutex_);
  // Removals are ignored in network mode while that connection is open.
  if (Kind() == LinkKind::Network && NetOpen()) return false;
  ctx_.Debug("removed!\n");
  auto usb = Usb();
  // Only the removal of the device the open transport uses counts; any other path returns false.
  if (!usb || !usb->IsOpen() || !SameDevicePath(path, usb->DevicePath())) return false;
  usb->UsbRemoved();
  return true;
}

std::string DeviceLink::Address() const {
  std::lock_guard lock(stateMutex_);
  return address_;
}

uint16_t DeviceLink::Port() const {
  std::lock_guard lock(stateMutex_);
  return port_;
}

std::string DeviceLink::UsbDevicePath() const {
  auto usb = Usb();
  return usb ? usb->DevicePath() : std::string();
}

bool DeviceLink::UsbReaderEnded() const {
  auto usb = Usb();
  return usb && usb->ReaderEnded();
}

namespace {

// Why an attempt failed, for someone who has never seen an errno.
std::string NetworkErrorReason(int result, bool english) {
  struct Reason {
    int code;
    const char* chinese;
    const char* english;
  };
  static constexpr Reason kReasons[] = {
      {0, "无法使用网络。", "The network cannot be used on this computer."},
      {ECONNREFUSED, "连接被拒绝：该地址和端口上没有设备在等待连接。",
       "Connection refused: nothing listens at this address and port."},
      {ETIMEDOUT, "连接超时：该地址没有应答。", "Timed out: nothing answered at this address."},
      {EHOSTUNREACH, "无法到达该主机：没有通往此地址的路由。",
       "No route to host: this address cannot be reached from here."},
      {ENETUNREACH, "无法到达该网络：没有通往此地址的路由。",
       "No route to host: the network of this address cannot be reached from here."},
      {ENETDOWN, "网络未连接。", "The network is down."},
      {ECONNRESET, "连接被对方重置。", "The connection was reset by the other side."},
      {EINVAL, "地址无效。", "Not a valid address."},
      {EACCES, "系统不允许此连接。", "The system does not permit this connection."},
  };
  for (const Reason& r : kReasons)
    if (r.code == result) return english ? r.english : r.chinese;
  return std::string(english ? "System error: " : "系统错误：") + std::strerror(result);
}

}  // namespace

std::string NetworkErrorText(int result, bool english) {
  char text[96];
  if (english)
    std::snprintf(text, sizeof text, "Connect failed. Error %d", result);
  else
    std::snprintf(text, sizeof text, "错误%d，请确认IP地址和端口号正确!", result);
  // For ECONNREFUSED in English this gives "Connect failed. Error" with the number, a newline, and
  // then "Connection refused: nothing listens at this address and port."
  return std::string(text) + "\n" + NetworkErrorReason(result, english);
}

}  // namespace dsp
