// Doubles and helpers for the window tests: a scripted answer seam, a backend double that acts
// like a link (it posts the end of a transfer as a real sequence would), and a registry of test
// classes so one program runs them by name.
#pragma once

#include <QObject>
#include <QStringList>
#include <QTemporaryDir>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <vector>

#include "app/console_app.h"
#include "app/console_backend.h"
#include "app/device_backend.h"
#include "app/main_window.h"
#include "app/settings_store.h"
#include "app/user_dialogs.h"
#include "protocol/context.h"
#include "sim/processor.h"
#include "sim_link.h"
#include "test_support.h"

namespace dsp::gui::test {

// Answers questions and file dialogs from queues and records everything asked.
class ScriptedDialogs final : public UserDialogs {
 public:
  struct Asked {
    QString caption, text;
    bool withCancel;
  };
  std::deque<Answer> answers;  // empty: No
  std::deque<QString> files;   // empty: cancelled
  std::vector<Asked> questions;
  std::vector<QStringList> choices;  // the named choices of every Choose, in order
  std::vector<Asked> messages;
  int fileDialogs = 0;
  QStringList filters;              // of every file dialog, in order
  std::function<void()> onMessage;  // runs inside Message (e.g. to check state while it is open)

  Answer Ask(QWidget*, const QString& caption, const QString& text, bool withCancel) override;
  // Recorded among the questions (with Cancel), its two choices in choices.
  Answer Choose(QWidget*, const QString& caption, const QString& text, const QString& first,
                const QString& second) override;
  void Message(QWidget*, const QString& caption, const QString& text, BoxIcon) override;
  QString OpenFile(QWidget*, const QString&) override;
  QString SaveFile(QWidget*, const QString&, const QString&, const QString&) override;
};

// The console's backend on the in-process simulator: the real sequences, dispatcher and mode
// files, with the link replaced by a direct connection to a SimProcessor. It records what the
// console asked of the link.
class SimBackend final : public CoreBackend {
 public:
  explicit SimBackend(DspContext& ctx, dspsim::SimIdentity identity = {});
  ~SimBackend() override;
  dspsim::SimProcessor sim;
  bool usbPresent = false;
  int networkResult = 1;   // what a network attempt returns (1: connected)
  int linkCloseAfter = 0;  // > 0: each link opened drops after that many commands
  // When set, network attempts go here instead (a real socket, say); it returns their result.
  std::function<int(const std::string&, uint16_t, std::stop_token)> networkAttempt;
  std::string usbPath = "/dev/hidraw3";
  std::vector<std::string> calls;
  std::function<void(bool, std::string)> notices;

  bool Connected() const override {
    std::lock_guard lock(linkMutex_);
    return link_ && link_->IsOpen();
  }
  LinkKind Kind() const override { return ctx_.linkKind; }
  bool ConnectUsb() override;
  // Runs on the console's connect thread.
  int ConnectNetwork(const std::string& address, uint16_t port, std::stop_token stop) override;
  void Disconnect(bool notify) override;
  std::string UsbDevicePath() const override;
  void UsbRemoved() override;
  void SetDeviceNotices(std::function<void(bool, std::string)> handler) override {
    notices = std::move(handler);
  }
  void StartFullRead() override;
  // Network writes wait in the send queue for a writer thread; tests pass them on with this.
  void PumpQueue();
  // The commands the processor received, as hex, oldest first.
  QStringList Received() const;
  bool Called(const std::string& call) const;

 private:
  void Record(std::string call);
  void Open(LinkKind kind);
  void Close();
  mutable std::mutex
      linkMutex_;  // guards link_ and calls (network attempts run on their own thread)
  std::shared_ptr<dsp::test::SimLink> link_;
};

// The link's durations with every pause and poll a hundred times shorter, which the console
// tests use so that they run in milliseconds. Its time-outs are as short: a test that drives a
// whole transfer or many acknowledged writes must not use it, since a loaded machine holds a
// reply back longer than that and the console then rightly gives up.
inline LinkTiming QuickTiming() {
  return LinkTiming{}.Scaled(0.01);
}
// The same pauses and polls, with the time-outs (reply wait, silence, synchronisation guard,
// connection attempt, reader join) at their real lengths: each of them only bounds a wait that
// ends with the reply or event it waits for, so a test whose processor answers never waits on
// them, however busy the machine.
LinkTiming EventBoundTiming();

// One console on a temporary settings file, with the doubles above.
struct ConsoleFixture {
  explicit ConsoleFixture(dspsim::SimIdentity identity = {}, LinkTiming timing = QuickTiming());
  ~ConsoleFixture();
  MainWindow& Start();
  QStringList Sent() const { return backend.Received(); }

  QTemporaryDir dir;
  DspContext ctx;
  std::unique_ptr<SettingsStore> settings;
  ScriptedDialogs dialogs;
  SimBackend backend;
  std::unique_ptr<ConsoleApp> app;
};

// A console that found the processor on USB at start-up, connected and ran its first full read.
struct ConnectedConsole : ConsoleFixture {
  explicit ConnectedConsole(int language = kChinese, LinkTiming timing = QuickTiming());
  MainWindow* window = nullptr;
};

// A console connected over USB after start-up (no first full read), for the page tests.
// TakeSent() hands out the commands the processor received since the last call.
struct PageRig {
  explicit PageRig(int language = kChinese);
  // Shows a page; what its display sent is taken.
  template <typename Page>
  Page* Show(int dialogId, int argument = 0) {
    auto* page = qobject_cast<Page*>(window->ShowPage(dialogId, argument));
    TakeSent();
    return page;
  }
  QStringList TakeSent();
  // Only the commands starting with prefix.
  QStringList TakeSent(const QString& prefix);

  ConsoleFixture f;
  MainWindow* window = nullptr;
  qsizetype taken = 0;
};

// The window's event handlers, called the way the timers, the device notices and the link
// call them.
struct WindowProbe {
  static void ConnectionTail(MainWindow& w, int balloonMs) { w.ConnectionTail(balloonMs); }
  static void OnLinkMessage(MainWindow& w, ConsoleMessage m, uintptr_t p) { w.OnLinkMessage(m, p); }
  static void OnUsbArrival(MainWindow& w) { w.OnUsbArrival(); }
  static void OnUsbRemoval(MainWindow& w, const QString& path) { w.OnUsbRemoval(path); }
  static void OnLevelPoll(MainWindow& w) { w.OnLevelPoll(); }
  static void NotifyTray(MainWindow& w, const QString& text, const QString& title, int ms) {
    w.NotifyTray(text, title, ms);
  }
  static void RemoveTrayNotice(MainWindow& w) { w.RemoveTrayNotice(); }
  static void RelabelRibbon(MainWindow& w) { w.RelabelRibbon(); }
  static void OnCategoryChanged(MainWindow& w, int category) { w.OnCategoryChanged(category); }
  static bool VersionMessageArmed(const MainWindow& w) { return w.versionMessageArmed_; }
};

// The ribbon's widgets, for tests that act on them as a user would.
struct RibbonProbe {
  using Controls = ConsoleRibbon::CategoryControls;
  static Controls& Category(MainWindow& w, int category) {
    return w.Ribbon().Twin(category);  // built on first use, as the tab builds it
  }
  static Controls& Shown(MainWindow& w) { return Category(w, w.Ribbon().ShownCategory()); }
  static QPushButton* Command(MainWindow& w, CommandButton b) { return w.Ribbon().commands_[b]; }
  static QMenu* AppMenu(MainWindow& w) { return w.Ribbon().appMenu_; }
  static QAction* UsbItem(MainWindow& w) { return w.Ribbon().usbAction_; }
  static QTabBar* Tabs(MainWindow& w) { return w.Ribbon().tabs_; }
};

// Registration of test classes by file name.
using TestFactory = std::function<std::unique_ptr<QObject>()>;
struct TestRegistration {
  TestRegistration(const char* name, TestFactory factory);
};
#define DSP_GUI_TEST(Class, fileName)                               \
  static const ::dsp::gui::test::TestRegistration kRegister##Class( \
      fileName, [] { return std::make_unique<Class>(); })

}  // namespace dsp::gui::test
