// The microphone/music page (dialog 313): the four microphone ports with routing, noise gates,
// volumes and meters; the effect parameters of microphone channel A or B; the music input meters
// and format; and the equalizer of channel A, channel B or the music input with its band list.
#pragma once

#include <QTimer>
#include <array>
#include <functional>
#include <optional>

#include "app/console_page.h"
#include "protocol/param_table.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QTableWidget;
class QGroupBox;
class QGridLayout;

namespace dsp::gui {

class BandEditor;
class CEqPanel;
class CPeakMeterCtrl;
class CSmallEqPanel;
class EqualizerSection;

class CDialogMusic final : public ConsolePage {
  Q_OBJECT
 public:
  static constexpr int kPorts = 4;
  static constexpr int kMeterPeriodMs = 300;
  static constexpr int kMeterDecayMs = 50;

  CDialogMusic(ConsoleApp& app, int view, QWidget* parent);
  ~CDialogMusic() override;

  void AskedAgain(int view) override { Retarget(view); }
  void Retarget(int view) override;
  void Refresh() override;
  void Relabel() override;
  EqualizerSection* Equalizer() const override { return eq_; }

  int View() const { return view_; }
  void SetView(int view);
  int SelectedRow() const { return row_; }
  void SelectRow(int row);
  // One meter refresh from the latest status block.
  void MeterTick();
  // The level switch follows the polling flag, and the meters show "off" while no levels come.
  void ShowMeterState();
  static ParamKey BypassKey(int view);

  // Controls, for tests.
  CEqPanel* Panel() const { return panel_; }
  BandEditor* Editor() const { return editor_; }
  QTableWidget* EffectList() const { return effects_; }
  QSlider* ValueSlider() const { return valueSlider_; }
  QLineEdit* ValueText() const { return valueText_; }
  QLabel* RowName() const { return rowName_; }
  QLabel* FormatLabel() const { return format_; }
  QCheckBox* LevelSwitch() const { return levelSwitch_; }
  CPeakMeterCtrl* Meter(int i) const { return meters_.at(static_cast<size_t>(i)); }
  CSmallEqPanel* ReverbThumbnail() const { return reverbThumb_; }
  CSmallEqPanel* EchoThumbnail() const { return echoThumb_; }
  QRadioButton* ChannelButton(int port, int channel) const {
    return ports_.at(static_cast<size_t>(port)).channel[channel];
  }
  QSlider* GateSlider(int port) const { return ports_.at(static_cast<size_t>(port)).gate; }
  QSlider* VolumeSlider(int port) const { return ports_.at(static_cast<size_t>(port)).volume; }
  QLabel* PortName(int port) const { return ports_.at(static_cast<size_t>(port)).name; }
  QRadioButton* EchoTypeButton(int stereo) const { return echoType_[stereo]; }
  QPushButton* ViewButton(int view) const { return viewButtons_.at(static_cast<size_t>(view)); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Port {
    QLabel* name = nullptr;
    std::array<QRadioButton*, 2> channel{};
    QSlider* gate = nullptr;
    QSlider* volume = nullptr;
    QLabel* gateValue = nullptr;
    QLabel* volumeValue = nullptr;
    QLabel* gateCaption = nullptr;
    QLabel* volumeCaption = nullptr;
  };
  int Channel() const { return view_ == 0 ? 0 : 1; }
  void BuildPorts(QGridLayout* grid);
  void BuildEffects(QGridLayout* grid);
  void BuildEffectList();
  void OnValue(int position);
  void StepValue(int delta);
  void RouteChannel(int port, int channel);
  void LoadThumbnail(CSmallEqPanel* thumb, int bank, std::optional<ParamKey> bypass,
                     const QColor& c);
  void OpenThumbnail(bool echo);

  int view_ = 0;
  int row_ = 0;
  QTimer meterTimer_;
  std::array<Port, kPorts> ports_{};
  std::array<CPeakMeterCtrl*, 6> meters_{};  // ports 1..4, music left, music right
  std::array<QPushButton*, 3> viewButtons_{};
  QGroupBox* musicGroup_ = nullptr;
  QLabel* format_ = nullptr;
  QCheckBox* levelSwitch_ = nullptr;  // level polling on and off, beside the meters
  QTableWidget* effects_ = nullptr;
  QLabel* rowName_ = nullptr;
  QSlider* valueSlider_ = nullptr;
  QLineEdit* valueText_ = nullptr;
  QLabel* echoCaption_ = nullptr;
  std::array<QRadioButton*, 2> echoType_{};
  CSmallEqPanel* reverbThumb_ = nullptr;
  CSmallEqPanel* echoThumb_ = nullptr;
  std::array<QLabel*, 4> thumbTexts_{};  // reverb caption, hint, echo caption, hint
  EqualizerSection* eq_ = nullptr;
  CEqPanel* panel_ = nullptr;
  BandEditor* editor_ = nullptr;
};

}  // namespace dsp::gui
