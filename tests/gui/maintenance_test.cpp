// The application menu's maintenance items: backup and restore of the whole processor behind the
// synchronisation dialog, the diagnostics bundle, and a console that reads a field recording
// replayed by the simulator.
#include <archive.h>
#include <archive_entry.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QtTest>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/console_ribbon.h"
#include "app/main_window.h"
#include "app/maintenance_menu.h"
#include "app/sync_dialog.h"
#include "backup_fixtures.h"
#include "gui_test_support.h"
#include "link/net_transport.h"
#include "link/recording.h"
#include "protocol/param_keys.h"
#include "sim/net_server.h"
#include "sim/replay.h"

using namespace dsp;
using namespace dsp::gui;
using namespace dsp::gui::test;
using namespace std::chrono_literals;
using dsp::test::FileBytes;
using dsp::test::SlotSetting;

namespace {

// name -> contents of every file in a zip archive.
std::map<std::string, std::string> ReadZip(const QString& path) {
  std::map<std::string, std::string> files;
  struct archive* a = archive_read_new();
  archive_read_support_format_zip(a);
  if (archive_read_open_filename(a, path.toStdString().c_str(), 16384) == ARCHIVE_OK) {
    struct archive_entry* e = nullptr;
    while (archive_read_next_header(a, &e) == ARCHIVE_OK) {
      std::string data;
      char buffer[8192];
      la_ssize_t n;
      while ((n = archive_read_data(a, buffer, sizeof buffer)) > 0)
        data.append(buffer, static_cast<size_t>(n));
      files[archive_entry_pathname(e)] = data;
    }
  }
  archive_read_free(a);
  return files;
}

// A console on the real network path (the program's own backend) to a simulator on loopback.
struct NetConsole {
  explicit NetConsole(dspsim::SimProcessor& sim)
      : ctx(EventBoundTiming()),
        settings(std::make_unique<SettingsStore>(dir.filePath(QStringLiteral("settings.ini")))),
        server(sim, {.heartbeat = 20ms, .echoTimeout = 2s}),
        backend(MakeDeviceBackend(ctx)) {
    server.Start();
    app =
        std::make_unique<ConsoleApp>(ctx, *settings, dialogs, *backend,
                                     LanguageTablesIn(QStringLiteral(DSP_SOURCE_DIR "/data/lang")));
    window = &app->Start(false);
  }
  ~NetConsole() {
    app.reset();
    backend.reset();
    server.Stop();
  }
  // Connects and waits for the first full read to end.
  void ConnectAndRead(bool& complete) {
    int result = 0;
    window->ConnectNetwork(
        QStringLiteral("127.0.0.1"), server.Port(), [&result](int r) { result = r; }, false);
    QTRY_VERIFY_WITH_TIMEOUT(result != 0, 10000);
    QCOMPARE(result, 1);
    auto* core = dynamic_cast<CoreBackend*>(backend.get());
    QTRY_VERIFY_WITH_TIMEOUT(core->Sync().Completed() >= 1 && core->Sync().Idle(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!app->OpenSyncDialog(), 10000);
    complete = core->Sync().LastRead().Complete();
  }
  MaintenanceMenu& Menu() { return *window->findChild<MaintenanceMenu*>(); }

  QTemporaryDir dir;
  DspContext ctx;
  std::unique_ptr<SettingsStore> settings;
  ScriptedDialogs dialogs;
  dspsim::SimNetServer server;
  std::unique_ptr<ConsoleBackend> backend;
  std::unique_ptr<ConsoleApp> app;
  MainWindow* window = nullptr;
};

}  // namespace

class MaintenanceTest : public QObject {
  Q_OBJECT
 private slots:
  void MenuCarriesTheItemsInBothLanguages() {
    ConsoleFixture f;
    MainWindow& w = f.Start();
    MaintenanceMenu* menu = w.findChild<MaintenanceMenu*>();
    QVERIFY(menu);
    const QList<QAction*> items = RibbonProbe::AppMenu(w)->actions();
    QVERIFY(items.contains(menu->BackupAction()));
    QVERIFY(items.contains(menu->RestoreAction()));
    QVERIFY(items.contains(menu->DiagnosticsAction()));
    QCOMPARE(menu->DiagnosticsAction()->text(), QString::fromUtf8("导出诊断信息…"));
    f.app->SetLanguage(kEnglish);
    menu->Relabel();
    QCOMPARE(menu->BackupAction()->text(), QStringLiteral("Back up processor…"));
    QCOMPARE(menu->RestoreAction()->text(), QStringLiteral("Restore processor…"));
    QCOMPARE(menu->DiagnosticsAction()->text(), QStringLiteral("Export diagnostics…"));
    // Nothing to back up without a processor.
    QVERIFY(!menu->BackupAction()->isEnabled());
  }

  void BackupAndRestoreFromTheMenu() {
    ConnectedConsole f(kChinese, EventBoundTiming());
    MainWindow& w = *f.window;
    QTRY_VERIFY(f.backend.Sync().Idle() && !f.app->OpenSyncDialog());
    for (uint8_t slot = 0; slot < 4; ++slot) {
      f.backend.sim.SetImage(SlotSetting(slot));
      f.backend.sim.HandleCommand(std::vector<uint8_t>{0x04, slot});
    }
    f.backend.sim.HandleCommand(std::vector<uint8_t>{0x05, 0x01});
    // M2 plays a change it does not hold.
    f.backend.sim.SetImage(SlotSetting(9));

    MaintenanceMenu& menu = *w.findChild<MaintenanceMenu*>();
    menu.Relabel();
    QVERIFY(menu.BackupAction()->isEnabled());
    const QString folder = f.dir.filePath(QStringLiteral("venue"));
    // The user is told first that the sound will change; No ends it before anything is sent.
    const uint64_t loadsBefore = f.backend.sim.CountOf(0x05);
    menu.BackupAction()->trigger();
    QCOMPARE(f.dialogs.questions.size(), size_t{1});
    QVERIFY2(f.dialogs.questions.back().text.contains(QString::fromUtf8("声音会改变几秒钟")),
             qPrintable(f.dialogs.questions.back().text));
    QVERIFY(f.dialogs.messages.empty());
    QCOMPARE(f.backend.sim.CountOf(0x05), loadsBefore);
    f.dialogs.answers.push_back(Answer::Yes);
    f.dialogs.files.push_back(folder);
    menu.BackupAction()->trigger();
    QCOMPARE(f.dialogs.messages.size(), size_t{1});
    QCOMPARE(f.dialogs.messages.back().text, QString::fromUtf8("备份完成：") + folder);
    for (int slot = 0; slot < 4; ++slot) {
      const auto file = FileBytes(folder.toStdString() + "/M" + std::to_string(slot + 1) + ".mode");
      QCOMPARE(file.size(), size_t{3578});
      const DeviceImage want = SlotSetting(static_cast<uint8_t>(slot));
      QVERIFY(std::equal(file.begin() + 60, file.end(), want.begin()));
    }
    QCOMPARE(f.backend.sim.CurrentSlot(), 1);
    QCOMPARE(f.backend.sim.Image(), SlotSetting(9));

    for (uint8_t slot = 0; slot < 4; ++slot)
      f.backend.sim.HandleCommand(std::vector<uint8_t>{0x06, slot});
    f.dialogs.files.push_back(folder + QStringLiteral("/manifest.json"));
    f.dialogs.answers.push_back(Answer::Yes);
    menu.RestoreAction()->trigger();
    QCOMPARE(f.dialogs.questions.size(), size_t{3});
    QCOMPARE(f.dialogs.messages.size(), size_t{2});
    QCOMPARE(f.dialogs.messages.back().text, QString::fromUtf8("恢复完成并已核对：") + folder);
    for (int slot = 0; slot < 4; ++slot)
      QCOMPARE(f.backend.sim.SlotImage(slot), SlotSetting(static_cast<uint8_t>(slot)));
    // As when backed up: in M2, playing the change M2 does not hold (the last factory recall
    // had left it in M4).
    QCOMPARE(f.backend.sim.CurrentSlot(), 1);
    QCOMPARE(f.backend.sim.Image(), SlotSetting(9));
    // The console shows the processor's setting again.
    QCOMPARE(f.ctx.model.Image(), f.backend.sim.Image());
  }

  // Cancel during a backup: the folder claims no whole backup, the processor is back where it
  // was, and the user hears of it once.
  void CancelledBackupLeavesNoManifestAndOneNotice() {
    ConnectedConsole f(kChinese, EventBoundTiming());
    MainWindow& w = *f.window;
    QTRY_VERIFY(f.backend.Sync().Idle() && !f.app->OpenSyncDialog());
    f.backend.sim.HandleCommand(std::vector<uint8_t>{0x05, 0x01});
    MaintenanceMenu& menu = *w.findChild<MaintenanceMenu*>();
    menu.Relabel();
    const QString folder = f.dir.filePath(QStringLiteral("venue"));
    f.dialogs.answers.push_back(Answer::Yes);
    f.dialogs.files.push_back(folder);
    // Cancel is pressed at the first command after M2 is on disk, and that command is answered
    // only once the press has gone through, so the backup cannot run ahead of it.
    std::atomic<bool> pressed{false};
    bool machineSettingsOpened = true;
    const auto press = [&] {
      CSynDlg* dialog = w.findChild<CSynDlg*>();
      if (!dialog || !dialog->CancelButton()) return;
      QCOMPARE(dialog->CancelButton()->text(), QString::fromUtf8("取消"));
      // The machine settings key waits until no synchronisation runs.
      QTest::keyRelease(dialog, Qt::Key_F7);
      machineSettingsOpened = f.app->Secondary(SecondaryKind::MachineSettings) != nullptr;
      dialog->CancelButton()->click();
    };
    f.backend.sim.SetLogSink([&](const std::string&) {
      if (pressed ||
          !QFileInfo::exists(folder + QStringLiteral("/") + QString::fromLatin1(kBackupStaging) +
                             QStringLiteral("/M2.mode")))
        return;
      pressed = true;
      QMetaObject::invokeMethod(&w, press, Qt::BlockingQueuedConnection);
    });
    menu.BackupAction()->trigger();
    f.backend.sim.SetLogSink({});
    QVERIFY(pressed);
    QVERIFY(!machineSettingsOpened);
    QCOMPARE(f.dialogs.messages.size(), size_t{1});
    QCOMPARE(f.dialogs.messages.back().text, QString::fromUtf8("备份已取消，未写入新的备份。"));
    // Where exactly it stopped depends on when the press got through (the core's test pins
    // that); it never got as far as claiming a whole backup.
    QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/manifest.json")));
    QCOMPARE(f.backend.sim.CurrentSlot(), 1);
    QCOMPARE(f.ctx.model.Image(), f.backend.sim.Image());
  }

  // The transfers inside a backup are the backup's business: a read that comes back incomplete
  // fails the backup with one box, not a box of its own per transfer as well.
  void BackupWithLostBlocksReportsOnce() {
    ConnectedConsole f(kEnglish, EventBoundTiming());
    MainWindow& w = *f.window;
    QTRY_VERIFY(f.backend.Sync().Idle() && !f.app->OpenSyncDialog());
    // The lost block is given up after a short wait.
    f.ctx.timing.replyWait = QuickTiming().replyWait;
    dspsim::SimFaults faults;
    faults.dropBlocks = uint64_t{1} << 5;
    f.backend.sim.SetFaults(faults);
    MaintenanceMenu& menu = *w.findChild<MaintenanceMenu*>();
    menu.Relabel();
    const QString folder = f.dir.filePath(QStringLiteral("venue"));
    f.dialogs.answers.push_back(Answer::Yes);
    f.dialogs.files.push_back(folder);
    menu.BackupAction()->trigger();
    QCOMPARE(f.dialogs.messages.size(), size_t{1});
    const QString text = f.dialogs.messages.back().text;
    QVERIFY2(text.startsWith(QStringLiteral("Backup failed: incomplete read")), qPrintable(text));
    QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/manifest.json")));
  }

  // A manifest that names no mode file restores nothing: the console says so and writes
  // nothing, instead of "Restored and checked".
  void RestoreOfAManifestNamingNoModeIsRefused() {
    ConnectedConsole f(kEnglish);
    MainWindow& w = *f.window;
    QTRY_VERIFY(f.backend.Sync().Idle() && !f.app->OpenSyncDialog());
    MaintenanceMenu& menu = *w.findChild<MaintenanceMenu*>();
    menu.Relabel();
    const QString folder = f.dir.filePath(QStringLiteral("venue"));
    f.dialogs.answers.push_back(Answer::Yes);
    f.dialogs.files.push_back(folder);
    menu.BackupAction()->trigger();
    QVERIFY(QFileInfo::exists(folder + QStringLiteral("/manifest.json")));
    QFile manifest(folder + QStringLiteral("/manifest.json"));
    QVERIFY(manifest.open(QIODevice::ReadOnly));
    QString json = QString::fromUtf8(manifest.readAll());
    manifest.close();
    const qsizetype from = json.indexOf(QStringLiteral("\"modes\""));
    const qsizetype to = json.indexOf(QLatin1Char(']'), from);
    json.replace(from, to - from + 1, QStringLiteral("\"modes\": []"));
    QVERIFY(manifest.open(QIODevice::WriteOnly | QIODevice::Truncate));
    manifest.write(json.toUtf8());
    manifest.close();

    const uint64_t writes = f.backend.sim.CountOf(0x31) + f.backend.sim.CountOf(0x63);
    f.dialogs.files.push_back(folder + QStringLiteral("/manifest.json"));
    f.dialogs.answers.push_back(Answer::Yes);
    menu.RestoreAction()->trigger();
    const QString text = f.dialogs.messages.back().text;
    QVERIFY2(text.startsWith(QStringLiteral("Restore failed: ")) &&
                 text.contains(QStringLiteral("\"modes\" entry")),
             qPrintable(text));
    QCOMPARE(f.backend.sim.CountOf(0x31) + f.backend.sim.CountOf(0x63), writes);
  }

  // A field report: the console's recording of a full read, replayed by the simulator, gives a
  // second console the same setting; its diagnostics bundle holds what it saw.
  void ReplayedRecordingGivesTheConsoleTheSameImageAndDiagnosticsKeepIt() {
    QTemporaryDir dir;
    const std::string recording = dir.filePath(QStringLiteral("field.rec")).toStdString();
    const DeviceImage field = SlotSetting(5);
    {
      dspsim::SimProcessor sim;
      sim.SetImage(field);
      NetConsole console(sim);
      std::string reason;
      auto file = FileRecorder::Open(recording, reason);
      QVERIFY2(file, reason.c_str());
      console.ctx.AddRecorder(file);
      bool complete = false;
      console.ConnectAndRead(complete);
      QVERIFY(complete);
      QCOMPARE(console.ctx.model.Image(), field);
      console.ctx.RemoveRecorder(file.get());
    }
    std::string reason;
    auto steps = dspsim::LoadReplay(recording, reason);
    QVERIFY2(steps, reason.c_str());
    dspsim::SimProcessor replaying;
    replaying.SetReplay(std::make_shared<dspsim::Replay>(std::move(*steps)));
    NetConsole console(replaying);
    bool complete = false;
    console.ConnectAndRead(complete);
    QVERIFY(complete);
    QCOMPARE(console.ctx.model.Image(), field);

    const QString bundle = dir.filePath(QStringLiteral("diagnostics.zip"));
    console.dialogs.files.push_back(bundle);
    console.Menu().DiagnosticsAction()->trigger();
    const auto files = ReadZip(bundle);
    std::vector<std::string> names;
    for (const auto& [name, data] : files) names.push_back(name);
    const std::vector<std::string> expected = {"current.mode",  "debug.txt",
                                               "identity.txt",  "machine-settings.txt",
                                               "recording.txt", "settings/settings.ini",
                                               "version.txt"};
    QCOMPARE(names, expected);
    // 63 block reads went out and 63 blocks came back, on the network.
    const std::string& rec = files.at("recording.txt");
    int reads = 0, blocks = 0;
    std::istringstream in(rec);
    std::string line;
    const QRegularExpression read(R"(^[0-9]+ TX TCP 55 06 81 30 )");
    const QRegularExpression block(R"(^[0-9]+ RX TCP 55 [0-9A-F]{2} 01 30 )");
    while (std::getline(in, line)) {
      const QString text = QString::fromStdString(line);
      if (read.match(text).hasMatch()) ++reads;
      if (block.match(text).hasMatch()) ++blocks;
    }
    QCOMPARE(reads, 63);
    QCOMPARE(blocks, 63);
    const std::string& mode = files.at("current.mode");
    QCOMPARE(mode.size(), size_t{3578});
    QVERIFY(std::equal(mode.begin() + 60, mode.end(), field.begin(),
                       [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; }));
    QVERIFY(files.at("identity.txt").find("model: QM482\n") != std::string::npos);
    QVERIFY(files.at("debug.txt").find("End thread: Delay Read SynchronizeData") !=
            std::string::npos);
  }
};

DSP_GUI_TEST(MaintenanceTest, "maintenance_test");
#include "maintenance_test.moc"
