// The ribbon stand-in: the application button with its menu, two categories ("Input", "Output")
// holding the same eight panels, and the row of command buttons. It only builds and holds the
// widgets; the main window gives them texts and behaviour.
#pragma once

#include <QWidget>
#include <array>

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

class ConsoleRibbon final : public QWidget {
  Q_OBJECT
 public:
  explicit ConsoleRibbon(QWidget* parent);

  int ShownCategory() const;
  void ShowCategory(int category);

  QToolButton* appButton = nullptr;
  QMenu* appMenu = nullptr;
  QAction* openAction = nullptr;
  QAction* saveAction = nullptr;
  QMenu* recentMenu = nullptr;
  QAction* simulatorAction = nullptr;
  QAction* exitAction = nullptr;
  QTabBar* tabs = nullptr;
  QStackedWidget* stack = nullptr;
  std::array<CategoryControls, 2> categories;
  std::array<QPushButton*, kCommandButtons> commands{};

 signals:
  void CategoryChanged(int category);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  CategoryControls BuildCategory();
};

}  // namespace dsp::gui
