// The surround room page (dialog 334): a level slider and a Locate box per output, the room size,
// the listener's and the speakers' positions as edits with arrow buttons, and the room drawn to
// scale by the panel, where every object can be dragged. Every change goes through the room
// operations of the core, which keep the layout and send it.
#pragma once

#include <array>

#include "app/console_page.h"
#include "widgets/slider_row.h"
#include "widgets/ss_volume_panel.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

namespace dsp::gui {

class OutputTabRow;
class UpDownControl;

class CSSVCDlg final : public ConsolePage {
  Q_OBJECT
 public:
  static constexpr int kOutputs = 8;
  static constexpr int kLevelMax = 500;
  static constexpr int kPanelId = 1237;

  CSSVCDlg(ConsoleApp& app, QWidget* parent);
  ~CSSVCDlg() override;

  void Refresh() override;
  void Relabel() override;

  // Controls, for tests; outputs c = 1..8, objects o = 0 (listener) .. 8, axis 0 = X, 1 = Y.
  CSSVolumePanel* Panel() const { return panel_; }
  OutputTabRow* Tabs() const { return tabs_; }
  QCheckBox* LocateBox(int c) const { return outputs_.at(static_cast<size_t>(c - 1)).locate; }
  QSlider* LevelSlider(int c) const { return outputs_.at(static_cast<size_t>(c - 1)).slider; }
  QLabel* LevelText(int c) const { return outputs_.at(static_cast<size_t>(c - 1)).value; }
  QLabel* ChannelLabel(int c) const { return outputs_.at(static_cast<size_t>(c - 1)).caption; }
  QLineEdit* SizeEdit(int axis) const { return sizeEdits_.at(static_cast<size_t>(axis)); }
  UpDownControl* SizeSpin(int axis) const { return sizeSpins_.at(static_cast<size_t>(axis)); }
  QLineEdit* PositionEdit(int o, int axis) const {
    return objects_.at(static_cast<size_t>(o)).edit[axis];
  }
  UpDownControl* PositionSpin(int o, int axis) const {
    return objects_.at(static_cast<size_t>(o)).spin[axis];
  }
  QPushButton* ModifyButton() const { return modify_; }
  QPushButton* CenterButton() const { return center_; }
  QPushButton* ResetButton() const { return reset_; }

 private:
  // The channel name is the row's caption.
  struct OutputRow : SliderRow {
    QCheckBox* locate = nullptr;
  };
  struct ObjectRow {
    std::array<QLineEdit*, 2> edit{};
    std::array<UpDownControl*, 2> spin{};
  };

  QWidget* BuildLevels();
  QWidget* BuildRoom();
  void RefreshLevels();
  void RefreshRoom();
  void RelabelChannels();
  void SetPositionRanges(int width, int length);
  void ShowObject(int o, float x, float y);
  void ClickLocate(int c, bool checked);
  void ShowLocated(int c);
  void ApplySize();
  void SizeStepped(int axis, int position);
  void EnterPosition(int o);
  void PositionStepped(int o, int axis, int position);
  void PanelObject(const CSSVolumePanel::Object& object);
  void CenterListener();
  void ResetRoomLayout();

  OutputTabRow* tabs_ = nullptr;
  CSSVolumePanel* panel_ = nullptr;
  std::array<OutputRow, kOutputs> outputs_{};
  std::array<ObjectRow, CSSVolumePanel::kObjects> objects_{};
  std::array<QLineEdit*, 2> sizeEdits_{};
  std::array<UpDownControl*, 2> sizeSpins_{};
  QPushButton* modify_ = nullptr;
  QPushButton* center_ = nullptr;
  QPushButton* reset_ = nullptr;
};

}  // namespace dsp::gui
