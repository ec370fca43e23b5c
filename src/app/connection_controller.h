// The console's side of the one connection to the processor, apart from any window: the network
// attempt on a thread of its own and its cancelling, USB arrival and removal, closing the link
// with the link's threads let go first, and the link's messages carried onto the user-interface
// thread. Windows listen to its signals and show what it reports.
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "protocol/console_events.h"

namespace dsp::gui {

class ConsoleApp;
class QtConsoleEvents;
struct BuiltInProcessor;

class ConnectionController final : public QObject {
  Q_OBJECT
 public:
  explicit ConnectionController(ConsoleApp& app, QObject* parent = nullptr);
  ~ConnectionController() override;

  // The network attempt: whatever is open closes first, without notice; the attempt runs on its
  // own thread, bounded by the timing table. done gets the result (1, or the socket layer's
  // code) before NetworkConnected. One attempt at a time: a second one is refused with 0.
  void ConnectNetwork(const QString& address, uint16_t port, std::function<void(int)> done,
                      bool remember);
  bool Connecting() const { return connecting_; }
  // The network processor last connected (empty before the first).
  QString Address() const { return address_; }
  uint16_t Port() const { return port_; }
  // The built-in processor: a simulator started in this process on a free loopback port the
  // first time, then reached like any network processor (its address is not remembered).
  // Started when the attempt began; otherwise done is never called.
  enum class SimulatorStart { Started, CannotStart, Unavailable };
  SimulatorStart ConnectSimulator(std::function<void(int)> done = {});
  // The open link is the one to the built-in processor.
  bool LinkIsSimulated() const;
  // Stops a running attempt; its done still follows (ECANCELED).
  void CancelConnect();
  // The first USB attempt of the program; true when the processor is connected now.
  bool TryUsb();
  // Closes the link from this thread; link threads waiting on the console are let go first.
  void Close(bool notify);
  // Every close started from this thread goes through here: a link thread that waits for the
  // console (a learned key) is let go first, and none waits until the close is over, so the
  // close can join the link's threads.
  void WithLinkReleased(const std::function<void()>& close);
  // Program end: the attempt in flight stops and the link's messages are no longer delivered.
  void Shutdown();
  // The platform's device notices (the device monitor's, carried onto this thread).
  void UsbArrived();
  void UsbRemoved(const QString& path);

 signals:
  void ConnectingChanged();
  // The link changed what the status shows behind the window's back (closed, another memory
  // slot, the first edit): changes that come while one notice waits are folded into it.
  void StateChanged();
  void NetworkConnected();  // an attempt succeeded (address remembered when asked)
  void UsbConnected();      // a processor plugged in was connected
  void UsbDisconnected();   // the open USB processor was unplugged and its link closed
  void LinkMessage(ConsoleMessage message, uintptr_t wParam);
  void ProcessorErrorReported(uint8_t code, uint8_t command1, uint8_t command2);
  void LinkProblemFound(LinkProblem problem, const std::string& text);

 private:
  void FinishConnect(int result);
  void StopConnecting();

  ConsoleApp& app_;
  std::unique_ptr<QtConsoleEvents> events_;
  bool connecting_ = false;
  struct PendingConnect {
    QString address;
    uint16_t port = 0;
    bool remember = false;
    std::function<void(int)> done;
  } pending_;
  QString address_;
  uint16_t port_ = 0;
  std::jthread connectThread_;                   // the network attempt in flight, if any
  std::unique_ptr<BuiltInProcessor> simulator_;  // once asked for
};

}  // namespace dsp::gui
