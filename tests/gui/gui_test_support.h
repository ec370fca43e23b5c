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
#include <vector>

#include "app/console_app.h"
#include "app/console_backend.h"
#include "app/settings_store.h"
#include "app/user_dialogs.h"
#include "protocol/context.h"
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
  std::vector<Asked> messages;
  int fileDialogs = 0;
  std::function<void()> onMessage;  // runs inside Message (e.g. to check state while it is open)

  Answer Ask(QWidget*, const QString& caption, const QString& text, bool withCancel) override;
  void Message(QWidget*, const QString& caption, const QString& text, BoxIcon) override;
  QString OpenFile(QWidget*, const QString&) override;
  QString SaveFile(QWidget*, const QString&, const QString&, const QString&) override;
};

// A link double: connects when told a device is there, records what it was asked, and ends each
// whole-image transfer by posting TransferEnded through the context's events.
class FakeBackend final : public ConsoleBackend {
 public:
  explicit FakeBackend(DspContext& ctx) : ctx_(ctx) {}
  bool usbPresent = false;
  bool postTransferEnd = true;   // false: the transfer never ends (guard and removal tests)
  int commandVersion = 20;       // what the full read "finds"
  std::string usbPath = "/dev/hidraw3";
  bool readModeOk = true;
  std::vector<std::string> calls;

  bool Connected() const override { return connected_; }
  LinkKind Kind() const override { return ctx_.linkKind; }
  bool ConnectUsb() override;
  int ConnectNetwork(const std::string& address, uint16_t port) override;
  void Disconnect(bool notify) override;
  std::string UsbDevicePath() const override { return connected_ ? usbPath : std::string(); }
  void UsbRemoved() override;
  void SetDeviceNotices(std::function<void(bool, std::string)> handler) override {
    notices = std::move(handler);
  }
  void StartFullRead() override;
  void StartFullWrite() override;
  bool ReadModeFile(const std::string& path) override;
  bool WriteModeFile(const std::string& path) override;

  std::function<void(bool, std::string)> notices;
  // Records packets and answers each at once (sets the reply event), like a prompt processor.
  class Transport;
  std::shared_ptr<Transport> transport;

 private:
  void Open(LinkKind kind);
  DspContext& ctx_;
  bool connected_ = false;
};

// One console on a temporary settings file, with the doubles above.
struct ConsoleFixture {
  ConsoleFixture();
  ~ConsoleFixture();
  MainWindow& Start();
  QStringList Sent() const;  // hex of every packet written since the link opened

  QTemporaryDir dir;
  DspContext ctx;
  std::unique_ptr<SettingsStore> settings;
  ScriptedDialogs dialogs;
  FakeBackend backend;
  std::unique_ptr<ConsoleApp> app;
};

// Registration of test classes by file name.
using TestFactory = std::function<std::unique_ptr<QObject>()>;
struct TestRegistration {
  TestRegistration(const char* name, TestFactory factory);
};
#define DSP_GUI_TEST(Class, fileName) \
  static const ::dsp::gui::test::TestRegistration kRegister##Class(fileName, [] { return std::make_unique<Class>(); })

}  // namespace dsp::gui::test
