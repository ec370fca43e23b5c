// The pages shown one at a time below the ribbon, and the registry that makes them by dialog id.
// A page file registers its factory with a static PageRegistration; an id without a factory shows
// a plain placeholder naming the page.
#pragma once

#include <QWidget>
#include <functional>

namespace dsp::gui {

class ConsoleApp;
class UserDialogs;

namespace page {
constexpr int kMusic = 313;     // CDialogMusic: microphone/music, argument = channel group
constexpr int kDelay = 333;     // CDelayDlg
constexpr int kRoom = 334;      // CSSVCDlg
constexpr int kCompressor = 346;  // CCompDlg
constexpr int kOutput = 385;    // CDialogOutput, argument = output channel
constexpr int kEffects = 421;   // CDialogEfx, argument = target
constexpr int kRecord = 522;    // CDialogRec
}  // namespace page

class ConsolePage : public QWidget {
  Q_OBJECT
 public:
  ConsolePage(ConsoleApp& app, int dialogId, int argument, QWidget* parent);
  int DialogId() const { return dialogId_; }
  int Argument() const { return argument_; }
  // The questions and file dialogs of the console, for the widgets a page holds.
  UserDialogs& Dialogs() const;

  // Asked for again with a new argument (pages 313, 385 and 421); the default remembers it and
  // refreshes.
  virtual void Retarget(int argument);
  // Re-read the model into the controls.
  virtual void Refresh() {}
  // The language changed: apply the dialog texts and the page's own code texts.
  virtual void Relabel();
  // Equalizer pages (313, 385, 421, 522) enable the status bar's bypass and reset.
  virtual bool HasEqualizer() const { return false; }
  virtual bool BypassChecked() const { return false; }
  virtual void ToggleBypass() {}
  virtual void ResetEqualizer() {}

 protected:
  ConsoleApp& app_;

 private:
  int dialogId_;
  int argument_;
};

using PageFactory = std::function<ConsolePage*(ConsoleApp&, int argument, QWidget* parent)>;

// Static registration: `const PageRegistration kMusicPage(page::kMusic, [](...) {...});`
struct PageRegistration {
  PageRegistration(int dialogId, PageFactory factory);
};

// The factory for an id, or a placeholder page.
ConsolePage* CreatePage(ConsoleApp& app, int dialogId, int argument, QWidget* parent);
// The class name that stands for a page id ("CDialogMusic"), empty for unknown ids.
QString PageClassName(int dialogId);

}  // namespace dsp::gui
