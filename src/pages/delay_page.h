// The delay page (dialog 333): the delay of all eight outputs at once, one row each with its
// mode, switch, high-frequency crossover step and time, and the panel that shows the times as
// draggable markers.
#pragma once

#include <array>

#include "app/console_page.h"

class QCheckBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSlider;

namespace dsp::gui {

class CDelayPanel;
class OutputTabRow;
class UpDownControl;

class CDelayDlg final : public ConsolePage {
  Q_OBJECT
 public:
  static constexpr int kOutputs = 8;
  // Tenths of a millisecond on the spin arrows.
  static constexpr int kSpinLow = 16, kSpinHigh = 1000;
  static constexpr double kLowestMs = 1.5, kHighestMs = 100.0;

  CDelayDlg(ConsoleApp& app, QWidget* parent);

  void Refresh() override;
  void Relabel() override;

  // Enter in output k's delay edit.
  void EnterDelay(int k);
  // Output k takes a delay from its edit, its spin arrows or the panel.
  void ApplyDelay(int k, double ms);

  struct Row {
    QLabel* caption = nullptr;
    QRadioButton* highFrequency = nullptr;
    QRadioButton* channel = nullptr;
    QCheckBox* on = nullptr;
    QSlider* crossover = nullptr;
    QLabel* crossoverText = nullptr;
    QLineEdit* edit = nullptr;  // takes milliseconds ("12.5", "12.5ms") or metres ("4.3m")
    UpDownControl* spin = nullptr;
    QLabel* metres = nullptr;  // the distance sound covers in the delay
  };
  const Row& RowAt(int k) const { return rows_.at(static_cast<size_t>(k)); }
  CDelayPanel* Panel() const { return panel_; }
  OutputTabRow* Tabs() const { return tabs_; }

 private:
  void BuildRow(int k, QGridLayout* grid);
  void EnableRow(int k);
  void ShowDelay(int k, double ms);

  OutputTabRow* tabs_ = nullptr;
  std::array<Row, kOutputs> rows_{};
  CDelayPanel* panel_ = nullptr;
};

}  // namespace dsp::gui
