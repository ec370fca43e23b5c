// The application menu's maintenance items: "Back up processor…", "Restore processor…" and
// "Export diagnostics…". Also keeps what the diagnostics bundle needs from the whole run: the
// link traffic of the last ten minutes and the recent debug lines.
#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

#include "link/recording.h"
#include "presets/backup.h"

class QAction;

namespace dsp::gui {

class ConsoleApp;
class MainWindow;

class MaintenanceMenu final : public QObject {
  Q_OBJECT
 public:
  MaintenanceMenu(MainWindow& window, ConsoleApp& app);
  ~MaintenanceMenu() override;

  QAction* BackupAction() const { return backup_; }
  QAction* RestoreAction() const { return restore_; }
  QAction* DiagnosticsAction() const { return diagnostics_; }
  const RingRecorder& Recording() const { return *ring_; }

  void BackUp();
  void Restore();
  void ExportDiagnostics();
  void Relabel();

 private:
  // Runs the job on a worker thread behind the synchronisation dialog, which shows its progress.
  // With cancel, the dialog offers a Cancel button that sets it.
  BulkResult RunBulk(const QString& text, const std::function<BulkResult(BulkProgressFn)>& job,
                     std::atomic<bool>* cancel = nullptr);
  void Report(bool backup, const BulkResult& r, const QString& folder);

  MainWindow& window_;
  ConsoleApp& app_;
  QAction* backup_;
  QAction* restore_;
  QAction* diagnostics_;
  std::shared_ptr<RingRecorder> ring_;
  std::shared_ptr<LineRing> debugLines_;
};

}  // namespace dsp::gui
