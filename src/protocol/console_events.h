// How link and sequence threads reach the console. The window implements it with queued calls
// onto its own thread; tests record the calls.
#pragma once

#include <cstdint>
#include <string_view>

namespace dsp {

enum class ConsoleMessage : int {
  LearnedKey = 1001,       // sent and awaited: wParam = learned key code
  TransferEnded = 1002,    // wParam 0 after a full read, 1 after a full write or send
  ProcessorSilent = 1003,  // the network processor fell silent and the link was closed
  HostBusy = 1007,         // the network processor serves another host
};

// Problems of the link that the user has to act on.
enum class LinkProblem : int {
  NoticeRegistration,  // USB arrival and removal cannot be watched; shown in an error box
  UsbPermission,       // the processor is plugged in but this user may not open it
};

class ConsoleEvents {
 public:
  virtual ~ConsoleEvents() = default;
  virtual void Post(ConsoleMessage message, uintptr_t wParam) = 0;
  // Blocks until the console has handled the message.
  virtual void Send(ConsoleMessage message, uintptr_t wParam) = 0;
  // The processor refused a command (reply 0A); shown once per run by the console.
  virtual void ProcessorError(uint8_t code, uint8_t command1, uint8_t command2) {
    (void)code, (void)command1, (void)command2;
  }
  // text is the line to show as it stands.
  virtual void LinkProblemFound(LinkProblem problem, std::string_view text) {
    (void)problem, (void)text;
  }
  // Something the console shows in its status changed behind its back: the link closed under a
  // reader, or the processor switched to another memory slot. The console refreshes its command
  // states on this instead of polling for them.
  virtual void StateChanged() {}
};

// Drops everything; the default until a console attaches.
class NullConsoleEvents final : public ConsoleEvents {
 public:
  void Post(ConsoleMessage, uintptr_t) override {}
  void Send(ConsoleMessage, uintptr_t) override {}
};

}  // namespace dsp
