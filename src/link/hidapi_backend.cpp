/*
 * Implements the HID backend on Linux. hidapi opens and reads hidraw nodes, and a udev netlink
 * monitor on the hidraw subsystem passes arrival and removal notices to a sink from its own
 * thread. Every backend joins a process-wide count under gInitMutex, so hid_init runs for the
 * first one and hid_exit for the last; enumerating and opening take the same mutex. StartNotices
 * builds the udev objects and an eventfd and then starts the monitor thread. StopNotices writes to
 * the eventfd to wake the thread, joins it, clears the sink and releases the udev objects.
 */
#include "link/hidapi_backend.h"

#include <fcntl.h>
#include <hidapi/hidapi.h>
#include <libudev.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

#include "util/thread_name.h"

namespace dsp {
namespace {

// A blocked read wakes this often to see whether it was cancelled; closing therefore takes at
// most this long on the reader's side.
constexpr int kReadPollMs = 50;

// Keeps ASCII wide characters and turns every other one into '?', so hidapi's wide texts can be
// compared and shown as plain strings; null gives an empty string.
std::string Narrow(const wchar_t* text) {
  std::string out;
  if (!text) return out;
  for (; *text; ++text) out.push_back(*text < 0x80 ? static_cast<char>(*text) : '?');
  return out;
}

// hid_init/hid_exit are process-wide; count the backends that use them.
std::mutex gInitMutex;  // guards gInitCount and the calls to hid_init/hid_exit
// hid_init runs when this goes from 0 to 1, and hid_exit when it drops back to 0.
int gInitCount = 0;

class HidapiDevice final : public HidDevice {
 public:
  explicit HidapiDevice(hid_device* handle) : handle_(handle) {}
  ~HidapiDevice() override { hid_close(handle_); }

  // Reads in kReadPollMs slices so that the cancel flag is checked between them. A result of 0
  // bytes is a timeout and loops; a negative result is a device failure. The report is zeroed
  // before each try, so a short report ends in zeros.
  HidReadResult Read(HidReport& report) override {
    while (!cancelled_.load()) {
      report.fill(0);
      const int n = hid_read_timeout(handle_, report.data(), report.size(), kReadPollMs);
      if (n < 0) return HidReadResult::Failed;
      if (n > 0) return HidReadResult::Report;
    }
    return HidReadResult::Cancelled;
  }

  // hidapi's negative error return becomes 0, which is the interface's failure value.
  int Write(std::span<const uint8_t> report) override {
    const int n = hid_write(handle_, report.data(), report.size());
    return n < 0 ? 0 : n;
  }

  void CancelRead() override { cancelled_.store(true); }

 private:
  hid_device* handle_;
  std::atomic<bool> cancelled_{false};
};

class HidapiBackend final : public HidBackend {
 public:
  HidapiBackend() {
    std::lock_guard lock(gInitMutex);
    if (gInitCount++ == 0) hid_init();
  }
  // Stops notices first, so the monitor thread is joined and the udev objects are released before
  // this backend gives up its share of hidapi.
  ~HidapiBackend() override {
    StopNotices();
    std::lock_guard lock(gInitMutex);
    if (--gInitCount == 0) hid_exit();
  }

  std::optional<std::vector<HidInterfaceInfo>> Enumerate() override {
    std::lock_guard lock(gInitMutex);  // hid_enumerate shares hidapi's global state
    hid_device_info* list = hid_enumerate(0, 0);
    if (!list) {
      // An empty list and a failure look alike; only a reported error counts as failure.
      const std::string error = Narrow(hid_error(nullptr));
      if (!error.empty() && error != "Success" && error.find("No HID devices") == std::string::npos)
        return std::nullopt;
      return std::vector<HidInterfaceInfo>{};
    }
    std::vector<HidInterfaceInfo> out;
    for (hid_device_info* d = list; d; d = d->next)
      out.push_back({d->path ? d->path : "", d->vendor_id, d->product_id, d->path != nullptr});
    hid_free_enumeration(list);
    return out;
  }

  HidOpenResult Open(const std::string& path) override {
    // Only an access failure with EACCES is reported as Permission here. Any other failure goes on
    // to hidapi, which gives its own reason.
    HidOpenResult result;
    // hidapi's own text does not always say why; the node's access bits do.
    if (::access(path.c_str(), R_OK | W_OK) != 0 && errno == EACCES) {
      result.error = HidOpenError::Permission;
      result.message = std::strerror(EACCES);
      return result;
    }
    hid_device* handle = nullptr;
    {
      std::lock_guard lock(gInitMutex);
      handle = hid_open_path(path.c_str());
      if (!handle) result.message = Narrow(hid_error(nullptr));
    }
    if (!handle) {
      // Counts as Permission when either errno or hidapi's text shows a denial; every other
      // failure counts as Other.
      const bool denied =
          errno == EACCES || result.message.find("Permission denied") != std::string::npos;
      result.error = denied ? HidOpenError::Permission : HidOpenError::Other;
      return result;
    }
    result.device = std::make_unique<HidapiDevice>(handle);
    return result;
  }

  // Swaps the sink even while the monitor runs, so a repeated call only redirects notices. If any
  // setup step fails, what was built is released and false is returned, but the new sink stays
  // set.
  bool StartNotices(HidNoticeSink* sink) override {
    std::lock_guard lock(watchMutex_);
    {
      std::lock_guard sinkLock(sinkMutex_);
      sink_ = sink;
    }
    if (monitorThread_.joinable()) return true;

    udev_ = udev_new();
    if (!udev_) return false;
    monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
    if (!monitor_ ||
        udev_monitor_filter_add_match_subsystem_devtype(monitor_, "hidraw", nullptr) < 0 ||
        udev_monitor_enable_receiving(monitor_) < 0) {
      ReleaseUdev();
      return false;
    }
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0) {
      ReleaseUdev();
      return false;
    }
    monitorThread_ = std::thread([this] {
      NameThisThread("usb-monitor");
      MonitorLoop();
    });
    return true;
  }

  void StopNotices() override {
    std::lock_guard lock(watchMutex_);
    if (monitorThread_.joinable()) {
      const uint64_t one = 1;
      // One write makes the wake descriptor readable to the monitor's poll; the result is ignored.
      [[maybe_unused]] ssize_t n = ::write(wakeFd_, &one, sizeof one);
      monitorThread_.join();
    }
    {
      std::lock_guard sinkLock(sinkMutex_);
      sink_ = nullptr;
    }
    ReleaseUdev();
  }

 private:
  // Blocks in poll on the udev socket and the wake eventfd. EINTR retries; any other poll error
  // ends the thread.
  void MonitorLoop() {
    const int monitorFd = udev_monitor_get_fd(monitor_);
    for (;;) {
      pollfd fds[2] = {{monitorFd, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      // The wake is checked before udev events, so a stop ends the loop even when events are
      // pending.
      if (fds[1].revents) return;
      if (!(fds[0].revents & POLLIN)) continue;
      udev_device* dev = udev_monitor_receive_device(monitor_);
      if (!dev) continue;
      const char* action = udev_device_get_action(dev);
      const char* node = udev_device_get_devnode(dev);
      if (action && node) {
        // Delivery holds sinkMutex_, so StopNotices cannot clear the sink during a call; actions
        // other than add and remove are dropped.
        std::lock_guard sinkLock(sinkMutex_);
        if (sink_ && std::strcmp(action, "add") == 0) sink_->HidArrived(node);
        if (sink_ && std::strcmp(action, "remove") == 0) sink_->HidRemoved(node);
      }
      udev_device_unref(dev);
    }
  }

  // Every handle is reset after release, so a repeated call, as from StopNotices and then the
  // destructor, does nothing more.
  void ReleaseUdev() {
    if (wakeFd_ >= 0) ::close(wakeFd_);
    wakeFd_ = -1;
    if (monitor_) udev_monitor_unref(monitor_);
    monitor_ = nullptr;
    if (udev_) udev_unref(udev_);
    udev_ = nullptr;
  }

  std::mutex watchMutex_;  // guards starting and stopping the monitor (udev_, monitor_, wakeFd_,
                           // monitorThread_)
  std::mutex sinkMutex_;   // guards sink_; held while a notice is delivered
  HidNoticeSink* sink_ = nullptr;
  udev* udev_ = nullptr;
  udev_monitor* monitor_ = nullptr;
  int wakeFd_ = -1;
  std::thread monitorThread_;
};

}  // namespace

std::unique_ptr<HidBackend> MakeHidapiBackend() {
  return std::make_unique<HidapiBackend>();
}

// Builds the help text for a permission failure from the path, the platform's reason, and the rule
// file and rule line declared in the header.
std::string UsbPermissionText(const std::string& path, const std::string& reason) {
  return "The processor is plugged in at " + path + " but this user may not open it (" + reason +
         "). Install the udev rule /usr/lib/udev/rules.d/" + kUdevRuleFile +
         " (it holds: " + kUdevRuleLine +
         "), run \"sudo udevadm control --reload-rules && sudo udevadm trigger\", then unplug "
         "and plug the processor in again.";
}

}  // namespace dsp
