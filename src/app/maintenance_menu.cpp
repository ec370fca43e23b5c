/*
 * Adds the application menu's back up, restore and diagnostics actions and runs them against the
 * connected processor. Backup and restore each go through RunBulk, which puts the core's job on a
 * worker thread behind a modal synchronisation dialog, pauses peak polling and bulk-marks the
 * window for the whole run; Report then turns the BulkResult into one message box. For the whole
 * life of the object a ring recorder and a line ring stay attached to the DspContext, and
 * ExportDiagnostics packs what they hold, together with the settings file, into a zip.
 */
#include "app/maintenance_menu.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <QSettings>
#include <atomic>
#include <thread>

#include "app/console_app.h"
#include "app/console_ribbon.h"
#include "app/device_backend.h"
#include "app/main_window.h"
#include "app/sync_dialog.h"
#include "app/user_dialogs.h"
#include "presets/diagnostics.h"
#include "util/file_io.h"

namespace dsp::gui {

namespace {
// How long the "connect first" and "exported" notices stay, in milliseconds.
constexpr int kNoticeMs = 1100;
// A backup is several whole transfers; the dialog's guard only catches a job that hangs, each
// transfer inside it has its own.
constexpr int kGuardTransfers = 20;
// Open filter for Restore; only the manifest is picked, and its folder is then used as the backup
// folder.
const QString kManifestFilter = QStringLiteral("Backup (manifest.json)");
const QString kZipFilter = QStringLiteral("Zip archive (*.zip)");

// The core's message begins with what failed, which the box's own text already says.
QString FailureDetail(const std::string& message) {
  // Example: "backup failed: no answer to block 5" leaves "no answer to block 5"; a text with
  // neither lead is returned whole.
  QString text = QString::fromStdString(message);
  for (const QString& lead :
       {QStringLiteral("backup failed: "), QStringLiteral("restore failed: ")})
    if (text.startsWith(lead)) return text.mid(lead.size());
  return text;
}
}  // namespace

// The actions are children of this object, so Qt deletes them with it; the menu object itself is
// owned by the window.
MaintenanceMenu::MaintenanceMenu(MainWindow& window, ConsoleApp& app)
    : QObject(&window),
      window_(window),
      app_(app),
      ring_(std::make_shared<RingRecorder>()),
      debugLines_(std::make_shared<LineRing>()) {
  // All three actions are created before Relabel runs, because Relabel sets the text of each one.
  backup_ = new QAction(this);
  restore_ = new QAction(this);
  diagnostics_ = new QAction(this);
  connect(backup_, &QAction::triggered, this, &MaintenanceMenu::BackUp);
  connect(restore_, &QAction::triggered, this, &MaintenanceMenu::Restore);
  connect(diagnostics_, &QAction::triggered, this, &MaintenanceMenu::ExportDiagnostics);
  ConsoleRibbon& r = window_.Ribbon();
  r.AddAppMenuItem(backup_);
  r.AddAppMenuItem(restore_);
  r.AddAppMenuItem(diagnostics_);
  r.AddAppMenuSeparator();
  // Texts follow the language whenever the menu opens.
  connect(&r, &ConsoleRibbon::AppMenuAboutToShow, this, &MaintenanceMenu::Relabel);
  Relabel();

  // From here until the destructor, the context writes link traffic into ring_ and debug lines
  // into debugLines_.
  DspContext& ctx = app_.Context();
  ctx.AddRecorder(ring_);
  // The sink holds its own copy of the shared pointer, so the line ring stays alive for as long as
  // the context keeps the sink.
  ctx.SetDebugSink([lines = debugLines_](std::string_view line) { lines->Add(line); });
}

// The sink is cleared and the recorder removed so the context never writes into these rings after
// the menu has gone.
MaintenanceMenu::~MaintenanceMenu() {
  DspContext& ctx = app_.Context();
  ctx.SetDebugSink({});
  ctx.RemoveRecorder(ring_.get());
}

void MaintenanceMenu::Relabel() {
  backup_->setText(app_.Text("备份机器…", "Back up processor…"));
  restore_->setText(app_.Text("恢复机器…", "Restore processor…"));
  diagnostics_->setText(app_.Text("导出诊断信息…", "Export diagnostics…"));
  // Only backup and restore need a link; diagnostics can be exported at any time.
  const bool connected = app_.Backend().Connected();
  backup_->setEnabled(connected);
  restore_->setEnabled(connected);
}

BulkResult MaintenanceMenu::RunBulk(const QString& text,
                                    const std::function<BulkResult(BulkProgressFn)>& job,
                                    std::atomic<bool>* cancel) {
  DspContext& ctx = app_.Context();
  // The dialog has the parent window, the status text and the guard worked out from
  // kGuardTransfers.
  CSynDlg dialog(&window_, text, app_.Language(), ctx.timing.syncGuard * kGuardTransfers);
  if (cancel) dialog.OfferCancel(app_.Text("取消", "Cancel"), [cancel] { *cancel = true; });
  // The job reports its own outcome; the pages are refreshed once, when it has ended.
  window_.SetBulkRunning(true);
  // Level polls would answer in between the operation's own commands.
  const bool polling = app_.Shared().peakPolling;
  // The previous polling state is kept so that it can be put back once the run ends, whatever its
  // result.
  app_.SetPeakPolling(false);
  BulkResult result;
  std::atomic<bool> finished{false};
  // The worker holds result, finished and the dialog by reference; this is sound only because join
  // comes before any of them leaves scope.
  std::thread worker([&] {
    // Each progress report is queued onto the dialog's thread, since the dialog can only be
    // touched from the GUI thread.
    result = job([&dialog, text](const BulkProgress& p) {
      QMetaObject::invokeMethod(
          &dialog,
          [&dialog, p, text] {
            // Every step counts as 100 units, and commands done fill the current one: step 2 of 3
            // with 5 of 10 commands gives 150 of 300. With no commands the step adds 0.
            const int done = (p.step - 1) * 100 +
                             (p.commandsTotal > 0 ? p.commandsDone * 100 / p.commandsTotal : 0);
            dialog.SetProgress(done, p.steps * 100,
                               text + QStringLiteral("\n") + QString::fromStdString(p.label));
          },
          Qt::QueuedConnection);
    });
    // finished is set before accept is queued, so when that accept ends exec the loop below sees
    // the job as done.
    finished = true;
    QMetaObject::invokeMethod(
        &dialog, [&dialog] { dialog.accept(); }, Qt::QueuedConnection);
  });
  // The dialog stays until the job has ended: every wait inside it is bounded.
  do {
    // If the user closes the dialog before the job ends, exec returns early and the dialog is
    // shown again until finished is set.
    dialog.exec();
  } while (!finished);
  worker.join();
  window_.SetBulkRunning(false);
  // Polling and the refresh come only after join, so neither overlaps the job's own commands.
  app_.SetPeakPolling(polling);
  window_.RefreshAll();
  return result;
}

void MaintenanceMenu::Report(bool backup, const BulkResult& r, const QString& folder) {
  // A cancelled run is reported as information, not as an error, even when it stopped partway
  // through.
  if (r.cancelled) {
    QString text = backup ? app_.Text("备份已取消，未写入新的备份。",
                                      "Backup cancelled; no new backup was written.")
                          : app_.Text("恢复已取消。", "Restore cancelled.");
    // What a restore already wrote, and where a processor not put back was left.
    if (!backup || (!r.backInFirstSlot && r.firstSlot >= 0))
      text += QStringLiteral("\n") + QString::fromStdString(r.message);
    app_.Dialogs().Message(&window_, app_.Text("信息", "Information"), text, BoxIcon::Information);
    return;
  }
  if (r.ok) {
    app_.Dialogs().Message(&window_, app_.Text("信息", "Information"),
                           (backup ? app_.Text("备份完成：", "Backup complete: ")
                                   : app_.Text("恢复完成并已核对：", "Restored and checked: ")) +
                               QDir::toNativeSeparators(folder),
                           BoxIcon::Information);
    return;
  }
  // The box already names the failure, so FailureDetail removes the core's matching lead from the
  // message.
  app_.Dialogs().Message(&window_, app_.Text("错误", "Error"),
                         (backup ? app_.Text("备份失败：", "Backup failed: ")
                                 : app_.Text("恢复失败：", "Restore failed: ")) +
                             FailureDetail(r.message),
                         BoxIcon::Error);
}

void MaintenanceMenu::BackUp() {
  // Backup needs the core backend's Sync link. Any other backend type is refused with the same
  // notice as a missing connection.
  auto* backend = dynamic_cast<CoreBackend*>(&app_.Backend());
  if (!backend || !backend->Connected()) {
    app_.ShowInfo(app_.Text("请先连接设备!", "Please connect device!"), kNoticeMs);
    return;
  }
  // Reading the slots means loading each one: a show hears it.
  const QString warning = app_.Text(
      "备份时会依次载入每个模式（M1 至 M4），声音会改变几秒钟，之后机器回到当前模式。继续吗？",
      "The backup loads each memory (M1 to M4) in turn: the sound changes for a few seconds, "
      "then the processor returns to its current mode. Go on?");
  if (app_.Dialogs().Ask(&window_, app_.Text("信息", "Information"), warning, false) != Answer::Yes)
    return;
  // The name the user chooses is used as the backup folder passed to the core.
  const QString folder = app_.Dialogs().SaveFile(&window_, QStringLiteral("backup"), QString(),
                                                 app_.Text("备份文件夹", "Backup folder"));
  if (folder.isEmpty()) return;
  BackupOptions options;
  options.programVersion = QApplication::applicationVersion().toStdString();
  std::atomic<bool> cancel{false};
  // The same flag is set by the dialog's Cancel button and read by the core job.
  options.cancel = &cancel;
  const BulkResult r = RunBulk(
      app_.Text("正在备份机器……", "Backing up the processor……"),
      [&](BulkProgressFn progress) {
        // options lives on this stack frame, and RunBulk does not return until the job ends, so
        // the job can safely fill it by reference.
        options.progress = std::move(progress);
        return BackupProcessor(app_.Context(), backend->Sync(), folder.toStdString(), options);
      },
      &cancel);
  Report(true, r, folder);
}

void MaintenanceMenu::Restore() {
  auto* backend = dynamic_cast<CoreBackend*>(&app_.Backend());
  if (!backend || !backend->Connected()) {
    app_.ShowInfo(app_.Text("请先连接设备!", "Please connect device!"), kNoticeMs);
    return;
  }
  const QString manifestPath = app_.Dialogs().OpenFile(&window_, kManifestFilter);
  if (manifestPath.isEmpty()) return;
  // The backup folder is the folder that holds the chosen manifest.
  const QString folder = QFileInfo(manifestPath).absolutePath();
  RestoreOptions options;
  // Another model's backup only after the user has said so.
  std::vector<uint8_t> bytes;
  BackupManifest manifest;
  std::string reason;
  // The model check runs only when ReadFileBytes returns a false value and the manifest (read up
  // to 64 KiB) parses. Otherwise no question is asked and force stays unset.
  if (!ReadFileBytes(manifestPath.toStdString(), 64 * 1024, bytes) &&
      ParseManifest({bytes.begin(), bytes.end()}, manifest, reason)) {
    const std::string model = app_.Context().identity.Get().modelName;
    // Model names are compared without regard to case, so the same model in different case never
    // triggers the question.
    if (QString::fromStdString(manifest.model)
            .compare(QString::fromStdString(model), Qt::CaseInsensitive) != 0) {
      const QString text =
          app_.Text("这是 %1 的备份，当前机器是 %2。仍要恢复吗？",
                    "This is a backup of a %1; the processor is a %2. Restore it anyway?")
              .arg(QString::fromStdString(manifest.model), QString::fromStdString(model));
      if (app_.Dialogs().Ask(&window_, app_.Text("信息", "Information"), text, false) !=
          Answer::Yes)
        return;
      // force is set only after the user has confirmed the mismatch.
      options.force = true;
    }
  }
  const QString question =
      app_.Text("恢复将覆盖机器的全部模式、遥控键码和机器设置。继续吗？",
                "Restoring replaces every mode, the learned keys and the machine settings of the "
                "processor. Go on?");
  // This confirmation is asked every time, whether or not the model question came first.
  if (app_.Dialogs().Ask(&window_, app_.Text("信息", "Information"), question, false) !=
      Answer::Yes)
    return;
  std::atomic<bool> cancel{false};
  options.cancel = &cancel;
  const BulkResult r = RunBulk(
      app_.Text("正在恢复机器……", "Restoring the processor……"),
      [&](BulkProgressFn progress) {
        options.progress = std::move(progress);
        return RestoreProcessor(app_.Context(), backend->Sync(), folder.toStdString(), options);
      },
      &cancel);
  Report(false, r, folder);
}

void MaintenanceMenu::ExportDiagnostics() {
  const QString path = app_.Dialogs().SaveFile(&window_, QStringLiteral("diagnostics"),
                                               QStringLiteral("zip"), kZipFilter);
  if (path.isEmpty()) return;
  DiagnosticsInput in;
  in.recording = ring_->Text();
  in.debugLines = debugLines_->Text();
  in.programVersion =
      (QApplication::applicationName() + QStringLiteral(" ") + QApplication::applicationVersion())
          .toStdString();
  // sync writes pending settings to disk first, so the bundle holds the current values.
  QSettings& settings = app_.Settings().Raw();
  settings.sync();
  const std::string settingsPath = settings.fileName().toStdString();
  // The settings file is read up to 1 MiB. Its name is recorded only when ReadFileBytes returns a
  // false value.
  if (!ReadFileBytes(settingsPath, 1 << 20, in.settingsBytes))
    in.settingsName = QFileInfo(settings.fileName()).fileName().toStdString();
  // A true FileError from WriteDiagnostics means the zip was not written; its message is shown as
  // it is.
  if (const FileError e = WriteDiagnostics(app_.Context(), in, path.toStdString())) {
    app_.Dialogs().Message(&window_, app_.Text("错误", "Error"), QString::fromStdString(e.message),
                           BoxIcon::Error);
    return;
  }
  app_.ShowInfo(app_.Text("诊断信息已导出", "Diagnostics exported"), kNoticeMs);
}

}  // namespace dsp::gui
