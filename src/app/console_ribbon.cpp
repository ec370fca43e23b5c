#include "app/console_ribbon.h"

#include <QAction>
#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/strip_slider.h"
#include "app/texts.h"
#include "protocol/param_keys.h"
#include "widgets/table_range.h"

namespace dsp::gui {

const std::array<StripSpec, kSliderStrips> kStrips{{
    {key::kMicVolume, key::kMicOn, "话筒音量:", "Mic    Vol: ", "话筒音量", "Mic  Vol"},
    {key::kEffectVolume, key::kEffectOn, "效果总音量:", "Effect    Vol:", "效果总音量",
     "Effect Vol"},
    {key::kReverbVolume, key::kReverbOn, "混响音量:  ", "Reverb Vol:", "混响音量", "Reverb Vol"},
    {key::kEchoVolume, key::kEchoOn, "回声音量:", "Echo Vol:", "回声音量", "Echo Vol"},
    {key::kMusicVolume, key::kMusicOn, "音乐音量:", "Music Vol:", "音乐音量", "Music Vol"},
    {key::kMusicGate, {}, "音乐噪声门:", "Noisegate:", "", ""},
}};

ConsoleRibbon::ConsoleRibbon(QWidget* parent) : QWidget(parent) {
  PaintDialogBackground(this);
  auto* top = new QHBoxLayout;
  appButton = new QToolButton(this);
  appButton->setText(QStringLiteral("☰"));
  appButton->setPopupMode(QToolButton::InstantPopup);
  appMenu = new QMenu(appButton);
  openAction = appMenu->addAction(QString());
  openAction->setShortcut(QKeySequence::Open);
  saveAction = appMenu->addAction(QString());
  saveAction->setShortcut(QKeySequence::Save);
  appMenu->addSeparator();
  recentMenu = appMenu->addMenu(QString());
  simulatorAction = appMenu->addAction(QString());
  appMenu->addSeparator();
  exitAction = appMenu->addAction(QString());
  appButton->setMenu(appMenu);
  top->addWidget(appButton);

  tabs = new QTabBar(this);
  tabs->addTab(QString());
  tabs->addTab(QString());
  tabs->installEventFilter(this);  // the tabs ignore double clicks
  top->addWidget(tabs);
  top->addStretch(1);
  for (auto& b : commands) {
    b = new QPushButton(this);
    top->addWidget(b);
  }

  stack = new QStackedWidget(this);
  for (auto& c : categories) {
    c = BuildCategory();
    stack->addWidget(c.page);
  }
  connect(tabs, &QTabBar::currentChanged, this, [this](int index) {
    stack->setCurrentIndex(index);
    emit CategoryChanged(index);
  });

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 2, 4, 2);
  layout->setSpacing(2);
  layout->addLayout(top);
  layout->addWidget(stack);
}

CategoryControls ConsoleRibbon::BuildCategory() {
  CategoryControls c;
  c.page = new QWidget(this);
  auto* row = new QHBoxLayout(c.page);
  row->setContentsMargins(0, 0, 0, 0);
  for (int p = 0; p < 8; ++p) {
    c.panels[p] = new QGroupBox(c.page);
    row->addWidget(c.panels[p]);
  }
  row->addStretch(1);
  for (int s = 0; s < kLevelStrips; ++s) {
    auto* box = new QVBoxLayout(c.panels[s]);
    c.labels[s] = new QLabel(c.panels[s]);
    c.sliders[s] = new StripSlider(TableRange(kStrips[s].value), 90, c.panels[s]);
    c.mutes[s] = new QCheckBox(c.panels[s]);
    box->addWidget(c.labels[s]);
    box->addWidget(c.sliders[s]);
    box->addWidget(c.mutes[s]);
  }
  {
    auto* box = new QVBoxLayout(c.panels[5]);
    c.labels[kNoiseGate] = new QLabel(c.panels[5]);
    c.sliders[kNoiseGate] =
        new StripSlider(TableRange(kStrips[kNoiseGate].value), 100, c.panels[5]);
    c.pitch = new StripSlider(TableRange(key::kPitch), 100, c.panels[5]);
    box->addWidget(c.labels[kNoiseGate]);
    box->addWidget(c.sliders[kNoiseGate]);
    box->addWidget(c.pitch);
  }
  for (int p : {6, 7}) {
    auto* box = new QVBoxLayout(c.panels[p]);
    auto* mode = new QToolButton(c.panels[p]);
    mode->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(mode);
    auto& items = p == 6 ? c.loadItems : c.saveItems;
    for (int m = 0; m < 4; ++m) {
      items[m] = menu->addAction(QStringLiteral("M%1").arg(m + 1));
      items[m]->setCheckable(true);
    }
    mode->setMenu(menu);
    auto* file = new QPushButton(c.panels[p]);
    box->addWidget(mode);
    box->addWidget(file);
    (p == 6 ? c.loadMode : c.saveMode) = mode;
    (p == 6 ? c.loadFile : c.saveFile) = file;
  }
  return c;
}

int ConsoleRibbon::ShownCategory() const {
  return tabs->currentIndex() == kOutput ? kOutput : kInput;
}

void ConsoleRibbon::ShowCategory(int category) {
  tabs->setCurrentIndex(category);
}

bool ConsoleRibbon::eventFilter(QObject* watched, QEvent* event) {
  if (watched == tabs && event->type() == QEvent::MouseButtonDblClick) return true;
  return QWidget::eventFilter(watched, event);
}

}  // namespace dsp::gui
