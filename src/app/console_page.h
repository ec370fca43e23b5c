// The pages shown one at a time below the ribbon, and the registry that makes them by dialog id.
// A page file registers itself with a static PageRegistration that carries what the rest of the
// console knows about the page (id, class name, captions, pictures); an id without a
// registration shows a plain placeholder. Page ids are in i18n/dialog_ids.h (namespace dsp::page).
#pragma once

#include <QWidget>
#include <functional>
#include <vector>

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

// One picture of a page for the documentation: the page shown with this argument.
struct PagePicture {
  const char* name;  // file name stem ("output_page")
  int argument;
};

// What a page tells the console about itself.
struct PageInfo {
  int id = 0;                  // the dialog id: ShowPage's and the language tables' key
  const char* className = "";  // "CDialogMusic"
  const char* captionZh = "";  // the page's name a person reads
  const char* captionEn = "";
  std::vector<PagePicture> pictures;  // the views the documentation shows
};

// Static registration in the page's own file:
// `const PageRegistration kMusicPage({page::kMusic, "CDialogMusic", ...}, [](...) {...});`
struct PageRegistration {
  PageRegistration(PageInfo info, PageFactory factory);
};

// The factory for an id, or a placeholder page.
ConsolePage* CreatePage(ConsoleApp& app, int dialogId, int argument, QWidget* parent);
// Every registered page, by id.
std::vector<PageInfo> RegisteredPages();
// The class name that stands for a page id ("CDialogMusic"), empty for unknown ids.
QString PageClassName(int dialogId);
// The page's caption in a language (0 Chinese, 1 English), empty for unknown ids.
QString PageCaption(int dialogId, int language);
// Every window the console labels from the language tables: the pages and the tool windows.
std::vector<int> LabelledDialogIds();

}  // namespace dsp::gui
