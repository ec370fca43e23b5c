// The effects page (dialog 421): the full-size equalizer of a reverb or echo send of microphone
// channel A or B, opened from a thumbnail of the microphone page. Its return button brings that
// page back in the view it had.
#pragma once

#include "app/console_page.h"
#include "protocol/param_table.h"

class QLabel;
class QToolButton;

namespace dsp::gui {

class EqualizerSection;

class CDialogEfx final : public ConsolePage {
  Q_OBJECT
 public:
  static constexpr int kModes = 4;  // reverb A, reverb B, echo A, echo B
  static constexpr int kRows = 7;

  CDialogEfx(ConsoleApp& app, int mode, QWidget* parent);

  void AskedAgain(int mode) override { SetMode(mode); }
  void Retarget(int mode) override { SetMode(mode); }
  void Refresh() override;
  void Relabel() override;
  EqualizerSection* Equalizer() const override { return eq_; }

  void SetMode(int mode);
  int Mode() const { return mode_; }
  static int BankOfMode(int mode);
  static ParamKey BypassKeyOfMode(int mode);
  // The title naming the equalizer and the channel of a mode.
  static QString Title(int mode, int language);

  QLabel* TitleLabel() const { return title_; }
  QToolButton* ReturnButton() const { return return_; }

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  void ShowTitle();

  int mode_ = 0;
  QLabel* title_ = nullptr;
  QToolButton* return_ = nullptr;
  EqualizerSection* eq_ = nullptr;
};

}  // namespace dsp::gui
