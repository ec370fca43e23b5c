// The import of a room-correction filter file into the bank an equalizer panel shows: the file
// question, the fit report in a window, and nothing sent before the user presses Apply.
#pragma once

#include <QDialog>
#include <functional>

#include "eq/filter_fit.h"

class QListWidget;
class QPushButton;

namespace dsp::gui {

class UserDialogs;

class FilterImportWindow final : public QDialog {
  Q_OBJECT
 public:
  FilterImportWindow(FitResult fit, const QString& fileName, int language, QWidget* parent);
  const FitResult& Fit() const { return fit_; }
  QListWidget* Report() const { return report_; }
  QPushButton* ApplyButton() const { return apply_; }
  QPushButton* CancelButton() const { return cancel_; }

 private:
  FitResult fit_;
  QListWidget* report_;
  QPushButton* apply_;
  QPushButton* cancel_;
};

// Asks for a filter file and shows its fit to bank; apply(fit) runs once Apply is pressed, never
// before. A refused file is told in an error box. Returns the open window (it deletes itself
// when closed), or null when no file was chosen or the file was refused.
FilterImportWindow* StartFilterImport(UserDialogs& dialogs, QWidget* parent, int bank, int language,
                                      std::function<void(const FitResult&)> apply);

}  // namespace dsp::gui
