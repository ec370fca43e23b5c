/*
 * Runs the console's single link attempt and relays link events onto this object's thread. The
 * constructor installs a QtConsoleEvents object into the context that turns link callbacks into
 * this class's signals, and sends device-monitor notices through a queued call. ConnectNetwork
 * closes any open link, keeps the attempt in pending_ and runs the backend's connect on
 * connectThread_; the result is posted back to FinishConnect, which joins the thread, calls done
 * and, on 1, records the address and port. Every close passes through WithLinkReleased, which
 * brackets it with BeginRelease and EndRelease.
 */
#include "app/connection_controller.h"

#include "app/console_app.h"
#include "app/console_backend.h"
#include "app/qt_console_events.h"
#include "app/secondary_window.h"
#include "protocol/context.h"

#if DSP_HAVE_SIM
#include "sim/net_server.h"
#include "sim/processor.h"
#include "util/thread_name.h"
#endif

namespace dsp::gui {

// The built-in processor: a simulator in this process, reached through the same network path
// as a real processor.
#if DSP_HAVE_SIM
struct BuiltInProcessor {
  dspsim::SimProcessor processor;
  // The processor is declared first, so it is built before the server that takes it and destroyed
  // after it.
  dspsim::SimNetServer server{processor};
};
#else
struct BuiltInProcessor {};
#endif

ConnectionController::ConnectionController(ConsoleApp& app, QObject* parent)
    : QObject(parent), app_(app) {
  events_ = std::make_unique<QtConsoleEvents>(
      this, [this](ConsoleMessage m, uintptr_t w) { emit LinkMessage(m, w); },
      [this](uint8_t a, uint8_t b, uint8_t c) { emit ProcessorErrorReported(a, b, c); },
      [this](LinkProblem p, const std::string& text) { emit LinkProblemFound(p, text); });
  events_->SetStateHandler([this] { emit StateChanged(); });
  // The context reports through events_ until the destructor sets it back to nullptr.
  app_.Context().SetEvents(events_.get());
  app_.Backend().SetDeviceNotices([this](bool arrived, std::string path) {
    // Notices come from the device monitor's thread; handle them on ours.
    QMetaObject::invokeMethod(
        this,
        [this, arrived, path] {
          if (arrived) {
            UsbArrived();
          } else {
            UsbRemoved(QString::fromStdString(path));
          }
        },
        Qt::QueuedConnection);
  });
}

ConnectionController::~ConnectionController() {
  // Order matters: the attempt stops and events are detached, then the simulator closes, and only
  // then are the context's events and the device notices unhooked.
  Shutdown();
  simulator_.reset();  // its connection closes while no message is delivered
  app_.Context().SetEvents(nullptr);
  app_.Backend().SetDeviceNotices({});
}

void ConnectionController::Shutdown() {
  StopConnecting();
  events_->Detach();
}

bool ConnectionController::TryUsb() {
  // Already connected another way (the simulator), or on the way there.
  if (connecting_ || app_.Backend().Connected()) return false;
  return app_.Backend().ConnectUsb();
}

void ConnectionController::ConnectNetwork(const QString& address, uint16_t port,
                                          std::function<void(int)> done, bool remember) {
  if (connecting_) {
    // A second attempt while one runs gets done(0) at once; the running attempt is left as it is.
    if (done) done(0);
    return;
  }
  WithLinkReleased([this] {
    // The open link closes without notice before the new attempt starts.
    if (app_.Backend().Connected()) app_.Backend().Disconnect(false);
  });
  connecting_ = true;
  pending_ = {address, port, remember, std::move(done)};
  emit ConnectingChanged();
  // The host is turned into a std::string before the thread starts; the stop token lets
  // CancelConnect and StopConnecting end the attempt.
  connectThread_ = std::jthread([this, host = address.toStdString(), port](std::stop_token stop) {
    NameThisThread("net-connect");
    const int r = app_.Backend().ConnectNetwork(host, port, stop);
    // The result is posted queued, so FinishConnect runs on this object's thread while the worker
    // ends.
    QMetaObject::invokeMethod(
        this, [this, r] { FinishConnect(r); }, Qt::QueuedConnection);
  });
}

void ConnectionController::CancelConnect() {
  // Only asks the thread to stop; it still posts its result, so done still follows.
  if (connecting_) connectThread_.request_stop();
}

void ConnectionController::StopConnecting() {
  if (!connectThread_.joinable()) return;
  connectThread_.request_stop();
  connectThread_.join();
}

void ConnectionController::FinishConnect(int result) {
  if (connectThread_.joinable()) connectThread_.join();  // it has posted this and is ending
  connecting_ = false;
  // pending_ is emptied before done runs, so an attempt started from done keeps its own pending_.
  PendingConnect attempt = std::move(pending_);
  pending_ = {};
  if (attempt.done) attempt.done(result);
  emit ConnectingChanged();
  // Only 1 counts as connected; any other code leaves address_ and port_ at the last success.
  if (result != 1) return;
  address_ = attempt.address;
  port_ = attempt.port;
  if (attempt.remember) {
    app_.Settings().SetIpPort(attempt.port);
    app_.Settings().SetIpAddr(attempt.address);
  }
  emit NetworkConnected();
}

void ConnectionController::UsbArrived() {
  ConsoleBackend& link = app_.Backend();
  if (connecting_ || link.Connected()) return;
  if (!link.ConnectUsb()) return;
  emit UsbConnected();
}

void ConnectionController::UsbRemoved(const QString& path) {
  ConsoleBackend& link = app_.Backend();
  // A USB removal never touches an open network link.
  if (link.Connected() && link.Kind() == LinkKind::Network) return;
  app_.Context().Debug("removed!\n");
  const QString open = QString::fromStdString(link.UsbDevicePath());
  // Only the removal of the open device closes the link, comparing paths without case; with no USB
  // device open the path is empty and nothing happens.
  if (open.isEmpty() || open.compare(path, Qt::CaseInsensitive) != 0) return;
  WithLinkReleased([&link] { link.UsbRemoved(); });
  emit UsbDisconnected();
}

void ConnectionController::WithLinkReleased(const std::function<void()>& close) {
  events_->BeginRelease();
  close();
  events_->EndRelease();
}

void ConnectionController::Close(bool notify) {
  WithLinkReleased([this, notify] { app_.Backend().Disconnect(notify); });
}

ConnectionController::SimulatorStart ConnectionController::ConnectSimulator(
    std::function<void(int)> done) {
#if DSP_HAVE_SIM
  // The simulator is made once; if its server cannot start, nothing is kept and the next call
  // tries again.
  if (!simulator_) {
    auto p = std::make_unique<BuiltInProcessor>();
    if (p->server.Start() != 0) return SimulatorStart::CannotStart;
    simulator_ = std::move(p);
  }
  // Its port changes with every run, so it is not remembered as the processor's address.
  ConnectNetwork(QStringLiteral("127.0.0.1"), simulator_->server.Port(), std::move(done), false);
  return SimulatorStart::Started;
#else
  (void)done;
  return SimulatorStart::Unavailable;
#endif
}

bool ConnectionController::LinkIsSimulated() const {
#if DSP_HAVE_SIM
  // A network link to another loopback port, or to a remote address, does not count as the
  // simulator.
  return simulator_ && app_.Backend().Connected() && app_.Backend().Kind() == LinkKind::Network &&
         address_ == QStringLiteral("127.0.0.1") && port_ == simulator_->server.Port();
#else
  return false;
#endif
}

}  // namespace dsp::gui
