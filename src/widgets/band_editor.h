// The band list and band editor beside every equalizer panel. While no band is picked the list
// shows every band of the bank (editable in place); while one is picked an editor with type
// buttons, three sliders and three edit boxes replaces it in the same place. The component
// handles the panel's notifications: it writes changed bands, keeps the list and editor in step,
// and serves the copy/paste of whole banks through the copy slot all pages share.
#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>

#include "protocol/param_table.h"

class QButtonGroup;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSlider;
class QStackedWidget;
class QTableWidget;
class QGroupBox;

namespace dsp {
class DspContext;
struct FitResult;
struct FittedBand;
struct ResponseFitResult;
}  // namespace dsp

namespace dsp::gui {

class CEqPanel;
class FilterImportWindow;
class MeasurementFitWindow;
class UserDialogs;

class BandEditor final : public QWidget {
  Q_OBJECT
 public:
  // Control ids of the dialog templates, used to key their language texts.
  static constexpr int kTypeGroup = 1199, kFrequencyGroup = 1200, kGainGroup = 1201, kQGroup = 1202,
                       kBandLabel = 1203, kFirstTypeButton = 1204;
  static constexpr int kColumns = 5;
  // Frequency slider positions: this many a decade from 20 Hz (600 reach 20 kHz).
  static constexpr int kFrequencyStepsPerDecade = 200;
  // Tall enough that a pixel of drag is a fine step on each slider's range.
  static constexpr int kSliderMinimumHeight = 90;
  static int FrequencyPosition(double hz);
  static int PositionFrequency(int position);

  // Where a band write goes; the default writes the band to the panel's bank.
  using BandWriter = std::function<void(int band)>;

  BandEditor(DspContext& ctx, CEqPanel& panel, QWidget* parent = nullptr);

  void SetLanguage(int language);
  void SetBandWriter(BandWriter writer) { writer_ = std::move(writer); }
  // The page's bypass key; LoadBank shows it on the panel.
  void SetBypassKey(std::optional<ParamKey> key) { bypassKey_ = key; }
  void SetListColors(const QColor& text, const QColor& background);
  // Where the panel's "Import filters..." asks for the file and tells refusals; by default the
  // dialogs of the page the editor sits on (none: the menu item does nothing).
  void SetDialogs(UserDialogs* dialogs) { dialogs_ = dialogs; }
  // The report window of the import in progress, null when none is open.
  FilterImportWindow* ImportWindow() const;
  // Imported bands onto the panel and through the page's band write, all at once.
  void ApplyImport(const FitResult& fit);
  // The window of the fit to a measurement in progress, null when none is open.
  MeasurementFitWindow* FitWindow() const;
  // Fitted bands onto the panel and through the page's band write, all at once.
  void ApplyFit(const ResponseFitResult& fit);

  void BuildList(int rows);
  void LoadBank(int bank);
  void Deselect();
  void WriteBand(int band);
  void UpdateRow(int band);
  void UpdateEditor(int band);
  void Apply();

  int Selected() const { return selected_; }
  int Rows() const { return rows_; }
  bool EditorShown() const;
  // The type a band is shown with: a crossover band shows the family it forms.
  int DisplayedType(int band) const;
  static QString TypeName(int type, int language);

  // Widgets, for the page's layout and tests.
  QTableWidget* List() const { return list_; }
  QRadioButton* TypeButton(int type) const {
    return typeButtons_.at(static_cast<size_t>(type - 1));
  }
  QSlider* GainSlider() const { return sliders_[0]; }
  QSlider* FrequencySlider() const { return sliders_[1]; }
  QSlider* QSliderControl() const { return sliders_[2]; }
  QLineEdit* GainEdit() const { return edits_[0]; }
  QLineEdit* FrequencyEdit() const { return edits_[1]; }
  QLineEdit* QEdit() const { return edits_[2]; }
  QLabel* BandLabel() const { return bandLabel_; }
  // A band whose Q its crossover slope fixes: the editor shows the Q as fixed, not editable.
  bool QFixed(int band) const;

 signals:
  // A band's type was changed through the type buttons or the list, after it was written.
  void TypeApplied(int band);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void MakeList();
  void MakeEditor();
  QGroupBox* MakeValueGroup(int i);
  void WirePanel();
  void OnBandChanged(int band);
  void OnEmptyClick();
  void OnCopyPaste(int paste, int bank);
  void OnBandPicked(int band);
  void OnSlider(int which, int position);
  void OnTypeButton(int type);
  void OnCellChanged(int row, int column);
  void OnImportFilters(int bank);
  void OnFitMeasurement(int bank);
  UserDialogs* Dialogs() const;
  // Bands 0.. of bank onto the panel and through the band write as one undo step.
  void ApplyBands(int bank, const std::vector<FittedBand>& bands);
  void SetType(int band, int type);
  void Relabel();
  // Rows a little taller where the list scrolls, so it always shows whole rows.
  void FitRows();

  DspContext& ctx_;
  CEqPanel& panel_;
  BandWriter writer_;
  std::optional<ParamKey> bypassKey_;
  UserDialogs* dialogs_ = nullptr;
  QPointer<FilterImportWindow> importWindow_;
  QPointer<MeasurementFitWindow> fitWindow_;
  int language_ = 0;
  int rows_ = 0;
  int rowHeight_ = 20;  // a row as tall as its text needs
  int selected_ = -1;
  bool filling_ = false;  // the list is being written by code, not edited by the user
  QColor rowText_{0, 200, 255};
  QColor rowBackground_{20, 20, 20};

  QStackedWidget* stack_;
  QTableWidget* list_;
  QWidget* editor_;
  std::array<QGroupBox*, 4> groups_{};  // type, gain, frequency, Q
  std::array<QRadioButton*, 5> typeButtons_{};
  QButtonGroup* typeGroup_;
  std::array<QSlider*, 3> sliders_{};                    // gain (x10), frequency, Q (x100)
  std::array<std::array<QLabel*, 2>, 3> rangeLabels_{};  // each slider's top and bottom end
  std::array<QLineEdit*, 3> edits_{};
  QLabel* bandLabel_;
};

}  // namespace dsp::gui
