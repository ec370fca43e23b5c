// The pages shown one at a time below the ribbon, and the registry that makes them by dialog id.
// A page file registers its factory with a static PageRegistration; an id without a factory shows
// a plain placeholder naming the page. Page ids are in i18n/dialog_ids.h (namespace dsp::page).
#pragma once

#include <QWidget>
#include <functional>

#include "i18n/dialog_ids.h"

namespace dsp::gui {

class ConsoleApp;
class UserDialogs;
class EqualizerSection;

class ConsolePage : public QWidget {
  Q_OBJECT
 public:
  ConsolePage(ConsoleApp& app, int dialogId, int argument, QWidget* parent);
  int DialogId() const { return dialogId_; }
  int Argument() const { return argument_; }
  // The questions and file dialogs of the console, for the widgets a page holds.
  UserDialogs& Dialogs() const;

  // ShowPage asked for this page's id while the page is shown. The default keeps the page as it
  // is; pages that take an argument (313, 385, 421) re-target themselves.
  virtual void AskedAgain(int argument) { (void)argument; }
  // Remembers the argument and refreshes.
  virtual void Retarget(int argument);
  // Re-read the model into the controls.
  virtual void Refresh() {}
  // The language changed: apply the dialog texts and the page's own code texts.
  virtual void Relabel();

  // The page's equalizer, null on a page without one. The status bar's Bypass and Reset EQ act
  // on it and are disabled without it.
  virtual EqualizerSection* Equalizer() const { return nullptr; }
  bool HasEqualizer() const { return Equalizer() != nullptr; }
  bool BypassChecked() const;
  void ToggleBypass();
  void ResetEqualizer();

  // Asks for another page (or this one with another argument), as ShowPage would. The request is
  // carried out on the next turn of the event loop, because the new page may replace this one.
  void Navigate(int dialogId, int argument = 0);

 signals:
  void NavigationRequested(int dialogId, int argument);

 protected:
  void SetArgument(int argument) { argument_ = argument; }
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
