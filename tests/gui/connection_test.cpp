// Connections coming and going: start-up with a processor, arrival and removal, the end of a
// transfer with the right and the wrong command version, the guard, polling and the link's
// fault messages.
#include <QtTest>

#include "app/main_window.h"
#include "app/network_dialog.h"
#include "app/sync_dialog.h"
#include "gui_test_support.h"

using namespace dsp;
using namespace dsp::gui;
using namespace dsp::gui::test;

class ConnectionTest : public QObject {
  Q_OBJECT
 private slots:
  void StartWithProcessorPresentSynchronises() {
    ConsoleFixture f;
    f.backend.usbPresent = true;
    f.backend.sim.PressSlot(2, false);  // the processor runs M3
    MainWindow& w = f.Start();
    bool dialogSeen = false;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] { dialogSeen |= f.app->OpenSyncDialog() != nullptr; });
    probe.start(1);
    QTRY_VERIFY(f.backend.Called("StartFullRead"));
    QTRY_VERIFY(!f.app->OpenSyncDialog());
    QVERIFY(dialogSeen);
    QCOMPARE(w.TrayNotice(), QString::fromUtf8("设备已连接，同步中……"));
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
      w.OnLinkMessage(ConsoleMessage::TransferEnded, 0);
      boxesWhileOpen = static_cast<int>(f.dialogs.messages.size());
    };
    w.ConnectionTail(100);
    QCOMPARE(f.dialogs.messages.size(), size_t{1});
    QCOMPARE(boxesWhileOpen, 1);
    QCOMPARE(f.dialogs.messages[0].caption, QString::fromUtf8("错误"));
    QCOMPARE(f.dialogs.messages[0].text, QString::fromUtf8("E:QM482_11 通信版本不匹配!"));
    QVERIFY(!f.backend.Connected());
    QVERIFY(f.backend.Called("Disconnect notify"));
    QVERIFY(!w.PollingTimersActive());
    QVERIFY(w.versionMessageArmed);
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
    w.ConnectionTail(100);  // returns when the dialog closed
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
    w.ConnectionTail(100);
    w.OnUsbRemoval("/dev/hidraw9");
    QVERIFY(f.backend.Connected());
    w.ConnectNetwork("127.0.0.1", 30303);
    QCOMPARE(w.ConnectionText(), QString::fromUtf8("IP：已连接"));
    QCOMPARE(f.settings->IpAddr(), QStringLiteral("127.0.0.1"));
    w.OnUsbArrival();  // plugging in while on the network changes nothing
    w.OnUsbRemoval("/dev/hidraw3");
    QVERIFY(f.backend.Connected());
    QCOMPARE(f.backend.Kind(), LinkKind::Network);
  }

  void NetworkDialogRemembersTheAddress() {
    ConsoleFixture f;
    f.settings->SetLanguage(kEnglish);
    MainWindow& w = f.Start();
    auto* dialog = qobject_cast<NetworkDialog*>(f.app->OpenSecondary(SecondaryKind::NetworkConnection));
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Connect IP"));
    QCOMPARE(dialog->Address(), QStringLiteral("192.168.1.123"));
    f.backend.networkResult = 111;
    dialog->SetAddress("10.0.0.7");
    QCOMPARE(dialog->TryConnect(), 111);
    QCOMPARE(dialog->ResultText(), QStringLiteral("Connect failed. Error 111"));
    QVERIFY(dialog->isVisible());
    QCOMPARE(f.backend.Kind(), LinkKind::Network);
    f.backend.networkResult = 1;
    QCOMPARE(dialog->TryConnect(), 1);
    QVERIFY(f.backend.Called("ConnectNetwork 10.0.0.7:30303"));
    QCOMPARE(w.ConnectionText(), QStringLiteral("IP:Connected"));
    QTRY_VERIFY(!f.app->Secondary(SecondaryKind::NetworkConnection));
    dialog = qobject_cast<NetworkDialog*>(f.app->OpenSecondary(SecondaryKind::NetworkConnection));
    QCOMPARE(dialog->Address(), QStringLiteral("10.0.0.7"));
  }

  void LevelPollingOnlyWhenAsked() {
    ConsoleFixture f;
    f.backend.usbPresent = true;
    MainWindow& w = f.Start();
    f.backend.ConnectUsb();
    w.ConnectionTail(100);
    const auto polls = [&] { return f.backend.sim.CountOf(0x0E); };
    const auto before = polls();
    w.OnLevelPoll();
    QCOMPARE(polls(), before);  // PeakPolling off
    f.app->peakPolling = true;
    w.OnLevelPoll();
    QCOMPARE(polls(), before + 1);
    f.ctx.linkIdle = false;  // a transfer runs
    w.OnLevelPoll();
    QCOMPARE(polls(), before + 1);
  }

  void GuardTimeOutClosesTheNetworkLink() {
    ConsoleFixture f;
    MainWindow& w = f.Start();
    dspsim::SimFaults slow;
    slow.latency = std::chrono::milliseconds(10);
    f.backend.sim.SetFaults(slow);
    w.ConnectNetwork("127.0.0.1", 30303);  // the scaled guard fires long before the read ends
    QCOMPARE(f.dialogs.messages.size(), size_t{1});
    QCOMPARE(f.dialogs.messages[0].text, QString::fromUtf8("发生错误，与设备数据同步超时……"));
    QVERIFY(!f.backend.Connected());
  }

  void HostBusyAndSilence() {
    ConsoleFixture f;
    MainWindow& w = f.Start();
    w.OnLinkMessage(ConsoleMessage::HostBusy, 0);
    QCOMPARE(f.app->InfoText(), QString::fromUtf8("主机已连接其他设备，请先断开!"));
    w.OnLinkMessage(ConsoleMessage::ProcessorSilent, 0);
    QCOMPARE(f.dialogs.messages.back().text, QString::fromUtf8("主机超时，网络断开!"));
    QCOMPARE(f.dialogs.messages.back().caption, QString());
  }

  void TrayNoticeGoesAwayByItselfOrOnClick() {
    ConsoleFixture f;
    MainWindow& w = f.Start();
    w.NotifyTray("a", "t", 20);
    QCOMPARE(w.TrayNotice(), QStringLiteral("a"));
    QTRY_COMPARE(w.TrayNotice(), QString());
    w.NotifyTray("b", "t", 60000);
    w.RemoveTrayNotice();  // what a click does
    QCOMPARE(w.TrayNotice(), QString());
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
    QCOMPARE(f.app->InfoText(), QString::fromUtf8("主机已连接其他设备，请先断开!"));
  }
};

DSP_GUI_TEST(ConnectionTest, "connection_test");
#include "connection_test.moc"
