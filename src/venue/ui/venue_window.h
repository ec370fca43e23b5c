// The "Venue" window: every processor of a venue file at a glance, and the same work on many of
// them at once. The work itself is `dspctl --venue ... --json`, run as a program of its own: each
// room gets its own link and time-outs there, the console's own link is untouched, and nothing
// here waits on a processor.
#pragma once

#include <QDialog>
#include <QProcess>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

#include "venue/venue_file.h"

class QJsonObject;
class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QTemporaryDir;

namespace dsp::gui {

class ConsoleApp;
class MainWindow;

class VenueWindow final : public QDialog {
  Q_OBJECT
 public:
  enum Column { kRoom, kAddress, kState, kModel, kMode, kResult, kColumns };
  static constexpr int kRefreshMs = 30000;

  VenueWindow(ConsoleApp& app, MainWindow& main);
  ~VenueWindow() override;

  void Relabel();
  // Asks for a venue file (UserDialogs) and opens it.
  void ChooseVenue();
  // Reads the file; a refused file is named with its line and the reason. Then the status of
  // every room is asked for.
  bool OpenVenue(const QString& path);
  void RefreshStatus();
  void BackUpSelected();
  void SendCurrentSetting();
  void CompareSelected();
  // The console connects to the room of this row, as the network dialog would.
  void ConnectRoom(int row);

  QTableWidget* Rooms() const { return table_; }
  QPushButton* RefreshButton() const { return refresh_; }
  QProgressBar* Progress() const { return progress_; }
  bool Running() const { return process_ != nullptr; }
  // Which program does the work: dspctl beside this program, else on PATH.
  static QString DspctlPath();
  void SetProgram(const QString& path) { program_ = path; }

 signals:
  // The running job has ended and every room's row shows its result.
  void JobFinished();

 protected:
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;

 private:
  enum class Job { Status, Backup, Send, Compare };
  std::vector<int> SelectedRows() const;
  QString RoomList(const std::vector<int>& rows) const;
  // Starts dspctl for these rows; each JSON line fills its room's row as it arrives.
  void Start(Job job, const std::vector<int>& rows, const QStringList& command);
  void OnLine(const QJsonObject& room);
  void OnFinished();
  // The console's current setting in a temporary preset file; empty when it cannot be saved.
  QString SaveCurrentSetting();
  void UpdateButtons();
  void SetCell(int row, Column column, const QString& text);
  int RowOf(const QString& room) const;

  ConsoleApp& app_;
  MainWindow& main_;
  QString path_;
  QString program_;  // empty: DspctlPath()
  std::vector<VenueRoom> rooms_;
  QLabel* file_;
  QTableWidget* table_;
  QPushButton *open_, *refresh_, *backup_, *send_, *compare_;
  QSpinBox* parallel_;
  QLabel* parallelLabel_;
  QProgressBar* progress_;
  QLabel* summary_;
  QTimer timer_;
  QProcess* process_ = nullptr;
  QByteArray pending_;
  Job job_ = Job::Status;
  std::unique_ptr<QTemporaryDir> tempDir_;  // the current setting sent or compared
};

// Adds "Venue…" to the application menu; the window is made on first use and kept.
void AddVenueMenu(MainWindow& main, ConsoleApp& app);

}  // namespace dsp::gui
