// Connections coming and going: start-up with a processor, arrival and removal, the end of a
// transfer with the right and the wrong command version, the guard, polling and the link's
// fault messages.
#include <QLabel>
#include <QtTest>
#include <cerrno>
#include <thread>

#include "app/main_window.h"
#include "app/network_dialog.h"
#include "app/sync_dialog.h"
#include "gui_test_support.h"
#include "link/net_transport.h"
#include "protocol/learning.h"
#include "silent_listener.h"

using namespace dsp;
using namespace dsp::gui;
using namespace dsp::gui::test;

// The Part's text, then what the user has to do.
const QString kHostBusyChinese = QString::fromUtf8(
    "主机已连接其他设备，请先断开!\n"
    "机器正被另一台主机使用：请关闭那台主机上连接机器的程序，再重新连接。");

// Calls back with every widget that is being shown, while it lives.
class ShowWatcher final : public QObject {
 public:
  explicit ShowWatcher(std::function<void(QObject*)> onShow) : onShow_(std::move(onShow)) {
    qApp->installEventFilter(this);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show) onShow_(watched);
    return false;
  }

 private:
  std::function<void(QObject*)> onShow_;
};

class ConnectionTest : public QObject {
  Q_OBJECT
 private slots:
  void StartWithProcessorPresentSynchronises() {
    ConsoleFixture f;
    f.backend.usbPresent = true;
    f.backend.sim.PressSlot(2, false);  // the processor runs M3
    // What the tray says at the moment the synchronisation dialog appears.
    bool dialogSeen = false;
    QString noticeDuringRead;
    MainWindow* window = nullptr;
    ShowWatcher watcher([&](QObject* shown) {
      if (dialogSeen || !qobject_cast<CSynDlg*>(shown) || !window) return;
      dialogSeen = true;
      noticeDuringRead = window->TrayNotice();
    });
    MainWindow& w = f.Start();
    window = &w;
    QTRY_VERIFY(f.backend.Called("StartFullRead"));
    QTRY_VERIFY(!f.app->OpenSyncDialog());
    QVERIFY(dialogSeen);
    QCOMPARE(noticeDuringRead, QString::fromUtf8("设备已连接，同步中……"));
    QCOMPARE(w.TrayNotice(), QString());  // the syncing notice ends with the read
    QCOMPARE(w.ConnectionText(), QString::fromUtf8("USB：已连接"));
    QCOMPARE(w.ModeText(), QString::fromUtf8("当前模式:M3"));
    QVERIFY(w.PollingTimersActive());
    QVERIFY(f.dialogs.messages.empty());
  }

  void WrongVersionDisconnectsWithOneBox() {
    dspsim::SimIdentity old;
    old.version = 17;
    ConsoleFixture f(old);
    f.backend.usbPresent = true;
    MainWindow& w = f.Start();
    f.backend.ConnectUsb();
    int boxesWhileOpen = 0;
    f.dialogs.onMessage = [&] {
      // A second mismatch while the box is open only disconnects.
      WindowProbe::OnLinkMessage(w, ConsoleMessage::TransferEnded, 0);
      boxesWhileOpen = static_cast<int>(f.dialogs.messages.size());
    };
    WindowProbe::ConnectionTail(w, 100);
    QCOMPARE(f.dialogs.messages.size(), size_t{1});
    QCOMPARE(boxesWhileOpen, 1);
    QCOMPARE(f.dialogs.messages[0].caption, QString::fromUtf8("错误"));
    QCOMPARE(f.dialogs.messages[0].text, QString::fromUtf8("E:QM482_11 通信版本不匹配!"));
    QVERIFY(!f.backend.Connected());
    QVERIFY(f.backend.Called("Disconnect notify"));
    QVERIFY(!w.PollingTimersActive());
    QVERIFY(WindowProbe::VersionMessageArmed(w));
    // Nothing left saying the device is connected and syncing.
    QCOMPARE(w.ConnectionText(), QString::fromUtf8("未连接"));
    QCOMPARE(w.TrayNotice(), QString());
  }

  void UnplugDuringReadClosesTheDialog() {
    ConsoleFixture f;
    f.backend.usbPresent = true;
    MainWindow& w = f.Start();
    dspsim::SimFaults stall;
    stall.silentAfter = 3;  // the read stalls
    f.backend.sim.SetFaults(stall);
    f.backend.ConnectUsb();
    QTimer::singleShot(30, [&] { f.backend.notices(false, "/DEV/HIDRAW3"); });
    WindowProbe::ConnectionTail(w, 100);  // returns when the dialog closed
    QVERIFY(!f.backend.Connected());
    QVERIFY(!w.PollingTimersActive());
    QCOMPARE(w.TrayNotice(), QString::fromUtf8("设备已断开!"));
    QVERIFY(f.dialogs.messages.empty());  // no guard box: the removal closed it
    QVERIFY(f.backend.Sync().WaitIdle(std::chrono::seconds(5)));
    QCoreApplication::processEvents();  // the cut-short read's end changes nothing
    QVERIFY(f.dialogs.messages.empty());
  }

  void RemovalOfAnotherDeviceOrOverNetworkIsIgnored() {
    ConsoleFixture f;
    f.backend.usbPresent = true;
    MainWindow& w = f.Start();
    f.backend.ConnectUsb();
    WindowProbe::ConnectionTail(w, 100);
    WindowProbe::OnUsbRemoval(w, "/dev/hidraw9");
    QVERIFY(f.backend.Connected());
    w.ConnectNetwork("127.0.0.1", 30303);
    QTRY_COMPARE(w.ConnectionText(), QString::fromUtf8("IP：已连接"));
    QCOMPARE(f.settings->IpAddr(), QStringLiteral("127.0.0.1"));
    WindowProbe::OnUsbArrival(w);  // plugging in while on the network changes nothing
    WindowProbe::OnUsbRemoval(w, "/dev/hidraw3");
    QVERIFY(f.backend.Connected());
    QCOMPARE(f.backend.Kind(), LinkKind::Network);
  }

  void NetworkDialogRemembersTheAddress() {
    ConsoleFixture f;
    f.settings->SetLanguage(kEnglish);
    MainWindow& w = f.Start();
    auto* dialog =
        qobject_cast<NetworkDialog*>(f.app->OpenSecondary(SecondaryKind::NetworkConnection));
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Connect IP"));
    QCOMPARE(dialog->Address(), QStringLiteral("192.168.1.123"));
    dialog->SetAddress("10.0.0.300");
    dialog->TryConnect();
    QCOMPARE(dialog->ResultText(),
             QStringLiteral("Connect failed. Error 0\nNot a valid address or port."));
    QVERIFY(!f.backend.Called("ConnectNetwork 10.0.0.300:30303"));
    f.backend.networkResult = 111;
    dialog->SetAddress("10.0.0.7");
    dialog->TryConnect();
    QTRY_COMPARE(dialog->ResultText(),
                 QStringLiteral("Connect failed. Error 111\nConnection refused: nothing listens at "
                                "this address and port."));
    QVERIFY(dialog->isVisible());
    QCOMPARE(f.backend.Kind(), LinkKind::Network);
    f.backend.networkResult = 1;
    dialog->TryConnect();
    QTRY_COMPARE(w.ConnectionText(), QStringLiteral("IP:Connected"));
    QVERIFY(f.backend.Called("ConnectNetwork 10.0.0.7:30303"));
    QTRY_VERIFY(!f.app->Secondary(SecondaryKind::NetworkConnection));
    dialog = qobject_cast<NetworkDialog*>(f.app->OpenSecondary(SecondaryKind::NetworkConnection));
    QCOMPARE(dialog->Address(), QStringLiteral("10.0.0.7"));
  }

  void LevelPollingOnlyWhenAsked() {
    ConsoleFixture f;
    f.backend.usbPresent = true;
    MainWindow& w = f.Start();
    f.backend.ConnectUsb();
    WindowProbe::ConnectionTail(w, 100);
    // The connection's full read holds the link busy (no polls) until it ends.
    QTRY_VERIFY_WITH_TIMEOUT(f.backend.Sync().Completed() >= 1 && f.backend.Sync().Idle(), 20000);
    const auto polls = [&] { return f.backend.sim.CountOf(0x0E); };
    const auto before = polls();
    WindowProbe::OnLevelPoll(w);
    QCOMPARE(polls(), before);  // PeakPolling off
    f.app->SetPeakPolling(true);
    WindowProbe::OnLevelPoll(w);
    QCOMPARE(polls(), before + 1);
    f.ctx.linkIdle = false;  // a transfer runs
    WindowProbe::OnLevelPoll(w);
    QCOMPARE(polls(), before + 1);
  }

  void GuardTimeOutClosesTheNetworkLink() {
    ConsoleFixture f;
    MainWindow& w = f.Start();
    dspsim::SimFaults slow;
    slow.latency = std::chrono::milliseconds(10);
    f.backend.sim.SetFaults(slow);
    w.ConnectNetwork("127.0.0.1", 30303);  // the scaled guard fires long before the read ends
    QTRY_COMPARE(f.dialogs.messages.size(), size_t{1});
    QCOMPARE(f.dialogs.messages[0].text, QString::fromUtf8("发生错误，与设备数据同步超时……"));
    QVERIFY(!f.backend.Connected());
  }

  void HostBusyAndSilence() {
    ConsoleFixture f;
    MainWindow& w = f.Start();
    WindowProbe::OnLinkMessage(w, ConsoleMessage::HostBusy, 0);
    QCOMPARE(f.app->InfoText(), kHostBusyChinese);
    f.app->SetLanguage(kEnglish);
    WindowProbe::OnLinkMessage(w, ConsoleMessage::HostBusy, 0);
    QCOMPARE(f.app->InfoText(),
             QStringLiteral("Host is connected!\nThe processor is in use by another host: close "
                            "the program connected to it there, then connect again."));
    f.app->SetLanguage(kChinese);
    WindowProbe::OnLinkMessage(w, ConsoleMessage::ProcessorSilent, 0);
    QCOMPARE(f.dialogs.messages.back().text, QString::fromUtf8("主机超时，网络断开!"));
    QCOMPARE(f.dialogs.messages.back().caption, QString());
  }

  void TrayNoticeGoesAwayByItselfOrOnClick() {
    ConsoleFixture f;
    MainWindow& w = f.Start();
    WindowProbe::NotifyTray(w, "a", "t", 20);
    QCOMPARE(w.TrayNotice(), QStringLiteral("a"));
    QTRY_COMPARE(w.TrayNotice(), QString());
    WindowProbe::NotifyTray(w, "b", "t", 60000);
    WindowProbe::RemoveTrayNotice(w);  // what a click does
    QCOMPARE(w.TrayNotice(), QString());
  }

  // Nothing answers at this address: the window goes on at once, the attempt can be given up by
  // closing the dialog, and left alone it ends with its time-out and says so in a text that fits.
  // A failed network attempt leaves the link on the network side, with nothing open: the next
  // USB arrival still connects over USB.
  void UsbArrivalAfterAFailedNetworkAttemptConnects() {
    ConsoleFixture f;
    MainWindow& w = f.Start();
    f.backend.networkResult = 111;
    int result = 0;
    w.ConnectNetwork(QStringLiteral("10.0.0.7"), 30303, [&result](int r) { result = r; });
    QTRY_COMPARE(result, 111);
    QCOMPARE(f.backend.Kind(), LinkKind::Network);
    QVERIFY(!f.backend.Connected());
    f.backend.usbPresent = true;
    WindowProbe::OnUsbArrival(w);
    QVERIFY(f.backend.Connected());
    QCOMPARE(f.backend.Kind(), LinkKind::Usb);
    QCOMPARE(w.ConnectionText(), QString::fromUtf8("USB：已连接"));
  }

  void ConnectingWhereNothingAnswersKeepsTheWindowGoing() {
    dsp::test::SilentListener silent;
    QVERIFY(silent.Ready());
    ConsoleFixture f;
    f.backend.networkAttempt = [&f](const std::string& address, uint16_t port,
                                    std::stop_token stop) {
      return dsp::NetConnect(f.ctx, {address, port}, std::move(stop));
    };
    f.settings->SetIpPort(silent.Port());
    MainWindow& w = f.Start();
    const auto openDialog = [&] {
      auto* d =
          qobject_cast<NetworkDialog*>(f.app->OpenSecondary(SecondaryKind::NetworkConnection));
      d->SetAddress("127.0.0.1");
      return d;
    };

    f.ctx.timing.connect = std::chrono::hours(1);
    auto* dialog = openDialog();
    dialog->TryConnect();
    QVERIFY(w.Connecting());  // back in the event loop while the attempt runs
    bool tick = false;
    QTimer::singleShot(0, [&] { tick = true; });
    QTRY_VERIFY(tick);
    QVERIFY(w.Connecting());
    dialog->close();  // gives the attempt up
    QTRY_VERIFY(!w.Connecting());
    QVERIFY(!f.backend.Connected());

    f.ctx.timing.connect = std::chrono::milliseconds(300);
    dialog = openDialog();
    dialog->TryConnect();
    QTRY_VERIFY_WITH_TIMEOUT(!w.Connecting(), 10000);
    QCOMPARE(dialog->ResultText(),
             QString::fromUtf8("错误%1，请确认IP地址和端口号正确!\n连接超时：该地址没有应答。")
                 .arg(ETIMEDOUT));
    QVERIFY(dialog->isVisible());
    QLabel* result = nullptr;
    for (QLabel* l : dialog->findChildren<QLabel*>())
      if (l->property(kControlIdProperty).toInt() == 1006) result = l;
    QVERIFY(result);
    QVERIFY(result->height() >= result->heightForWidth(result->width()));
    QVERIFY(dialog->rect().contains(result->geometry()));
    QVERIFY(!f.backend.Connected());
  }

  // A learned key on its way to the window while the user connects elsewhere: the old link
  // closes on the window's thread, and its reader must not be left waiting for that thread.
  void ReconnectingWhileAKeyWaitsForTheWindowDoesNotHang() {
    ConsoleFixture f;
    f.backend.usbPresent = true;
    MainWindow& w = f.Start();
    QVERIFY(f.backend.ConnectUsb());
    f.backend.sim.SetLearnDelay(std::chrono::milliseconds(0));
    dsp::StartLearning(f.ctx, 3);
    // Not running the window's events: the reader stores the key and then waits in Send.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (f.ctx.learnedKeys.Get()[3] == 0 && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    QVERIFY(f.ctx.learnedKeys.Get()[3] != 0);
    w.ConnectNetwork("127.0.0.1", 30303);
    QTRY_COMPARE(w.ConnectionText(), QString::fromUtf8("IP：已连接"));
  }

  // Link threads post and send from their own threads; Send waits for the window unless the
  // window is closing the link meanwhile.
  void SendFromALinkThreadReachesTheWindow() {
    ConsoleFixture f;
    f.Start();
    std::atomic<bool> done{false};
    std::thread t([&] {
      f.ctx.Events().Send(ConsoleMessage::HostBusy, 0);
      done = true;
    });
    QTRY_VERIFY(done.load());
    t.join();
    QCOMPARE(f.app->InfoText(), kHostBusyChinese);
  }
};

DSP_GUI_TEST(ConnectionTest, "connection_test");
#include "connection_test.moc"
