// The input source windows: one row per music input (radio button, gain slider, percent label).
// CDialogMusicInput shows the rows of a fixed template chosen by the processor's model name;
// CDialogMusicInputSet is laid out from the description a self-describing input board reports.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "app/secondary_window.h"
#include "protocol/processor_models.h"

class QButtonGroup;
class QLabel;
class QRadioButton;
class QSlider;

namespace dsp {
class DspContext;
}

namespace dsp::gui {

using models::InputTemplate;
using models::InputTemplateById;
using models::InputTemplateForModel;
using models::kMusicInputs;
using models::kSelfDescribingBoard;

// Height of a template's window in dialog units.
int TemplateHeightDlu(int templateId);

// Which window the ribbon's input source button opens.
SecondaryKind InputSourceKind(const DspContext& ctx);

// Control ids of input i's row.
struct InputRowIds {
  int radio, slider, label;
};
InputRowIds InputRowControlIds(int input);

// Row geometry in dialog units.
constexpr int kRowTopDlu = 10, kRowPitchDlu = 20, kBoardRowPitchDlu = 35;
constexpr int kRadioX = 10, kRadioW = 62, kSliderX = 76, kSliderW = 110, kPercentX = 192,
              kPercentW = 30, kRowHeightDlu = 14;
constexpr int kWindowWidthDlu = 233, kBoardBottomMarginDlu = 60;

class InputSourceWindow : public SecondaryWindow {
  Q_OBJECT
 public:
  void Refresh() override;
  int TemplateId() const { return template_.id; }
  QRadioButton* Radio(int input) const { return rows_[static_cast<size_t>(input)].radio; }
  QSlider* Slider(int input) const { return rows_[static_cast<size_t>(input)].slider; }
  QLabel* Percent(int input) const { return rows_[static_cast<size_t>(input)].percent; }
  bool RowShown(int input) const;
  int RowTopDlu(int input) const { return rows_[static_cast<size_t>(input)].topDlu; }

 protected:
  InputSourceWindow(ConsoleApp& app, SecondaryKind kind, const InputTemplate& t, QWidget* parent);
  void PlaceRow(int input, int topDlu, bool shown);
  void SetHeightDlu(int dlu);

 private:
  struct Row {
    QRadioButton* radio;
    QSlider* slider;
    QLabel* percent;
    int topDlu;
  };
  void LayOutTemplateRows(bool withRow5);
  const InputTemplate& template_;
  std::array<Row, kMusicInputs> rows_{};
  QButtonGroup* group_;
  bool row5Added_ = false;
};

class CDialogMusicInput final : public InputSourceWindow {
  Q_OBJECT
 public:
  CDialogMusicInput(ConsoleApp& app, QWidget* parent);
};

class CDialogMusicInputSet final : public InputSourceWindow {
  Q_OBJECT
 public:
  CDialogMusicInputSet(ConsoleApp& app, QWidget* parent);
  void Refresh() override;
  // Rows, labels and height from the board description (type, masks A, B, C, D).
  void ApplyBoardLayout(const std::array<uint8_t, 6>& board);
};

}  // namespace dsp::gui
