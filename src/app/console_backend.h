// What the console asks of the link, the transfer sequences and the mode files. The program wires
// it to the real device link; tests give a double.
#pragma once

#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>

#include "presets/mode_file.h"
#include "protocol/sync.h"
#include "protocol/transport.h"

namespace dsp::gui {

class ConsoleBackend {
 public:
  virtual ~ConsoleBackend() = default;

  virtual bool Connected() const = 0;
  virtual LinkKind Kind() const = 0;
  // Switches to USB and opens the processor's HID device; false when there is none.
  virtual bool ConnectUsb() = 0;
  // Closes an open USB link without notice, switches to the network and connects: 1 on success,
  // 0 when no socket could be made, else the socket layer's error code. Runs on a thread of
  // its own while the window goes on; a stop request ends the attempt early.
  virtual int ConnectNetwork(const std::string& address, uint16_t port, std::stop_token stop) = 0;
  // notify: tell the processor (command 8A) before closing.
  virtual void Disconnect(bool notify) = 0;
  // The path of the open USB device (empty when none) and its removal.
  virtual std::string UsbDevicePath() const = 0;
  virtual void UsbRemoved() = 0;
  // Device arrival (true) and removal (false, with the device path) notices; may be called from
  // any thread.
  virtual void SetDeviceNotices(std::function<void(bool arrived, std::string path)> handler) = 0;

  // Whole-image sequences; each ends by posting TransferEnded.
  virtual void StartFullRead() = 0;
  virtual void StartFullWrite() = 0;
  // In place of the full read after a connection: the console's own setting to the processor.
  virtual void StartSettingSend() = 0;
  // How the last full read and the last full write or send ended (valid once their
  // TransferEnded arrived).
  virtual FullReadResult LastFullRead() const = 0;
  virtual FullWriteResult LastFullWrite() const = 0;

  // Mode files. A refused read changes nothing.
  virtual ModeFileResult ReadModeFile(const std::string& path) = 0;
  virtual ModeFileResult WriteModeFile(const std::string& path) = 0;
};

}  // namespace dsp::gui
