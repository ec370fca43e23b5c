/*
 * CoreBackend forwards the transfer sequences to its SyncRunner and the mode files to the core.
 * LinkBackend adds the USB and TCP link and the device arrival and removal notices. Notices come
 * from a notice thread and reach the console's handler through sink_, under handlerMutex_.
 */
#include "app/device_backend.h"

#include <mutex>

#include "link/device_link.h"
#include "link/hidapi_backend.h"
#include "presets/mode_file.h"
#include "protocol/context.h"

namespace dsp::gui {

CoreBackend::CoreBackend(DspContext& ctx) : ctx_(ctx), sync_(ctx) {}

// Shuts the runner down before ctx_ and sync_ go out of use, so no sequence outlives the backend.
CoreBackend::~CoreBackend() {
  sync_.Shutdown();
}

ModeFileResult CoreBackend::ReadModeFile(const std::string& path) {
  return dsp::ReadModeFile(ctx_, path);
}

ModeFileResult CoreBackend::WriteModeFile(const std::string& path) {
  return dsp::WriteModeFile(ctx_, path);
}

namespace {

// The processor's USB device (hidapi, with udev arrival and removal) and the TCP link.
class LinkBackend final : public CoreBackend {
 public:
  // hid_ is declared, and so initialised, before link_, which takes *hid_ by reference.
  explicit LinkBackend(DspContext& ctx)
      : CoreBackend(ctx),
        hid_(MakeHidapiBackend()),
        link_(ctx, *hid_),
        sink_([this](bool arrived, const std::string& path) {
          std::lock_guard lock(handlerMutex_);
          if (handler_) handler_(arrived, path);
        }) {}
  // Notices are stopped and the runner is shut down here, because link_ and hid_ are destroyed
  // before ~CoreBackend runs.
  ~LinkBackend() override {
    hid_->StopNotices();
    sync_.Shutdown();
  }
  bool Connected() const override { return link_.Connected(); }
  LinkKind Kind() const override { return link_.Kind(); }
  bool ConnectUsb() override { return link_.ConnectUsb(); }
  int ConnectNetwork(const std::string& address, uint16_t port, std::stop_token stop) override {
    return link_.ConnectNetwork(address, port, std::move(stop));
  }
  void Disconnect(bool notify) override { link_.Disconnect(notify); }
  std::string UsbDevicePath() const override { return link_.UsbDevicePath(); }
  void UsbRemoved() override { link_.UsbRemoved(); }
  // Notices are stopped before the handler is replaced and restarted only for a non-empty handler,
  // so passing an empty handler leaves them off.
  void SetDeviceNotices(std::function<void(bool, std::string)> handler) override {
    hid_->StopNotices();
    {
      std::lock_guard lock(handlerMutex_);
      handler_ = std::move(handler);
    }
    if (handler_) hid_->StartNotices(&sink_);
  }

 private:
  std::unique_ptr<HidBackend> hid_;
  DeviceLink link_;
  FunctionNoticeSink sink_;
  std::mutex handlerMutex_;  // guards handler_ against the notice thread
  std::function<void(bool, std::string)> handler_;
};

}  // namespace

std::unique_ptr<ConsoleBackend> MakeDeviceBackend(DspContext& ctx) {
  return std::make_unique<LinkBackend>(ctx);
}

}  // namespace dsp::gui
