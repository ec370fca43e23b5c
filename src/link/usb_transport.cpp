#include "link/usb_transport.h"

#include <algorithm>

#include "protocol/write_path.h"
#include "util/thread_name.h"

namespace dsp {
namespace {

// How many interfaces are looked at before giving up; a PC has far fewer.
constexpr size_t kMaxInterfaces = 128;

// "Read:" / "Write:" followed by bytes first..last of the report, each as two hex digits and a
// space, ending the line.
std::string ReportDump(const char* label, std::span<const uint8_t> report, size_t first,
                       size_t last) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string line(label);
  for (size_t i = first; i <= last && i < report.size(); ++i) {
    line.push_back(kDigits[report[i] >> 4]);
    line.push_back(kDigits[report[i] & 0xF]);
    line.push_back(' ');
  }
  line.push_back('\n');
  return line;
}

}  // namespace

UsbTransport::UsbTransport(DspContext& ctx, HidBackend& backend, ReplyHandler onReply,
                           HidNoticeSink* notices)
    : ctx_(ctx), backend_(backend), onReply_(std::move(onReply)), notices_(notices) {}

UsbTransport::~UsbTransport() {
  UsbClose(false);
  std::lock_guard lock(lifecycleMutex_);
  if (reader_.joinable()) reader_.join();
}

std::string UsbTransport::DevicePath() const {
  std::lock_guard lock(ioMutex_);
  return path_;
}

UsbConnectProblem UsbTransport::LastProblem() const {
  std::lock_guard lock(ioMutex_);
  return problem_;
}

bool UsbTransport::UsbConnect() {
  std::lock_guard lock(lifecycleMutex_);
  if (connected_.load()) return false;
  if (reader_.joinable()) reader_.join();  // a reader that ended on its own

  // Fresh link state for this attempt: the reply event starts signalled so the first
  // acknowledged command leaves at once.
  ctx_.replyEvent.Set();
  readerEnded_.store(false);
  {
    std::lock_guard exitLock(exitMutex_);
    readerExited_ = false;
  }
  {
    std::lock_guard ioLock(ioMutex_);
    problem_ = {};
  }
  if (!FindAndOpen()) return false;

  HidDevice* device = nullptr;
  {
    std::lock_guard ioLock(ioMutex_);
    device = device_.get();
  }
  connected_.store(true);
  reader_ = std::thread([this, device] {
    NameThisThread("usb-read");
    ReaderLoop(device);
  });
  return true;
}

bool UsbTransport::FindAndOpen() {
  if (notices_ && !backend_.StartNotices(notices_)) {
    ctx_.Debug("注册Guid错误，可能不能捕捉设备的连接或移除\n");
    std::lock_guard ioLock(ioMutex_);
    problem_.noticesUnavailable = true;
    return false;
  }
  const auto list = backend_.Enumerate();
  if (!list) {
    ctx_.Debug("获取Hid设备信息失败");
    return false;
  }
  ctx_.Debug("开始枚举usb设备");
  for (size_t i = 0; i < kMaxInterfaces; ++i) {
    if (i >= list->size()) {
      ctx_.Debug("枚举usb设备出错,usb设备接口可能枚举完成了");
      break;
    }
    ctx_.Debug("枚举usb设备成功");
    const HidInterfaceInfo& info = (*list)[i];
    if (!info.active) continue;
    // The ids come with the listing, so foreign devices are never opened at all.
    if (info.vendor != kProcessorVendorId || info.product != kProcessorProductId) continue;
    if (info.path.empty()) {
      ctx_.Debug("查找设备路径时出错!");
      continue;
    }
    ctx_.Debug("设备路径:\r\n" + info.path);
    ctx_.Debug("尝试打开通信端口....");
    HidOpenResult opened = backend_.Open(info.path);
    if (!opened.device) {
      ctx_.Debug("无法打开通信端口。不能读取设备信息!(设备连接可能不正确?)\n");
      if (opened.error == HidOpenError::Permission) {
        std::lock_guard ioLock(ioMutex_);
        if (problem_.deniedPath.empty()) {
          problem_.deniedPath = info.path;
          problem_.deniedReason = opened.message;
        }
      }
      continue;
    }
    ctx_.Debug("打开通信端口成功!\n");
    ctx_.Debug("正在读取设备的标识...\n");
    {
      std::lock_guard ioLock(ioMutex_);
      device_ = std::move(opened.device);
      path_ = info.path;
    }
    ctx_.Debug("连接目标设备成功!");
    return true;
  }
  ctx_.Debug("连接目标设备失败，没有找到目标设备");
  return false;
}

void UsbTransport::UsbClose(bool notify) {
  std::lock_guard lock(lifecycleMutex_);
  if (!connected_.load()) return;
  ctx_.ClearStatus();
  if (notify) {
    const uint8_t goodbye[] = {cmd::kGoodbye};
    // Through the write path so the notice waits its turn like any acknowledged command.
    if (ctx_.Transport().get() == this && ctx_.linkKind.load() == LinkKind::Usb)
      SendPacket(ctx_, goodbye, SendMode::Acknowledged);
    else
      UsbWrite(goodbye);
  }
  connected_.store(false);
  HidDevice* device = nullptr;
  {
    std::lock_guard ioLock(ioMutex_);
    device = device_.get();
  }
  if (device) device->CancelRead();
  {
    std::unique_lock exitLock(exitMutex_);
    if (!exitCv_.wait_for(exitLock, ctx_.timing.usbReaderJoin, [&] { return readerExited_; }))
      ctx_.Debug("wait read thread exited time out !\n");
  }
  // The read is cancelled, so the reader ends; it must be gone before the device closes.
  if (reader_.joinable()) reader_.join();
  {
    std::lock_guard ioLock(ioMutex_);
    device_.reset();
  }
  ctx_.Events().StateChanged();
}

int UsbTransport::UsbWrite(std::span<const uint8_t> command) {
  if (!connected_.load()) return 0;
  if (readerEnded_.load()) {
    ctx_.Debug("g_bReadThreadEnd == TRUE ,WriteUsbData return \n");
    return 0;
  }
  if (command.size() > kUsbMaxCommand) return 0;  // would not fit one report
  HidReport report{};
  report[0] = kUsbOutputReportId;
  std::copy(command.begin(), command.end(), report.begin() + 1);

  int written = 0;
  {
    std::lock_guard ioLock(ioMutex_);
    if (!device_ || !connected_.load()) return 0;
    written = device_->Write(report);
    if (written == static_cast<int>(kHidReportSize))
      ctx_.RecordFrame(FrameDirection::Tx, LinkKind::Usb, report);
    ctx_.Debug(ReportDump("Write:", report, 1, 59));
  }
  if (written == static_cast<int>(kHidReportSize)) return written;
  ctx_.Debug("usb数据写入出错");
  return written;
}

void UsbTransport::ReaderLoop(HidDevice* device) {
  ctx_.Debug("start thread: ReadUsbThreadProc \n");
  while (connected_.load()) {
    HidReport report{};
    const HidReadResult result = device->Read(report);
    if (result == HidReadResult::Cancelled) break;
    if (result == HidReadResult::Failed) {
      ctx_.Debug("Read Usb Error will return !\n");
      ctx_.linkIdle.store(false);
      readerEnded_.store(true);
      ctx_.replyEvent.Set();  // a writer waiting for a reply must not wait in vain
      break;
    }
    {
      std::lock_guard ioLock(ioMutex_);
      ctx_.Debug(ReportDump("Read:", report, 1, 60));
    }
    ctx_.RecordFrame(FrameDirection::Rx, LinkKind::Usb, report);
    if (onReply_) onReply_(ctx_, report);
  }
  {
    std::lock_guard exitLock(exitMutex_);
    readerExited_ = true;
  }
  exitCv_.notify_all();
  ctx_.Debug("End thread: ReadUsbThreadProc \n");
}

}  // namespace dsp
