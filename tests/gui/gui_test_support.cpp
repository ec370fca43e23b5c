#include "gui_test_support.h"

#include <QApplication>
#include <QtTest>
#include <map>

#include "app/main_window.h"
#include "protocol/wire.h"

namespace dsp::gui::test {

Answer ScriptedDialogs::Ask(QWidget*, const QString& caption, const QString& text,
                            bool withCancel) {
  questions.push_back({caption, text, withCancel});
  if (answers.empty()) return Answer::No;
  const Answer a = answers.front();
  answers.pop_front();
  return a;
}

void ScriptedDialogs::Message(QWidget*, const QString& caption, const QString& text, BoxIcon) {
  messages.push_back({caption, text, false});
  if (onMessage) onMessage();
}

QString ScriptedDialogs::OpenFile(QWidget*, const QString&) {
  ++fileDialogs;
  if (files.empty()) return {};
  QString f = files.front();
  files.pop_front();
  return f;
}

QString ScriptedDialogs::SaveFile(QWidget* w, const QString&, const QString&, const QString& f) {
  return OpenFile(w, f);
}

class FakeBackend::Transport final : public LinkTransport {
 public:
  Transport(DspContext& ctx, LinkKind kind) : ctx_(ctx), kind_(kind) {}
  LinkKind Kind() const override { return kind_; }
  bool IsOpen() const override { return open; }
  int WritePacket(std::span<const uint8_t> bytes) override {
    sent.append(QString::fromStdString(HexBytes(bytes)));
    ctx_.replyEvent.Set();
    return static_cast<int>(bytes.size());
  }
  QStringList sent;
  bool open = true;

 private:
  DspContext& ctx_;
  LinkKind kind_;
};

void FakeBackend::Open(LinkKind kind) {
  ctx_.linkKind = kind;
  // Commands go straight out on both kinds, so tests see them in order.
  ctx_.queueMode = false;
  transport = std::make_shared<Transport>(ctx_, kind);
  ctx_.SetTransport(transport);
  connected_ = true;
}

bool FakeBackend::ConnectUsb() {
  calls.push_back("ConnectUsb");
  ctx_.linkKind = LinkKind::Usb;
  if (!usbPresent) return false;
  Open(LinkKind::Usb);
  return true;
}

int FakeBackend::ConnectNetwork(const std::string& address, uint16_t port) {
  calls.push_back("ConnectNetwork " + address + ":" + std::to_string(port));
  Open(LinkKind::Network);
  return 1;
}

void FakeBackend::Disconnect(bool notify) {
  calls.push_back(notify ? "Disconnect notify" : "Disconnect");
  connected_ = false;
  if (transport) transport->open = false;
  ctx_.SetTransport(nullptr);
}

void FakeBackend::UsbRemoved() {
  calls.push_back("UsbRemoved");
  Disconnect(false);
  calls.pop_back();
}

void FakeBackend::StartFullRead() {
  calls.push_back("StartFullRead");
  Identity id = ctx_.identity.Get();
  id.commandVersion = commandVersion;
  id.modelName = "QM482";
  ctx_.identity.Set(id);
  if (postTransferEnd) {
    ctx_.parametersChanged = false;
    ctx_.Events().Post(ConsoleMessage::TransferEnded, 0);
  } else {
    ctx_.linkIdle = false;
  }
}

void FakeBackend::StartFullWrite() {
  calls.push_back("StartFullWrite");
  if (postTransferEnd) {
    ctx_.parametersChanged = false;
    ctx_.Events().Post(ConsoleMessage::TransferEnded, 1);
  }
}

bool FakeBackend::ReadModeFile(const std::string& path) {
  calls.push_back("ReadModeFile " + path);
  return readModeOk;
}

bool FakeBackend::WriteModeFile(const std::string& path) {
  calls.push_back("WriteModeFile " + path);
  return true;
}

ConsoleFixture::ConsoleFixture()
    : ctx(LinkTiming{}.Scaled(0.01)),
      settings(std::make_unique<SettingsStore>(dir.filePath(QStringLiteral("settings.ini")))),
      backend(ctx) {
  app = std::make_unique<ConsoleApp>(ctx, *settings, dialogs, backend,
                                     [](int) -> std::unique_ptr<DialogTexts> { return nullptr; });
}

ConsoleFixture::~ConsoleFixture() { app.reset(); }

MainWindow& ConsoleFixture::Start() { return app->Start(false); }

QStringList ConsoleFixture::Sent() const {
  return backend.transport ? backend.transport->sent : QStringList();
}

namespace {
std::map<std::string, TestFactory>& Tests() {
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
  if (args.size() > 1 && !args[1].startsWith('-')) {
    only = args[1].toStdString();
    args.removeAt(1);
  }
  int failed = 0;
  bool found = false;
  for (auto& [name, factory] : Tests()) {
    if (!only.empty() && name != only) continue;
    found = true;
    auto object = factory();
    failed += QTest::qExec(object.get(), args);
  }
  return found ? failed : 2;
}
