// Fitting the bank an equalizer panel shows to a measured response: the measurement question,
// the target and settings, the fit's figures and bands, and the measurement, target and
// predicted response drawn over the panel's own curve. Nothing is sent before Apply.
#pragma once

#include <QDialog>
#include <QPointer>
#include <functional>
#include <vector>

#include "eq/response_fit.h"

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QListWidget;
class QPushButton;
class QSpinBox;

namespace dsp::gui {

class CEqPanel;
class UserDialogs;

class MeasurementFitWindow final : public QDialog {
  Q_OBJECT
 public:
  // Target choices, in the order of the target box.
  enum Target { kFlat = 0, kHouse = 1, kTargetFile = 2 };

  MeasurementFitWindow(UserDialogs& dialogs, std::vector<ResponsePoint> measurement,
                       const QString& measurementName, int bank, int language, CEqPanel* panel,
                       QWidget* parent);
  ~MeasurementFitWindow() override;

  // Fits with the settings shown and shows the result; Apply is enabled when it succeeded.
  void Refit();
  const ResponseFitResult& Result() const { return result_; }

  QComboBox* TargetBox() const { return target_; }
  QPushButton* TargetFileButton() const { return targetFile_; }
  QDoubleSpinBox* BassBox() const { return bass_; }
  QDoubleSpinBox* TiltBox() const { return tilt_; }
  QDoubleSpinBox* LowBox() const { return low_; }
  QDoubleSpinBox* HighBox() const { return high_; }
  QComboBox* SmoothingBox() const { return smoothing_; }
  QDoubleSpinBox* MaxBoostBox() const { return maxBoost_; }
  QSpinBox* BandsBox() const { return bands_; }
  QPushButton* FitButton() const { return fit_; }
  QLabel* Figures() const { return figures_; }
  QListWidget* BandList() const { return bandList_; }
  QPushButton* ApplyButton() const { return apply_; }
  QPushButton* CancelButton() const { return cancel_; }

 private:
  void ChooseTargetFile();
  void SettingsChanged();
  void ShowOnPanel();

  UserDialogs& dialogs_;
  std::vector<ResponsePoint> measurement_;
  std::vector<ResponsePoint> targetPoints_;
  int bank_;
  int language_;
  QPointer<CEqPanel> panel_;
  ResponseFitResult result_;
  QComboBox* target_;
  QPushButton* targetFile_;
  QLabel* targetName_;
  QDoubleSpinBox* bass_;
  QDoubleSpinBox* tilt_;
  QDoubleSpinBox* low_;
  QDoubleSpinBox* high_;
  QComboBox* smoothing_;
  QDoubleSpinBox* maxBoost_;
  QSpinBox* bands_;
  QPushButton* fit_;
  QLabel* figures_;
  QListWidget* bandList_;
  QPushButton* apply_;
  QPushButton* cancel_;
};

// Asks for a measurement and opens the fit of bank on panel with the default settings, already
// fitted; apply(result) runs once Apply is pressed, never before. A refused file is told in an
// error box. Returns the open window (it deletes itself when closed), or null when no file was
// chosen or the file was refused.
MeasurementFitWindow* StartMeasurementFit(UserDialogs& dialogs, QWidget* parent, CEqPanel& panel,
                                          int bank, int language,
                                          std::function<void(const ResponseFitResult&)> apply);

}  // namespace dsp::gui
