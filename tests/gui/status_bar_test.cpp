// The status bar without a processor: the notice that edits stay in the console, its way to the
// built-in processor, and how it gives way to a connected and read processor.
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <algorithm>

#include "app/main_window.h"
#include "gui_test_support.h"
#include "protocol/param_keys.h"
#include "protocol/write_path.h"

using namespace dsp;
using namespace dsp::gui;
using namespace dsp::gui::test;

class StatusBarTest : public QObject {
  Q_OBJECT
 private slots:
  void OfflineNoticeStandsOutInBothLanguages() {
    ConsoleFixture f;
    f.settings->SetLanguage(kChinese);
    MainWindow& w = f.Start();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const struct {
      QString connection, notice, button;
    } expected[] = {
        {QString::fromUtf8("未连接"), QString::fromUtf8("未连接处理器：修改只留在本机，不会发送"),
         QString::fromUtf8("连接模拟处理器")},
        {QStringLiteral("Disconnected"),
         QStringLiteral("No processor: edits stay here, nothing is sent"),
         QStringLiteral("Connect to simulated processor")},
    };
    for (const auto& e : expected) {
      QCOMPARE(w.ConnectionText(), e.connection);
      QVERIFY(w.OfflineNotice()->isVisible());
      QCOMPARE(w.OfflineNotice()->text(), e.notice);
      QVERIFY(w.SimulatorButton()->isVisible());
      QCOMPARE(w.SimulatorButton()->text(), e.button);
      // Painted on amber, not on the bar's grey.
      const QImage notice = w.OfflineNotice()->grab().toImage();
      QCOMPARE(notice.pixelColor(1, notice.height() / 2), QColor(255, 214, 0));
      w.ToggleLanguage();
    }
  }

  // The button is the menu's "connect to simulated processor": it starts the built-in processor
  // and connects to it on the loopback address. (This attempt is refused, so the notice stays.)
  void SimulatorButtonStartsTheBuiltInProcessor() {
    ConsoleFixture f;
    f.backend.networkResult = 111;
    MainWindow& w = f.Start();
    w.SimulatorButton()->click();
    QTRY_VERIFY(!w.Connecting());
    QVERIFY(std::any_of(f.backend.calls.begin(), f.backend.calls.end(), [](const std::string& c) {
      return c.rfind("ConnectNetwork 127.0.0.1:", 0) == 0 && c != "ConnectNetwork 127.0.0.1:0";
    }));
    QVERIFY(!w.OfflineNotice()->isHidden());
    QVERIFY(w.SimulatorButton()->isEnabled());
  }

  // From no processor to a connected, read one and back: the notice goes when the link comes,
  // "syncing" goes when the read ends, and at no moment do the texts disagree.
  void NoticeGivesWayToAConnectedAndReadProcessor() {
    ConsoleFixture f;
    f.backend.usbPresent = true;
    MainWindow& w = f.Start();
    const QString syncing = QString::fromUtf8("设备已连接，同步中……");
    QStringList disagreements;
    QTimer watch;  // samples the bar on every turn of the event loop, modal dialogs included
    watch.setInterval(0);
    connect(&watch, &QTimer::timeout, &w, [&] {
      const bool saysConnected = w.ConnectionText() == QString::fromUtf8("USB：已连接");
      const bool offline = !w.OfflineNotice()->isHidden();
      if (saysConnected == offline)
        disagreements << w.ConnectionText() + " / notice shown: " + QString::number(offline);
      if (!saysConnected && w.TrayNotice() == syncing)
        disagreements << w.ConnectionText() + " / " + syncing;
    });
    watch.start();
    QVERIFY(!w.OfflineNotice()->isHidden());
    QVERIFY(f.backend.ConnectUsb());
    WindowProbe::ConnectionTail(w, 100);  // returns when the synchronisation dialog closes
    QTRY_VERIFY(f.backend.Sync().Idle() && !f.app->OpenSyncDialog());
    QVERIFY(f.backend.LastFullRead().Complete());
    QVERIFY(w.OfflineNotice()->isHidden());
    QVERIFY(w.SimulatorButton()->isHidden());
    QCOMPARE(w.TrayNotice(), QString());  // "syncing" ended with the read
    WindowProbe::OnUsbRemoval(w, QString::fromStdString(f.backend.usbPath));
    QVERIFY(!w.OfflineNotice()->isHidden());
    QCOMPARE(w.ConnectionText(), QString::fromUtf8("未连接"));
    watch.stop();
    QCOMPARE(disagreements, QStringList());
  }

  // The bar names the processor: its address (or USB) with model and command version once the
  // read has brought them, or the simulated processor.
  void SaysWhatIsConnected() {
    ConsoleFixture f;
    f.settings->SetLanguage(kEnglish);
    MainWindow& w = f.Start();
    auto* summary = w.findChild<QLabel*>(QStringLiteral("linkSummary"));
    QVERIFY(summary);
    QCOMPARE(summary->text(), QString());  // nothing connected

    w.ConnectNetwork(QStringLiteral("192.168.1.50"), 30303);
    QTRY_VERIFY(f.backend.Connected() && !w.Connecting());
    f.ctx.identity.Set({20, "QM482", "2019-05-01", "2019-06-02", {}});
    QTRY_COMPARE(summary->text(), QString::fromUtf8("192.168.1.50 · QM482 v20"));
    f.backend.Disconnect(false);
    QTRY_COMPARE(summary->text(), QString());

    f.backend.usbPresent = true;
    QVERIFY(f.backend.ConnectUsb());
    QTRY_COMPARE(summary->text(), QString::fromUtf8("USB · QM482 v20"));
    f.backend.Disconnect(false);

    w.SimulatorButton()->click();
    QTRY_VERIFY(f.backend.Connected() && !w.Connecting());
    QTRY_COMPARE(summary->text(), QStringLiteral("simulated processor"));
    w.ToggleLanguage();
    QTRY_COMPARE(summary->text(), QString::fromUtf8("模拟处理器"));
  }

  // From the first acknowledged edit the title and the bar say that changes are unsaved; storing
  // the mode (a save) or reading the processor again clears the mark.
  void UnsavedChangesAreMarked() {
    ConsoleFixture f;
    f.settings->SetLanguage(kEnglish);
    f.backend.usbPresent = true;
    MainWindow& w = f.Start();
    QVERIFY(f.backend.ConnectUsb());
    WindowProbe::ConnectionTail(w, 100);
    QTRY_VERIFY(f.backend.Sync().Idle() && !f.app->OpenSyncDialog());
    auto* unsaved = w.findChild<QLabel*>(QStringLiteral("unsaved"));
    QVERIFY(unsaved);
    const QString title = QStringLiteral("Effects Tuning Console v1.4.1");
    QTRY_COMPARE(w.windowTitle(), title);
    QVERIFY(unsaved->isHidden());

    SetParameter(f.ctx, key::kMicVolume, 40);  // the processor acknowledges the write
    QTRY_COMPARE(w.windowTitle(), "*" + title);
    QVERIFY(!unsaved->isHidden());
    QCOMPARE(unsaved->text(), QStringLiteral("Unsaved changes"));

    f.dialogs.answers.push_back(Answer::Yes);
    w.SaveMode(1);
    QTRY_COMPARE(w.windowTitle(), title);
    QVERIFY(unsaved->isHidden());

    SetParameter(f.ctx, key::kMicVolume, 41);
    QTRY_COMPARE(w.windowTitle(), "*" + title);
    f.backend.StartFullRead();
    QTRY_COMPARE(w.windowTitle(), title);
  }
};

DSP_GUI_TEST(StatusBarTest, "status_bar_test");
#include "status_bar_test.moc"
