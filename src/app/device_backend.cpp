#include "app/device_backend.h"

#include <mutex>

#include "protocol/context.h"

namespace dsp::gui {

namespace {

// Until a link is wired in, nothing ever connects.
class OfflineBackend final : public ConsoleBackend {
 public:
  explicit OfflineBackend(DspContext& ctx) : ctx_(ctx) {}
  bool Connected() const override { return false; }
  LinkKind Kind() const override { return ctx_.linkKind; }
  bool ConnectUsb() override {
    ctx_.linkKind = LinkKind::Usb;
    return false;
  }
  int ConnectNetwork(const std::string&, uint16_t) override {
    ctx_.linkKind = LinkKind::Network;
    return 0;
  }
  void Disconnect(bool) override {}
  std::string UsbDevicePath() const override { return {}; }
  void UsbRemoved() override {}
  void SetDeviceNotices(std::function<void(bool, std::string)>) override {}
  void StartFullRead() override {}
  void StartFullWrite() override {}
  bool ReadModeFile(const std::string&) override { return false; }
  bool WriteModeFile(const std::string&) override { return false; }

 private:
  DspContext& ctx_;
};

}  // namespace

std::unique_ptr<ConsoleBackend> MakeDeviceBackend(DspContext& ctx) {
  return std::make_unique<OfflineBackend>(ctx);
}

}  // namespace dsp::gui
