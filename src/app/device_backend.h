// The console's link to the processor as the program runs it: the transfer sequences and the
// mode files of the core, and a device link behind the console's seam.
#pragma once

#include <memory>

#include "app/console_backend.h"
#include "protocol/sync.h"

namespace dsp {
class DspContext;
}

namespace dsp::gui {

// Sequences and mode files; the link itself is left to the subclass.
class CoreBackend : public ConsoleBackend {
 public:
  explicit CoreBackend(DspContext& ctx);
  ~CoreBackend() override;

  void StartFullRead() override { sync_.StartFullRead(); }
  void StartFullWrite() override { sync_.StartFullWrite(); }
  void StartSettingSend() override { sync_.StartSettingSend(); }
  FullReadResult LastFullRead() const override { return sync_.LastRead(); }
  FullWriteResult LastFullWrite() const override { return sync_.LastWrite(); }
  ModeFileResult ReadModeFile(const std::string& path) override;
  ModeFileResult WriteModeFile(const std::string& path) override;
  SyncRunner& Sync() { return sync_; }

 protected:
  DspContext& ctx_;
  SyncRunner sync_;
};

std::unique_ptr<ConsoleBackend> MakeDeviceBackend(DspContext& ctx);

}  // namespace dsp::gui
