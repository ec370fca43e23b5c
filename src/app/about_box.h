// The About box: the processor's identity and converter chips, and a hidden switch for level
// polling that Ctrl+Shift+F11 reveals.
#pragma once

#include <QDialog>
#include <array>
#include <string>

class QCheckBox;
class QLabel;

namespace dsp::gui {

class ConsoleApp;

// Hardware codes in the order MIC, Music, CH12, CH34, CH56, CH78.
constexpr int kHardwareCodes = 6;
// The chip name of one code in the console's language; unknown codes read as code 0.
QString HardwareName(int position, int code, int language = 0);
// The text block of the six chips.
QString HardwareText(const std::array<int, kHardwareCodes>& codes, int language = 0);

class CAboutDlg final : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kDialogId = 100;
  static constexpr int kModule = 1005, kMcu = 1007, kDsp = 1006, kHardware = 1283, kPeak = 1045;

  CAboutDlg(ConsoleApp& app, QWidget* parent);
  ~CAboutDlg() override;
  QLabel* Module() const { return module_; }
  QLabel* Mcu() const { return mcu_; }
  QLabel* Dsp() const { return dsp_; }
  QLabel* Hardware() const { return hardware_; }
  QCheckBox* Peak() const { return peak_; }
  // Why the chips read "unknown": they come with the levels, which are off.
  QLabel* ChipsHint() const { return chipsHint_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  ConsoleApp& app_;
  QLabel* module_;
  QLabel* mcu_;
  QLabel* dsp_;
  QLabel* hardware_;
  QLabel* chipsHint_;
  QCheckBox* peak_;
};

// The ribbon's About button: the box, modal.
void ShowAboutBox(ConsoleApp& app, QWidget* parent);

}  // namespace dsp::gui
