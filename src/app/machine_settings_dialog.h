// The machine settings window (F7 only): the processor's power-on volumes and limits, panel
// lock, start-up mode, HDMI mute and surround-back routing, and the factory recall of the modes.
// Controls edit the edit copy of the settings record; Apply makes it the processor's.
#pragma once

#include <array>
#include <string>

#include "app/secondary_window.h"
#include "protocol/machine_settings.h"
#include "protocol/param_table.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFont;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSlider;
class QVBoxLayout;

namespace dsp::gui {

class CSetDlg final : public SecondaryWindow {
  Q_OBJECT
 public:
  // Controls without a language text.
  static constexpr int kMicStartSlider = 1011, kMusicStartSlider = 1012;
  static constexpr int kMicMaxSlider = 1013, kMusicMaxSlider = 1014;
  static constexpr int kMicStartValue = 1015, kMusicStartValue = 1016;
  static constexpr int kMicMaxValue = 1017, kMusicMaxValue = 1018;
  static constexpr int kLockVolume = 1048, kLockMode = 1049;
  static constexpr int kStartMode = 1020;
  static constexpr int kHdmiGroup = 1030;
  static constexpr int kFactoryM1 = 1031;  // M1..M4: 1031..1034

  CSetDlg(ConsoleApp& app, QWidget* parent);
  ~CSetDlg() override;

  void Refresh() override;
  void Relabel() override;

  // Apply, Cancel and the close box.
  void Apply();
  void Cancel();

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  void BuildSaveMethod(QVBoxLayout* root);
  void BuildVolumes(QVBoxLayout* root);
  void BuildLocks(QVBoxLayout* root);
  void BuildOutputs(QVBoxLayout* root);
  void BuildFactoryButtons(QVBoxLayout* root, const QFont& buttonFont);
  void BuildApplyCancel(QVBoxLayout* root, const QFont& buttonFont);
  void WireRecordEdits();

  struct StartVolume {
    QCheckBox* enable;
    QLabel* caption;
    QSlider* slider;
    QLabel* value;
    machine::Source source;
    ParamKey live;
  };
  void FillStart(StartVolume& s, int volume);
  void OnStartMoved(StartVolume& s, int position);
  void OnEnable(StartVolume& s, bool checked);
  void OnMaxMoved(StartVolume& s, QLabel* value, int position);
  void SetEditStart(const StartVolume& s, int volume);
  template <typename F>
  void UpdateEdit(F&& f);

  StartVolume mic_{}, music_{};
  QSlider* micMax_;
  QSlider* musicMax_;
  QLabel* micMaxValue_;
  QLabel* musicMaxValue_;
  QCheckBox* lockPanel_;
  QCheckBox* lockVolume_;
  QCheckBox* lockMode_;
  QComboBox* startMode_;
  QRadioButton* byPower_;
  QRadioButton* byMode_;
  QGroupBox* hdmiGroup_;
  QCheckBox* hdmiMute_;
  std::array<QRadioButton*, 3> routes_{};
  QButtonGroup* routeGroup_;
  std::array<QPushButton*, 4> factory_{};
  bool cancelling_ = false;
};

// True for the models without HDMI outputs (their window hides the HDMI group).
bool ModelWithoutHdmi(const std::string& modelName);

}  // namespace dsp::gui
