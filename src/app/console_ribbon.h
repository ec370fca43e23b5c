// The ribbon stand-in: the application button with its menu, two categories ("Input", "Output")
// holding the same eight panels, and the row of command buttons. The two categories are twins:
// whatever the window shows, both show. The output twin is built when its tab is first chosen,
// as a copy of the input twin. The ribbon tells what the user does in terms of strips,
// modes, files and commands; the window decides what follows and tells it what to show.
#pragma once

#include <QWidget>
#include <array>
#include <vector>

#include "protocol/param_table.h"

class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QToolButton;

namespace dsp::gui {

class StripSlider;
class WheelRouter;
namespace test {
struct RibbonProbe;
}

// The five level strips with a mute box, then the noise gate.
enum Strip : int { kMic, kEffect, kReverb, kEcho, kMusic, kNoiseGate };
constexpr int kLevelStrips = 5;
constexpr int kSliderStrips = 6;

struct StripSpec {
  ParamKey value;
  ParamKey on;  // mute key; unused for the noise gate
  const char* chinesePrefix;
  const char* englishPrefix;
  const char* chinesePanel;
  const char* englishPanel;
};
extern const std::array<StripSpec, kSliderStrips> kStrips;

enum Category : int { kInput = 0, kOutput = 1 };

enum CommandButton : int {
  kConnectIp,
  kFeatures,
  kReset,
  kRemote,
  kInputSource,
  kLanguage,
  kAbout,
  kCommandButtons
};

class ConsoleRibbon final : public QWidget {
  Q_OBJECT
 public:
  explicit ConsoleRibbon(QWidget* parent);

  int ShownCategory() const;
  void ShowCategory(int category);

  // The code texts of the tabs, panels, buttons and menu items in language.
  void Relabel(int language);
  // What both twins show. Values are shown quietly: nothing is signalled.
  void ShowStripValue(int strip, int value);
  void ShowStripLabel(int strip, const QString& text);
  void ShowMute(int strip, bool muted);
  void ShowPitch(int value);
  void ShowPitchTitle(const QString& title);
  void ShowCurrentMode(int slot);  // the check mark in the load and save mode menus
  // The recent documents submenu lists paths by file name; it is disabled while empty.
  void ShowRecentFiles(const QStringList& paths);
  // Items of other parts of the console, placed in the application menu above the recent
  // documents, in the order added.
  void AddAppMenuItem(QAction* item);
  void AddAppMenuSeparator();

 signals:
  void CategoryChanged(int category);
  // A strip or the pitch moved by the user, by slider or wheel: the value the shown twin has.
  void StripMoved(int strip, int value);
  void PitchMoved(int value);
  void MuteClicked(int strip);
  void LoadModeChosen(int slot);
  void SaveModeChosen(int slot);
  void LoadFileAsked();  // the Open item or a Load File button
  void SaveFileAsked();  // the Save item or a Save File button
  void RecentFileChosen(const QString& path);
  // The USB processor plugged in, connected without plugging it in again.
  void UsbAsked();
  void SimulatorAsked();
  void ExitAsked();
  void AppMenuAboutToShow();
  void CommandClicked(dsp::gui::CommandButton command);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Tests act on the widgets as a user would (tests/gui/gui_test_support.h).
  friend struct test::RibbonProbe;

  struct CategoryControls {
    QWidget* page = nullptr;
    std::array<QGroupBox*, 8> panels{};
    std::array<QLabel*, kSliderStrips> labels{};
    std::array<StripSlider*, kSliderStrips> sliders{};
    std::array<QCheckBox*, kLevelStrips> mutes{};
    StripSlider* pitch = nullptr;
    QToolButton* loadMode = nullptr;
    QToolButton* saveMode = nullptr;
    std::array<QAction*, 4> loadItems{};
    std::array<QAction*, 4> saveItems{};
    QPushButton* loadFile = nullptr;
    QPushButton* saveFile = nullptr;
  };

  CategoryControls BuildCategory();
  void AddCategory(int category);
  // The controls of a category, built on first use.
  CategoryControls& Twin(int category);
  // The categories built so far.
  std::vector<CategoryControls*> Built();
  void WireCategory(const CategoryControls& c);
  void RouteWheel(const CategoryControls& c);
  void RelabelCategory(CategoryControls& c, int language);
  // Strip kSliderStrips is the pitch.
  StripSlider* Slider(const CategoryControls& c, int strip) const;
  void WheelStrip(int strip, int positions);

  QToolButton* appButton_ = nullptr;
  QMenu* appMenu_ = nullptr;
  QAction* openAction_ = nullptr;
  QAction* saveAction_ = nullptr;
  QMenu* recentMenu_ = nullptr;
  QAction* usbAction_ = nullptr;
  QAction* simulatorAction_ = nullptr;
  QAction* exitAction_ = nullptr;
  QTabBar* tabs_ = nullptr;
  QStackedWidget* stack_ = nullptr;
  WheelRouter* wheel_ = nullptr;
  int language_ = -1;  // as last relabelled
  std::array<CategoryControls, 2> categories_;
  std::array<QPushButton*, kCommandButtons> commands_{};
};

}  // namespace dsp::gui
