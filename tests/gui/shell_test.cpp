// Start-up, settings, single instance and the close-time save question.
#include <QCloseEvent>
#include <QFileInfo>
#include <QLockFile>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>
#include <bit>
#include <memory>

#include "app/console_page.h"
#include "app/main_window.h"
#include "app/secondary_window.h"
#include "app/single_instance.h"
#include "gui_test_support.h"
#include "presets/mode_file.h"
#include "protocol/param_table.h"
#include "protocol/write_path.h"
#include "util/file_io.h"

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
    QVERIFY(f.app->Shared().qtOption == kDefaultQtOption);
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
    auto first = std::make_unique<SingleInstance>("QM482 V1.0", dir.path());
    QCOMPARE(first->Acquire(), SingleInstance::Result::Primary);
    // Only its owner may talk to the console.
    const QFileInfo socket(dir.filePath(QStringLiteral("QM482_V1.0.sock")));
    QVERIFY(socket.exists());
    QCOMPARE(socket.permissions() &
                 (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
             QFile::Permissions());
    QSignalSpy raised(first.get(), &SingleInstance::RaiseRequested);
    QSignalSpy opened(first.get(), &SingleInstance::OpenRequested);
    SingleInstance second("QM482 V1.0", dir.path());
    QCOMPARE(second.Acquire(), SingleInstance::Result::Raised);
    QTRY_COMPARE(raised.count(), 1);
    QCOMPARE(opened.count(), 0);
    // A start with a file (a double click in the file manager) hands the file over.
    const QString file = dir.filePath(QString::fromUtf8("预设 1.mode"));
    SingleInstance third("QM482 V1.0", dir.path());
    QCOMPARE(third.Acquire(file), SingleInstance::Result::Raised);
    QTRY_COMPARE(opened.count(), 1);
    QCOMPARE(opened[0][0].toString(), file);
    QCOMPARE(raised.count(), 2);
    // Once the first console has gone, the next start runs the console and hears later ones.
    first.reset();
    SingleInstance next("QM482 V1.0", dir.path());
    QCOMPARE(next.Acquire(), SingleInstance::Result::Primary);
    QSignalSpy raisedNext(&next, &SingleInstance::RaiseRequested);
    SingleInstance later("QM482 V1.0", dir.path());
    QCOMPARE(later.Acquire(), SingleInstance::Result::Raised);
    QTRY_COMPARE(raisedNext.count(), 1);
  }

  // A file named at start waits for the connection's read, then goes the way of Load File:
  // written to the processor, or refused with Load File's box.
  void AFileNamedAtStartIsLoadedOnceConnected() {
    ConsoleFixture f({}, EventBoundTiming());
    f.settings->SetLanguage(kEnglish);
    f.backend.usbPresent = true;
    MainWindow& w = f.Start();
    // The file's setting: the microphone master at 37, the processor's at its default. It is
    // made apart: an edit in the console itself would be one no processor has.
    DspContext scratch;
    SetParameter(scratch, 1, 14, 37);
    Identity id;
    id.commandVersion = kRequiredCommandVersion;
    const auto file = BuildModeFile(id, scratch.model.Image());
    const QString path = f.dir.filePath(QStringLiteral("start.mode"));
    QVERIFY(!WriteFileAtomic(path.toStdString(), std::vector<uint8_t>(file.begin(), file.end())));
    const auto simVolume = [&] {
      const DeviceImage image = f.backend.sim.Image();
      return QByteArray(reinterpret_cast<const char*>(&image[FindParam({1, 14})->WireOffset()]), 4);
    };
    // 37 hundredths as the processor stores it: a big-endian float.
    const auto word = std::bit_cast<uint32_t>(static_cast<float>(37 / 100.0 + 1e-7));
    const QByteArray thirtySeven =
        QByteArray::fromHex(QByteArray::number(word, 16).rightJustified(8, '0'));
    const QByteArray before = simVolume();
    QVERIFY(before != thirtySeven);
    w.OpenFileWhenConnected(path);
    QCOMPARE(w.FileNotice(), QStringLiteral("Loads once a processor is connected: start.mode"));
    QVERIFY(f.backend.ConnectUsb());
    WindowProbe::ConnectionTail(w, 100);
    QTRY_COMPARE_WITH_TIMEOUT(w.FileNotice(), QStringLiteral("Loaded file start.mode"), 20000);
    QCOMPARE(simVolume(), thirtySeven);
    QVERIFY(f.dialogs.messages.empty());
    QVERIFY(f.dialogs.questions.empty());

    // Handed over while a transfer runs: it waits for the end, then asks Load File's question
    // about a memory named in the file's name.
    QTRY_VERIFY(f.ctx.linkIdle && !f.app->OpenSyncDialog());
    const QString m2 = f.dir.filePath(QStringLiteral("m2 hall.mode"));
    QVERIFY(QFile::copy(path, m2));
    QString whileBusy;
    QTimer::singleShot(0, &w, [&] {
      w.OpenFileWhenConnected(m2);
      whileBusy = w.FileNotice();
    });
    f.dialogs.answers = {Answer::Yes};
    f.backend.StartFullRead();
    f.app->RunSyncDialog();
    QCOMPARE(whileBusy, QStringLiteral("Loads once the current transfer ends: m2 hall.mode"));
    QTRY_COMPARE_WITH_TIMEOUT(w.FileNotice(),
                              QStringLiteral("File loaded and stored into memory M2"), 20000);
    QCOMPARE(f.dialogs.questions.size(), size_t{1});
    QVERIFY(f.dialogs.questions[0].text.startsWith(QStringLiteral("The file name starts with M2")));

    // Connected and idle: at once, with Load File's refusal for a file of another version.
    QTRY_VERIFY(f.ctx.linkIdle && !f.app->OpenSyncDialog());
    std::vector<uint8_t> old(kModeFileSize, 0);
    old[0] = 17;
    const QString oldPath = f.dir.filePath(QStringLiteral("old.mode"));
    QVERIFY(!WriteFileAtomic(oldPath.toStdString(), old));
    w.OpenFileWhenConnected(oldPath);
    QCOMPARE(f.dialogs.messages.size(), size_t{1});
    QCOMPARE(f.dialogs.messages[0].text, QStringLiteral("Mode file version not support!"));
  }

  // A console that holds the lock but no longer answers: a socket left behind by one that hung,
  // or none at all. The later start says so instead of waiting.
  void LockHolderThatDoesNotAnswer() {
    QTemporaryDir dir;
    QLockFile held(dir.filePath(QStringLiteral("QM482_V1.0.lock")));
    QVERIFY(held.tryLock(0));
    SingleInstance noSocket("QM482 V1.0", dir.path());
    QCOMPARE(noSocket.Acquire(), SingleInstance::Result::NoWindow);
    QFile stale(dir.filePath(QStringLiteral("QM482_V1.0.sock")));  // not a socket at all
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.close();
    SingleInstance staleSocket("QM482 V1.0", dir.path());
    QCOMPARE(staleSocket.Acquire(), SingleInstance::Result::NoWindow);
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
