// Start-up, settings, single instance and the close-time save question.
#include <QCloseEvent>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

#include "app/console_page.h"
#include "app/main_window.h"
#include "app/secondary_window.h"
#include "app/single_instance.h"
#include "gui_test_support.h"

using namespace dsp;
using namespace dsp::gui;
using namespace dsp::gui::test;

class ShellTest : public QObject {
  Q_OBJECT
 private slots:
  void SettingsDefaultsAndQtOption() {
    QTemporaryDir dir;
    const QString ini = dir.filePath("s.ini");
    {
      QSettings raw(ini, QSettings::IniFormat);
      raw.setValue("Workspace/ApplicationLook", 7);
      raw.setValue("Workspace/QtOption", QByteArray("\x00\x01", 2));  // wrong length
    }
    SettingsStore s(ini);
    QCOMPARE(s.Language(), 0);
    QCOMPARE(s.IpPort(), 30303);
    QCOMPARE(s.IpAddr(), QString());
    QVERIFY(s.QtOption() == kDefaultQtOption);  // unreadable: default in memory
    QtOptionBytes custom{0, 1, 0, 0, 0, 0, 0, 0};
    QVERIFY(s.SetQtOption(custom));
    QVERIFY(SettingsStore(ini).QtOption() == custom);
  }

  void RecentFilesAreTenWithoutDuplicates() {
    QTemporaryDir dir;
    SettingsStore s(dir.filePath("s.ini"));
    for (int i = 0; i < 12; ++i) s.AddRecentFile(QStringLiteral("/tmp/f%1.mode").arg(i));
    s.AddRecentFile("/tmp/f5.mode");
    const QStringList list = SettingsStore(dir.filePath("s.ini")).RecentFiles();
    QCOMPARE(list.size(), 10);
    QCOMPARE(list.front(), QStringLiteral("/tmp/f5.mode"));
    QCOMPARE(list.count("/tmp/f5.mode"), 1);
    QVERIFY(!list.contains("/tmp/f0.mode"));
  }

  void StartUpOrderAndLook() {
    ConsoleFixture f;
    f.settings->Raw().setValue("Workspace/ApplicationLook", 3);
    f.settings->SetLanguage(1);
    MainWindow& w = f.Start();
    QCOMPARE(w.windowTitle(), QStringLiteral("Effects Tuning Console v1.4.1"));
    QCOMPARE(f.settings->ApplicationLook(), 215);
    QVERIFY(!f.settings->HasQtOption());  // the default stays in memory only
    QVERIFY(f.app->QtOption() == kDefaultQtOption);
    QCOMPARE(f.app->Language(), 1);
    QVERIFY(w.CurrentPage());
    QCOMPARE(w.CurrentPage()->DialogId(), 313);
    QCOMPARE(f.ctx.identity.Get().commandVersion, 17);
    QCOMPARE(f.ctx.pendingStoreSlot.load(), -1);
    QCOMPARE(w.ConnectionText(), QStringLiteral("Disconnected"));
    // Timer 1 makes the first USB attempt; with no device it fails silently.
    QTRY_VERIFY(!f.backend.calls.empty());
    QCOMPARE(f.backend.calls.front(), std::string("ConnectUsb"));
    QVERIFY(f.dialogs.messages.empty());
  }

  void F7OpensMachineSettingsExceptDuringSync() {
    ConsoleFixture f;
    MainWindow& w = f.Start();
    bool openedDuringSync = true;
    int raisedInstead = 0;
    QTimer::singleShot(10, [&] {
      QTest::keyRelease(&w, Qt::Key_F7);
      openedDuringSync = f.app->Secondary(SecondaryKind::MachineSettings) != nullptr;
      f.app->RunSyncDialog();  // already open: only brought forward
      ++raisedInstead;
      f.app->CancelSyncDialog();
    });
    f.app->RunSyncDialog();
    QVERIFY(!openedDuringSync);
    QCOMPARE(raisedInstead, 1);
    QVERIFY(!f.app->OpenSyncDialog());
    QTest::keyRelease(&w, Qt::Key_F7);
    QVERIFY(f.app->Secondary(SecondaryKind::MachineSettings));
  }

  void SecondInstanceRaisesTheFirst() {
    QTemporaryDir dir;
    SingleInstance first("QM482 V1.0", dir.path());
    QCOMPARE(first.Acquire(), SingleInstance::Result::Primary);
    QSignalSpy raised(&first, &SingleInstance::RaiseRequested);
    SingleInstance second("QM482 V1.0", dir.path());
    QCOMPARE(second.Acquire(), SingleInstance::Result::Raised);
    QTRY_COMPARE(raised.count(), 1);
  }

  // A lock that cannot be made is not taken for another console's (that would send the user
  // looking for a window that does not exist).
  void LockThatCannotBeMadeIsAFailure() {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("not-a-folder"));
    QFile blocker(file);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    SingleInstance instance("QM482 V1.0", file + QStringLiteral("/runtime"));
    QCOMPARE(instance.Acquire(), SingleInstance::Result::Failed);
  }

  // Close with unsaved changes: Cancel keeps everything; No closes; Yes with a cancelled file
  // dialog still closes without saving; Yes with a path stores into the current slot and writes.
  void CloseQuestion_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<bool>("written");
    QTest::newRow("cancel") << int(Answer::Cancel) << QString() << false << false;
    QTest::newRow("no") << int(Answer::No) << QString() << true << false;
    QTest::newRow("yes, file dialog cancelled") << int(Answer::Yes) << QString() << true << false;
    QTest::newRow("yes") << int(Answer::Yes) << QStringLiteral("preset.mode") << true << true;
  }
  void CloseQuestion() {
    QFETCH(int, answer);
    QFETCH(QString, file);
    QFETCH(bool, closes);
    QFETCH(bool, written);
    ConsoleFixture f;
    MainWindow& w = f.Start();
    f.backend.usbPresent = true;
    QVERIFY(f.backend.ConnectUsb());
    f.ctx.currentMode = 2;
    f.ctx.parametersChanged = true;
    f.dialogs.answers.push_back(Answer(answer));
    if (!file.isEmpty()) f.dialogs.files.push_back(f.dir.filePath(file));
    QCloseEvent e;
    QApplication::sendEvent(&w, &e);
    QCOMPARE(f.dialogs.questions.size(), size_t{1});
    QCOMPARE(f.dialogs.questions[0].caption, QString::fromUtf8("保存?"));
    QVERIFY(f.dialogs.questions[0].withCancel);
    QCOMPARE(e.isAccepted(), closes);
    QCOMPARE(f.backend.Connected(), !closes);
    QCOMPARE(QFileInfo::exists(f.dir.filePath("preset.mode")), written);
    QCOMPARE(f.backend.sim.GoodbyeReceived(),
             closes);                               // the processor is told when the link closes
    QCOMPARE(f.Sent().contains("04 02"), written);  // stored into the current slot
  }

  void NoQuestionWithoutChanges() {
    ConsoleFixture f;
    MainWindow& w = f.Start();
    QCloseEvent e;
    QApplication::sendEvent(&w, &e);
    QVERIFY(e.isAccepted());
    QVERIFY(f.dialogs.questions.empty());
  }
};

DSP_GUI_TEST(ShellTest, "shell_test");
#include "shell_test.moc"
