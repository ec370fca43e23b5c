#include "app/device_backend.h"

#include "presets/mode_file.h"
#include "protocol/context.h"

namespace dsp::gui {

CoreBackend::CoreBackend(DspContext& ctx) : ctx_(ctx), sync_(ctx) {}

CoreBackend::~CoreBackend() { sync_.Shutdown(); }

bool CoreBackend::ReadModeFile(const std::string& path) { return dsp::ReadModeFile(ctx_, path).Ok(); }

bool CoreBackend::WriteModeFile(const std::string& path, std::string& caption, std::string& text) {
  const ModeFileResult r = dsp::WriteModeFile(ctx_, path);
  if (r.Ok()) return true;
  const UserNotice notice = CannotWriteNotice(r.errnoValue, path);
  caption = notice.caption;
  text = notice.text;
  return false;
}

namespace {

// Until a device link is wired in, nothing ever connects.
class OfflineBackend final : public CoreBackend {
 public:
  using CoreBackend::CoreBackend;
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
};

}  // namespace

std::unique_ptr<ConsoleBackend> MakeDeviceBackend(DspContext& ctx) {
  return std::make_unique<OfflineBackend>(ctx);
}

}  // namespace dsp::gui
