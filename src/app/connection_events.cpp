// How the console follows the link: the first USB attempt, device arrival and removal, the end of
// a whole-image transfer, the link's fault messages, the polling timers and the tray notices.
#include <QApplication>
#include <QLabel>
#include <QSystemTrayIcon>
#include <QTimer>
#include <thread>
#include <utility>

#include "app/connection_controller.h"
#include "app/console_app.h"
#include "app/console_backend.h"
#include "app/main_window.h"
#include "app/secondary_window.h"
#include "app/strip_slider.h"
#include "app/user_dialogs.h"
#include "presets/mode_ops.h"
#include "protocol/context.h"
#include "protocol/param_keys.h"
#include "protocol/write_path.h"

namespace dsp::gui {

namespace {
constexpr int kArrivalBalloonMs = 4000;
constexpr int kConnectBalloonMs = 5000;
constexpr int kHostBusyMs = 3000;
}  // namespace

void MainWindow::ConnectUsb() {
  if (connection_->Connecting()) return;
  if (app_.Backend().Connected()) {
    app_.ShowInfo(app_.Text("已连接处理器", "A processor is already connected"), kRefusalMs);
    return;
  }
  if (connection_->TryUsb()) {
    ConnectionTail(kConnectBalloonMs);
  } else {
    app_.ShowInfo(app_.Text("未找到USB处理器", "No USB processor found"), kRefusalMs);
  }
}

void MainWindow::OnFirstAttempt() {
  timer1_.stop();
  if (connection_->TryUsb()) ConnectionTail(kConnectBalloonMs);
}

void MainWindow::ConnectionTail(int balloonMs) {
  const FirstTransfer first = ChooseFirstTransfer();
  if (first == FirstTransfer::None) return;
  NotifyTray(app_.Text("设备已连接，同步中……", "Device connected!"),
             app_.Text("信息", "Information"), balloonMs);
  UpdateCommandStates();
  app_.Context().Debug("Start thread:SynchronizeData\n");
  if (first == FirstTransfer::Send) {
    settingSend_ = true;
    app_.Context().pendingStoreSlot = -1;  // no file's name picks a memory for this setting
    app_.Backend().StartSettingSend();
  } else {
    app_.Backend().StartFullRead();
  }
  UpdateLevelPolling();
  timer4_.start(kPitchDisplayMs);
  app_.RunSyncDialog();
  UpdateCommandStates();
}

MainWindow::FirstTransfer MainWindow::ChooseFirstTransfer() {
  // The read that follows a connection replaces the console's setting: edits made without a
  // processor exist nowhere else, so they are not dropped unasked.
  if (!app_.Context().unsentEdits) return FirstTransfer::Read;
  const Answer a = app_.Dialogs().Choose(
      this, app_.Text("未发送的修改", "Edits not sent"),
      app_.Text("本机有在未连接处理器时所做的修改，处理器中没有这些修改。\n\n"
                "发送本机的设置：处理器中的设置将被本机的设置替换。\n"
                "读取处理器的设置：本机的这些修改将被放弃。\n"
                "取消：保持未连接，修改留在本机。",
                "The console holds edits made while no processor was connected; the processor "
                "does not have them.\n\n"
                "Send the console's setting: it replaces the processor's setting.\n"
                "Read the processor's setting: the console's edits are discarded.\n"
                "Cancel: stay disconnected; the edits stay in the console."),
      app_.Text("发送本机的设置", "Send the console's setting"),
      app_.Text("读取处理器的设置", "Read the processor's setting"));
  if (a == Answer::Cancel) {
    CloseLink(true);
    return FirstTransfer::None;
  }
  // The link may have gone while the question was open.
  if (!app_.Backend().Connected()) {
    UpdateCommandStates();
    return FirstTransfer::None;
  }
  return a == Answer::Yes ? FirstTransfer::Send : FirstTransfer::Read;
}

// The end of a setting send: the console's edits reached the processor only when every block
// was acknowledged. Otherwise the console keeps them and lets the processor go, so that the
// next connection asks again.
void MainWindow::FinishSettingSend() {
  if (!settingSend_) return;
  settingSend_ = false;
  ConsoleBackend& link = app_.Backend();
  // A processor speaking another command version got nothing; the version check below says so.
  if (link.Connected() && app_.Context().identity.Get().commandVersion != kRequiredCommandVersion)
    return;
  const FullWriteResult w = link.LastFullWrite();
  if (w.Complete()) {
    ShowFileNotice(
        app_.Text("本机的设置已发送到处理器", "The console's setting was sent to the processor"),
        false);
    return;
  }
  if (link.Connected()) {
    CloseLink(true);
    timer3_.stop();
    timer4_.stop();
  }
  const QString text =
      app_.Language() == kEnglish
          ? QStringLiteral(
                "The console's setting did not fully reach the processor (%1). The "
                "console keeps its edits and is disconnected; connect again to send "
                "them.")
                .arg(QString::fromStdString(Describe(w)))
          : QString::fromUtf8(
                "本机的设置没有完整发送到处理器（%1 个数据块中 %2 个已确认）。"
                "本机保留修改，连接已断开；重新连接即可再次发送。")
                .arg(kImageBlockCount)
                .arg(w.acknowledged);
  ShowFileNotice(text, true);
  app_.Dialogs().Message(this, app_.Text("错误", "Error"), text, BoxIcon::Warning);
}

void MainWindow::ConnectNetwork(const QString& address, uint16_t port,
                                std::function<void(int)> done, bool remember) {
  connection_->ConnectNetwork(address, port, std::move(done), remember);
}

void MainWindow::ConnectSimulator() {
  switch (connection_->ConnectSimulator()) {
    case ConnectionController::SimulatorStart::Started:
      return;
    case ConnectionController::SimulatorStart::CannotStart:
      app_.ShowInfo(app_.Text("模拟处理器无法启动", "The simulated processor cannot start"),
                    kRefusalMs);
      return;
    case ConnectionController::SimulatorStart::Unavailable:
      app_.ShowInfo(app_.Text("模拟处理器不可用", "The simulated processor is not available"),
                    kRefusalMs);
      return;
  }
}

bool MainWindow::Connecting() const {
  return connection_->Connecting();
}

void MainWindow::CancelConnect() {
  connection_->CancelConnect();
}

void MainWindow::OnUsbArrival() {
  connection_->UsbArrived();
}

void MainWindow::OnUsbRemoval(const QString& path) {
  connection_->UsbRemoved(path);
}

void MainWindow::OnNetworkConnected() {
  if (SecondaryWindow* w = app_.Secondary(SecondaryKind::NetworkConnection)) w->close();
  ConnectionTail(kConnectBalloonMs);
}

void MainWindow::OnUsbConnected() {
  app_.CloseSecondaryWindows();
  ConnectionTail(kArrivalBalloonMs);
}

void MainWindow::OnUsbDisconnected() {
  timer3_.stop();
  timer4_.stop();
  app_.CancelSyncDialog();
  NotifyTray(app_.Text("设备已断开!", "Device Disconnected!"), app_.Text("信息", "Information"),
             kConnectBalloonMs);
  UpdateCommandStates();
}

void MainWindow::CloseLink(bool notify) {
  connection_->Close(notify);
  UpdateCommandStates();
}

void MainWindow::OnLinkMessage(ConsoleMessage message, uintptr_t wParam) {
  switch (message) {
    case ConsoleMessage::LearnedKey:
      if (SecondaryWindow* w = app_.Secondary(SecondaryKind::RemoteStudy)) {
        w->OnLinkMessage(static_cast<int>(message), wParam);
      }
      return;
    case ConsoleMessage::TransferEnded: {
      app_.CancelSyncDialog();
      if (wParam == 1) {
        FinishFileWrite();
        FinishSettingSend();
      }
      // "Connected, syncing" is over either way.
      if (trayText_ == app_.Text("设备已连接，同步中……", "Device connected!")) RemoveTrayNotice();
      UpdateCommandStates();
      if (bulkRunning_) return;
      // A transfer cut short by a lost link still ends with this message; the identity it
      // would check is stale then, and there is no link left to close.
      if (!app_.Backend().Connected()) return;
      DspContext& ctx = app_.Context();
      const Identity id = ctx.identity.Get();
      if (id.commandVersion == kRequiredCommandVersion) {
        // Only the end of a full write stores a file's setting into the slot its name asked
        // for; a full read in between (a reconnect) must not store the processor's own setting.
        if (wParam == 1 && FinishPendingStore(ctx)) {
          UpdateCommandStates();
          ShowFileNotice(
              app_.Text("已载入文件并保存到机器模式 M%1", "File loaded and stored into memory M%1")
                  .arg(dsp::ClampSlot(ctx.currentMode) + 1),
              false);
        }
        RefreshAll();
        // A short pause before anything else goes to the processor after a whole transfer.
        std::this_thread::sleep_for(ctx.timing.sleep150);
        // Lost replies: the pages keep what they showed before, and the user must know that it
        // is not the processor's setting.
        bool readWhole = true;
        if (wParam == 0) {
          const FullReadResult read = app_.Backend().LastFullRead();
          readWhole = read.missingBlocks == 0;
          if (!readWhole) {
            const QString text =
                app_.Text(
                        "读取不完整：%1 个数据块（共 %2 个）没有收到，当前显示的不是机器的设置。",
                        "Incomplete read: %1 of %2 data blocks did not arrive; the console is not "
                        "showing the processor's setting.")
                    .arg(read.missingBlocks)
                    .arg(kImageBlockCount);
            app_.Dialogs().Message(this, app_.Text("错误", "Error"), text, BoxIcon::Warning);
          }
        }
        // A preset named at start waits for the connection's read (or the transfer that was
        // running); once the window has left this handler, since loading asks and transfers.
        if (readWhole && !fileToOpen_.isEmpty()) {
          QTimer::singleShot(0, this, [this, path = std::exchange(fileToOpen_, QString())] {
            LoadFilePath(path);
          });
        }
        return;
      }
      const QString text = QString::asprintf("E:%s_%02x 通信版本不匹配!", id.modelName.c_str(),
                                             static_cast<unsigned>(id.commandVersion & 0xFF));
      CloseLink(true);
      timer3_.stop();
      timer4_.stop();
      if (versionMessageArmed_) {
        versionMessageArmed_ = false;
        app_.Dialogs().Message(this, QString::fromUtf8("错误"), text, BoxIcon::Error);
        versionMessageArmed_ = true;
      }
      return;
    }
    case ConsoleMessage::ProcessorSilent:
      UpdateCommandStates();
      app_.Dialogs().Message(this, QString(),
                             app_.Text("主机超时，网络断开!", "Host timeout,Disconnected!"),
                             BoxIcon::None);
      return;
    case ConsoleMessage::HostBusy:
      app_.CancelSyncDialog();
      // The short text alone reads like a success; the second line says what to do.
      app_.ShowInfo(
          app_.Text("主机已连接其他设备，请先断开!\n"
                    "机器正被另一台主机使用：请关闭那台主机上连接机器的程序，再重新连接。",
                    "Host is connected!\n"
                    "The processor is in use by another host: close the program "
                    "connected to it there, then connect again."),
          kHostBusyMs);
      return;
  }
}

void MainWindow::OnLevelPoll() {
  DspContext& ctx = app_.Context();
  if (ctx.linkIdle && app_.Backend().Connected() && app_.Shared().peakPolling) {
    AskStatus(ctx);
  }
}

void MainWindow::OnPitchDisplay() {
  const int pitch = std::clamp(static_cast<int>(app_.Context().model.ModelInt(key::kPitch)), -5, 5);
  // Slider and titles repaint themselves when the value changed; an unchanged pitch costs nothing.
  ribbon_->ShowPitch(pitch);
  SetPitchTitle(pitch, true);
}

void MainWindow::NotifyTray(const QString& text, const QString& title, int ms) {
  trayText_ = text;
  if (QSystemTrayIcon::isSystemTrayAvailable()) {
    if (!tray_) {
      tray_ = new QSystemTrayIcon(QApplication::windowIcon(), this);
      // A click on the icon or the balloon takes the notice away at once.
      connect(tray_, &QSystemTrayIcon::activated, this, &MainWindow::RemoveTrayNotice);
      connect(tray_, &QSystemTrayIcon::messageClicked, this, &MainWindow::RemoveTrayNotice);
    }
    tray_->show();
    tray_->showMessage(title, text, QSystemTrayIcon::Information, ms);
  } else {
    notice_->setText(title + QStringLiteral(": ") + text);
    notice_->show();
  }
  timer990_.start(ms);
}

void MainWindow::RemoveTrayNotice() {
  timer990_.stop();
  trayText_.clear();
  if (tray_) tray_->hide();
  notice_->clear();
  notice_->hide();
}

}  // namespace dsp::gui
