// The comparison of the console's setting with a preset file: one row per difference, grouped
// by page, with both values, and buttons that take the file's value for one row or for all.
#pragma once

#include <QDialog>
#include <QString>
#include <vector>

#include "presets/mode_compare.h"

class QLabel;
class QPushButton;
class QTableWidget;

namespace dsp::gui {

class ConsoleApp;
class MainWindow;

class CompareWindow final : public QDialog {
  Q_OBJECT
 public:
  enum Column { kPageColumn, kNameColumn, kConsoleColumn, kFileColumn, kTakeColumn, kColumns };

  CompareWindow(MainWindow& window, ConsoleApp& app);

  // Asks for the file and lists it; false when the user cancelled or the file was refused.
  bool ChooseFile();
  bool Load(const QString& path);
  // Lists the differences again (after an edit, an undo or a take).
  void Refresh();
  void TakeRow(int row);
  void TakeAll();
  void Relabel();

  QTableWidget* Table() const { return table_; }
  QPushButton* TakeAllButton() const { return takeAll_; }
  const std::vector<SettingDifference>& Differences() const { return differences_; }
  QString PageText(const SettingDifference& d) const;
  // The name of a difference in the surround room's and the maximum bass's memory.
  QString RoomItemText(const SettingDifference& d) const;

 private:
  void Take(std::span<const SettingDifference> rows);

  MainWindow& window_;
  ConsoleApp& app_;
  QString path_;
  DeviceImage file_{};
  std::vector<SettingDifference> differences_;
  QLabel* fileLabel_;
  QTableWidget* table_;
  QPushButton* takeAll_;
};

}  // namespace dsp::gui
