/*
 * Implements the test doubles and the registry. ScriptedDialogs replays queued answers and file
 * names and records every prompt. SimBackend joins the console's context to an in-process
 * simulator through a SimLink that it swaps in and out under linkMutex_. The fixtures build a
 * console on a temporary settings file and connect it over USB, and they read the simulator's
 * command log through Received. Test classes register into a map during static initialisation, and
 * RunRegisteredTests runs one of them or all of them.
 */
#include "gui_test_support.h"

#include <QApplication>
#include <QtTest>
#include <map>

#include "app/main_window.h"
#include "protocol/wire.h"
#include "protocol/write_path.h"

namespace dsp::gui::test {

Answer ScriptedDialogs::Ask(QWidget*, const QString& caption, const QString& text,
                            bool withCancel) {
  questions.push_back({caption, text, withCancel});
  // With no answer queued every question is answered No, so a test that scripts nothing declines
  // everything.
  if (answers.empty()) return Answer::No;
  const Answer a = answers.front();
  answers.pop_front();
  return a;
}

Answer ScriptedDialogs::Choose(QWidget* w, const QString& caption, const QString& text,
                               const QString& first, const QString& second) {
  choices.push_back({first, second});
  return Ask(w, caption, text, true);
}

void ScriptedDialogs::Message(QWidget*, const QString& caption, const QString& text, BoxIcon) {
  messages.push_back({caption, text, false});
  if (onMessage) onMessage();
}

QString ScriptedDialogs::OpenFile(QWidget*, const QString& filter) {
  ++fileDialogs;
  filters << filter;
  // An empty queue gives an empty path, the cancelled case, but the dialog is still counted and
  // its filter kept.
  if (files.empty()) return {};
  QString f = files.front();
  files.pop_front();
  return f;
}

QString ScriptedDialogs::SaveFile(QWidget* w, const QString&, const QString&, const QString& f) {
  // A save dialog counts and queues like an open dialog, and its last argument is recorded as the
  // filter.
  return OpenFile(w, f);
}

SimBackend::SimBackend(DspContext& ctx, dspsim::SimIdentity identity)
    : CoreBackend(ctx), sim(std::move(identity)) {}

SimBackend::~SimBackend() {
  sync_.Shutdown();
  Close();
}

void SimBackend::Open(LinkKind kind) {
  // Any earlier link is dropped first, so opening twice leaves one live link.
  Close();
  ctx_.linkKind = kind;
  ctx_.replyEvent.Set();
  auto link = std::make_shared<dsp::test::SimLink>(ctx_, sim, kind, linkCloseAfter);
  ctx_.SetTransport(link);
  {
    std::lock_guard lock(linkMutex_);
    link_ = std::move(link);
  }
  // Tests open and close the link behind the window's back; it follows as it follows a real
  // link's close.
  ctx_.Events().StateChanged();
}

void SimBackend::Close() {
  std::shared_ptr<dsp::test::SimLink> link;
  {
    std::lock_guard lock(linkMutex_);
    // link_ is emptied under the lock, so Connected reports false from here on; the teardown below
    // runs unlocked.
    link.swap(link_);
  }
  if (!link) return;
  ctx_.SetTransport(nullptr);
  ctx_.ClearStatus();
  // Status and queued packets are cleared, so a later link starts without them.
  ctx_.sendQueue.Clear();
  link.reset();  // joins its reader (outside the lock: it may wait for the window)
  ctx_.Events().StateChanged();
}

bool SimBackend::ConnectUsb() {
  Record("ConnectUsb");
  // On a failed attempt the kind is still set to USB, so Kind reports the link that was tried.
  if (Connected() && Kind() == LinkKind::Usb) return false;
  ctx_.linkKind = LinkKind::Usb;
  if (!usbPresent) return false;
  Open(LinkKind::Usb);
  return true;
}

int SimBackend::ConnectNetwork(const std::string& address, uint16_t port, std::stop_token stop) {
  Record("ConnectNetwork " + address + ":" + std::to_string(port));
  // A set networkAttempt takes precedence over networkResult; on both of these paths no simulator
  // link is opened and any current one is closed.
  if (networkAttempt) {
    Close();
    ctx_.linkKind = LinkKind::Network;
    return networkAttempt(address, port, std::move(stop));
  }
  if (networkResult != 1) {
    Close();
    ctx_.linkKind = LinkKind::Network;
    return networkResult;
  }
  Open(LinkKind::Network);
  return 1;
}

void SimBackend::Disconnect(bool notify) {
  Record(notify ? "Disconnect notify" : "Disconnect");
  if (notify && Connected()) SendCommand(ctx_, {cmd::kGoodbye});
  // Whatever waits in the send queue, the goodbye included, reaches the link before it closes.
  PumpQueue();
  Close();
}

std::string SimBackend::UsbDevicePath() const {
  return Connected() && Kind() == LinkKind::Usb ? usbPath : std::string();
}

void SimBackend::UsbRemoved() {
  Record("UsbRemoved");
  Close();
}

void SimBackend::StartFullRead() {
  Record("StartFullRead");
  CoreBackend::StartFullRead();
}

void SimBackend::PumpQueue() {
  std::shared_ptr<dsp::test::SimLink> link;
  {
    std::lock_guard lock(linkMutex_);
    link = link_;
  }
  // Packets are popped even with no link, so the queue is emptied either way.
  while (auto p = ctx_.sendQueue.PopFront()) {
    if (link) link->WritePacket(p->Bytes());
  }
}

QStringList SimBackend::Received() const {
  QStringList out;
  for (const auto& p : sim.CommandLog()) out << QString::fromStdString(HexBytes(p));
  return out;
}

void SimBackend::Record(std::string call) {
  std::lock_guard lock(linkMutex_);
  calls.push_back(std::move(call));
}

bool SimBackend::Called(const std::string& call) const {
  std::lock_guard lock(linkMutex_);
  return std::find(calls.begin(), calls.end(), call) != calls.end();
}

LinkTiming EventBoundTiming() {
  // Starts from the quick pauses and restores only the five time-outs from a default LinkTiming.
  LinkTiming t = QuickTiming();
  const LinkTiming real;
  t.replyWait = real.replyWait;
  t.silence = real.silence;
  t.syncGuard = real.syncGuard;
  t.connect = real.connect;
  t.usbReaderJoin = real.usbReaderJoin;
  return t;
}

ConsoleFixture::ConsoleFixture(dspsim::SimIdentity identity, LinkTiming timing)
    : ctx(timing),
      settings(std::make_unique<SettingsStore>(dir.filePath(QStringLiteral("settings.ini")))),
      backend(ctx, std::move(identity)) {
  app = std::make_unique<ConsoleApp>(ctx, *settings, dialogs, backend,
                                     LanguageTablesIn(QStringLiteral(DSP_SOURCE_DIR "/data/lang")));
}

ConsoleFixture::~ConsoleFixture() {
  // The app goes first, while the backend, dialogs and context it was built on still exist.
  app.reset();
}

MainWindow& ConsoleFixture::Start() {
  return app->Start(false);
}

ConnectedConsole::ConnectedConsole(int language, LinkTiming timing) : ConsoleFixture({}, timing) {
  settings->SetLanguage(language);
  backend.usbPresent = true;
  window = &Start();
  backend.ConnectUsb();
  WindowProbe::ConnectionTail(*window, 100);
}

PageRig::PageRig(int language) {
  f.settings->SetLanguage(language);
  window = &f.Start();
  f.backend.usbPresent = true;
  f.backend.ConnectUsb();
  // Everything sent while connecting counts as taken, so the first TakeSent returns only later
  // commands.
  taken = f.Sent().size();
}

QStringList PageRig::TakeSent() {
  const QStringList all = f.Sent();
  // With 5 commands taken and 8 logged, this returns the last 3 and sets taken to 8.
  const QStringList fresh = all.mid(taken);
  taken = all.size();
  return fresh;
}

QStringList PageRig::TakeSent(const QString& prefix) {
  QStringList out;
  for (const QString& s : TakeSent())
    if (s.startsWith(prefix)) out << s;
  return out;
}

namespace {
std::map<std::string, TestFactory>& Tests() {
  // A function-local static, so registrations made during static initialisation in other files
  // find the map already built.
  static std::map<std::string, TestFactory> tests;
  return tests;
}
}  // namespace

TestRegistration::TestRegistration(const char* name, TestFactory factory) {
  Tests()[name] = std::move(factory);
}

}  // namespace dsp::gui::test

// Runs the test class registered under argv[1] (all of them without an argument).
int RunRegisteredTests(int argc, char** argv) {
  using namespace dsp::gui::test;
  QStringList args;
  for (int i = 0; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
  std::string only;
  // A first argument not starting with '-' names a test class; it is removed so that QTest sees
  // only its own options.
  if (args.size() > 1 && !args[1].startsWith('-')) {
    only = args[1].toStdString();
    args.removeAt(1);
  }
  int failed = 0;
  bool found = false;
  // The map visits the classes in name order; each run gets a fresh object, and the failure counts
  // are summed.
  for (auto& [name, factory] : Tests()) {
    if (!only.empty() && name != only) continue;
    found = true;
    auto object = factory();
    failed += QTest::qExec(object.get(), args);
  }
  // 2 signals that no class matched the given name.
  return found ? failed : 2;
}
