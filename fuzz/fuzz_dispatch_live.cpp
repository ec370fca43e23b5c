// A stream of hostile replies dispatched into a console that is connected and running: a link
// that takes the Z-Wave acknowledgements, the room page following the filter memory, the console
// receiving learned keys and error reports. Afterwards the image the replies wrote is turned
// into the model and every parameter is formatted, as the pages and dspctl would. Nothing may
// crash or read out of bounds, and the learned-key table may change only where replies put
// bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "protocol/context.h"
#include "protocol/dispatcher.h"
#include "protocol/model_format.h"
#include "protocol/param_table.h"
#include "speakers/room.h"

namespace {

class OpenLink final : public dsp::LinkTransport {
 public:
  dsp::LinkKind Kind() const override { return dsp::LinkKind::Usb; }
  bool IsOpen() const override { return true; }
  int WritePacket(std::span<const uint8_t> bytes) override { return static_cast<int>(bytes.size()); }
};

class Console final : public dsp::ConsoleEvents {
 public:
  void Post(dsp::ConsoleMessage, uintptr_t) override {}
  void Send(dsp::ConsoleMessage, uintptr_t) override {}
};

dsp::DspContext& Live() {
  static dsp::DspContext ctx(dsp::LinkTiming{}.Scaled(0.001));
  static Console console;
  static bool ready = [] {
    ctx.SetEvents(&console);
    ctx.SetTransport(std::make_shared<OpenLink>());
    dsp::InstallRoomSettings(ctx);
    // Announcements (05/06) would start a full read on a thread of its own; counted here.
    ctx.SetDelayedFullReadHook([] {});
    return true;
  }();
  (void)ready;
  return ctx;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  dsp::DspContext& ctx = Live();
  const dsp::LearnedKeyTable keysBefore = ctx.learnedKeys.Get();
  bool keysTouched = false;
  // Packets: one length byte, then that many bytes (the last one may be cut short).
  for (size_t at = 0; at < size;) {
    const size_t length = std::min<size_t>(data[at], size - at - 1);
    const uint8_t* packet = data + at + 1;
    if (length >= 2 && (packet[1] == 0x60 || packet[1] == 0x62)) keysTouched = true;
    dsp::DispatchReply(ctx, packet, length);
    at += 1 + length;
  }
  if (!keysTouched && ctx.learnedKeys.Get() != keysBefore) std::abort();
  ctx.ImageToModel();
  for (const dsp::ParamRow* row : dsp::ParameterTable()) (void)dsp::FormatModelValue(ctx.model, *row);
  (void)dsp::CurrentRoomLayout(ctx);
  (void)dsp::LocatedOutputBox(ctx);
  return 0;
}
