// The connection controller without any window: a network attempt that succeeds, one that
// fails, a second attempt while one runs, and USB arrival and removal.
#include "app/connection_controller.h"

#include <QSignalSpy>
#include <QtTest>

#include "gui_test_support.h"

using namespace dsp;
using namespace dsp::gui;
using namespace dsp::gui::test;

class ConnectionControllerTest : public QObject {
  Q_OBJECT
 private slots:
  void NetworkAttempts() {
    ConsoleFixture f;  // no main window
    ConnectionController c(*f.app);
    QSignalSpy connected(&c, &ConnectionController::NetworkConnected);

    f.backend.networkResult = 111;  // refused
    int result = -1;
    c.ConnectNetwork(
        QStringLiteral("10.0.0.7"), 30303, [&result](int r) { result = r; }, true);
    QVERIFY(c.Connecting());
    int second = -1;
    c.ConnectNetwork(
        QStringLiteral("10.0.0.8"), 30303, [&second](int r) { second = r; }, true);
    QCOMPARE(second, 0);  // one attempt at a time
    QTRY_COMPARE(result, 111);
    QVERIFY(!c.Connecting());
    QCOMPARE(connected.count(), 0);
    QVERIFY(f.settings->IpAddr() != QStringLiteral("10.0.0.7"));  // a failure is not remembered

    f.backend.networkResult = 1;
    c.ConnectNetwork(
        QStringLiteral("10.0.0.7"), 30304, [&result](int r) { result = r; }, true);
    QTRY_COMPARE(connected.count(), 1);
    QCOMPARE(result, 1);
    QCOMPARE(f.settings->IpAddr(), QStringLiteral("10.0.0.7"));
    QCOMPARE(f.settings->IpPort(), 30304);
    QCOMPARE(c.Address(), QStringLiteral("10.0.0.7"));  // what the status bar names
    QCOMPARE(c.Port(), 30304);
    QVERIFY(f.backend.Connected());
    c.Close(false);
    QVERIFY(!f.backend.Connected());
  }

  void BuiltInProcessor() {
    ConsoleFixture f;
    ConnectionController c(*f.app);
    const QString address = f.settings->IpAddr();
    int result = -1;
    const auto started = c.ConnectSimulator([&result](int r) { result = r; });
#if DSP_HAVE_SIM
    QCOMPARE(started, ConnectionController::SimulatorStart::Started);
    QTRY_COMPARE(result, 1);
    QCOMPARE(c.Address(), QStringLiteral("127.0.0.1"));
    QVERIFY(c.Port() != 0);
    QVERIFY(f.backend.Called("ConnectNetwork 127.0.0.1:" + std::to_string(c.Port())));
    QVERIFY(c.LinkIsSimulated());
    QCOMPARE(f.settings->IpAddr(), address);  // its port changes every run: not remembered
    // The same simulator again, on the same port; then a real processor is not the simulator.
    const uint16_t port = c.Port();
    result = -1;
    c.ConnectSimulator([&result](int r) { result = r; });
    QTRY_COMPARE(result, 1);
    QCOMPARE(c.Port(), port);
    c.ConnectNetwork(
        QStringLiteral("10.0.0.7"), port, [&result](int r) { result = r; }, false);
    QTRY_VERIFY(!c.Connecting());
    QVERIFY(!c.LinkIsSimulated());
    c.Close(false);
#else
    QCOMPARE(started, ConnectionController::SimulatorStart::Unavailable);
    QCOMPARE(result, -1);
    QVERIFY(!c.LinkIsSimulated());
#endif
  }

  void UsbArrivalAndRemoval() {
    ConsoleFixture f;
    ConnectionController c(*f.app);
    QSignalSpy connected(&c, &ConnectionController::UsbConnected);
    QSignalSpy disconnected(&c, &ConnectionController::UsbDisconnected);
    f.backend.usbPresent = true;
    c.UsbArrived();
    QCOMPARE(connected.count(), 1);
    c.UsbArrived();  // already connected: nothing happens
    QCOMPARE(connected.count(), 1);
    c.UsbRemoved(QStringLiteral("/dev/hidraw9"));  // another device
    QCOMPARE(disconnected.count(), 0);
    QVERIFY(f.backend.Connected());
    c.UsbRemoved(QString::fromStdString(f.backend.usbPath).toUpper());  // case does not matter
    QCOMPARE(disconnected.count(), 1);
    QVERIFY(!f.backend.Connected());
  }
};

DSP_GUI_TEST(ConnectionControllerTest, "connection_controller_test");
#include "connection_controller_test.moc"
