/*
 * Builds the ribbon's widgets and turns what the user does on them into strip, pitch, mode, file
 * and command signals, while the Show... functions push the window's state into every twin built
 * so far. The constructor builds only the input twin; Twin builds the output one on its first
 * request and copies the input twin's state into it. Inside AddCategory, BuildCategory makes a
 * twin's widgets, WireCategory connects them, RouteWheel registers them with the wheel router and
 * RelabelCategory texts them, in that order. Values reach the sliders through SetQuiet, so showing
 * a value does not come back as a user move.
 */
#include "app/console_ribbon.h"

#include <QAction>
#include <QCheckBox>
#include <QEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/strip_slider.h"
#include "app/texts.h"
#include "protocol/param_keys.h"
#include "widgets/table_range.h"
#include "widgets/wheel_router.h"

namespace dsp::gui {

// Indexed by Strip, so the order must stay kMic to kNoiseGate: BuildCategory, RelabelCategory and
// the Show... functions index it by strip number. The gate's entry has no mute key and empty panel
// captions, because it shares panel 5 with the pitch, and ShowPitchTitle sets that panel's title.
const std::array<StripSpec, kSliderStrips> kStrips{{
    {key::kMicVolume, key::kMicOn, "话筒音量:", "Mic    Vol: ", "话筒音量", "Mic  Vol"},
    {key::kEffectVolume, key::kEffectOn, "效果总音量:", "Effect    Vol:", "效果总音量",
     "Effect Vol"},
    {key::kReverbVolume, key::kReverbOn, "混响音量:  ", "Reverb Vol:", "混响音量", "Reverb Vol"},
    {key::kEchoVolume, key::kEchoOn, "回声音量:", "Echo Vol:", "回声音量", "Echo Vol"},
    {key::kMusicVolume, key::kMusicOn, "音乐音量:", "Music Vol:", "音乐音量", "Music Vol"},
    {key::kMusicGate, {}, "音乐噪声门:", "Noisegate:", "", ""},
}};

namespace {
// Both texts of one command button; Relabel passes them to Pick.
struct TextPair {
  const char* chinese;
  const char* english;
};
// Follows the CommandButton order, because Relabel indexes it by button number.
constexpr std::array<TextPair, kCommandButtons> kCommandTexts{{
    {"网络连接", "Connect IP"},
    {"特色功能", "Features"},
    {"机器复位", "Reset"},
    {"遥控学习", "Remote control"},
    {"输入源", "Input Source"},
    {"中/EN", "中/EN"},
    {"关于", "About"},
}};
}  // namespace

// Every action and tab starts with empty text and only Relabel fills it in, so the ribbon has
// blank captions until its first Relabel.
ConsoleRibbon::ConsoleRibbon(QWidget* parent) : QWidget(parent) {
  PaintDialogBackground(this);
  auto* top = new QHBoxLayout;
  appButton_ = new QToolButton(this);
  appButton_->setText(QStringLiteral("☰"));
  appButton_->setPopupMode(QToolButton::InstantPopup);
  appMenu_ = new QMenu(appButton_);
  openAction_ = appMenu_->addAction(QString());
  openAction_->setShortcut(QKeySequence::Open);
  saveAction_ = appMenu_->addAction(QString());
  saveAction_->setShortcut(QKeySequence::Save);
  appMenu_->addSeparator();
  recentMenu_ = appMenu_->addMenu(QString());
  usbAction_ = appMenu_->addAction(QString());
  simulatorAction_ = appMenu_->addAction(QString());
  appMenu_->addSeparator();
  exitAction_ = appMenu_->addAction(QString());
  appButton_->setMenu(appMenu_);
  top->addWidget(appButton_);
  addAction(openAction_);  // the shortcuts work while the menu is closed
  addAction(saveAction_);
  connect(openAction_, &QAction::triggered, this, &ConsoleRibbon::LoadFileAsked);
  connect(saveAction_, &QAction::triggered, this, &ConsoleRibbon::SaveFileAsked);
  connect(usbAction_, &QAction::triggered, this, &ConsoleRibbon::UsbAsked);
  connect(simulatorAction_, &QAction::triggered, this, &ConsoleRibbon::SimulatorAsked);
  connect(exitAction_, &QAction::triggered, this, &ConsoleRibbon::ExitAsked);
  connect(appMenu_, &QMenu::aboutToShow, this, &ConsoleRibbon::AppMenuAboutToShow);

  // Tab 0 is kInput and tab 1 is kOutput; ShownCategory and the currentChanged handler both rely
  // on this order.
  tabs_ = new QTabBar(this);
  tabs_->addTab(QString());
  tabs_->addTab(QString());
  tabs_->installEventFilter(this);  // the tabs ignore double clicks
  top->addWidget(tabs_);
  top->addStretch(1);
  // Each button emits its own loop index cast to CommandButton, so button b must stand for enum
  // value b.
  for (int b = 0; b < kCommandButtons; ++b) {
    commands_[b] = new QPushButton(this);
    top->addWidget(commands_[b]);
    connect(commands_[b], &QPushButton::clicked, this,
            [this, b] { emit CommandClicked(static_cast<CommandButton>(b)); });
  }

  stack_ = new QStackedWidget(this);
  // Each twin's panels and sliders are registered with this router later, in RouteWheel.
  wheel_ = new WheelRouter(this, WheelRouter::Route::UnderPointer);
  // The input twin now; the output twin when its tab is first chosen, as a copy of what the
  // input twin shows then. Most sessions never open it, and a start need not build it.
  AddCategory(kInput);
  // Twin builds the output twin on its first selection, before the stack switches to it, so the
  // page already exists when it is shown; CategoryChanged goes out only after that.
  connect(tabs_, &QTabBar::currentChanged, this, [this](int index) {
    stack_->setCurrentWidget(Twin(index).page);
    emit CategoryChanged(index);
  });

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 2, 4, 2);
  layout->setSpacing(2);
  layout->addLayout(top);
  layout->addWidget(stack_);
}

// Eight group boxes in a row. Panels 0 to 4 each hold one level strip (label, slider, mute box),
// panel 5 holds the noise gate and pitch sliders, and panels 6 and 7 hold the load and save mode
// menus with their file buttons. Every widget is parented to the new page; AddCategory then puts
// the page in the stack.
ConsoleRibbon::CategoryControls ConsoleRibbon::BuildCategory() {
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
    // The slider's range comes from the parameter table entry of the strip's value key.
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
    // The pitch is not one of the six strips; Slider() reaches it as strip kSliderStrips.
    c.pitch = new StripSlider(TableRange(key::kPitch), 100, c.panels[5]);
    box->addWidget(c.labels[kNoiseGate]);
    box->addWidget(c.sliders[kNoiseGate]);
    box->addWidget(c.pitch);
  }
  // Panel 6 is load and panel 7 is save. The same loop builds both and stores the widgets into the
  // matching members.
  for (int p : {6, 7}) {
    auto* box = new QVBoxLayout(c.panels[p]);
    auto* mode = new QToolButton(c.panels[p]);
    mode->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(mode);
    auto& items = p == 6 ? c.loadItems : c.saveItems;
    // Four checkable slots, M1 to M4, with no exclusive group. ShowCurrentMode sets every check
    // explicitly, so that only one slot stays checked.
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

void ConsoleRibbon::WireCategory(const CategoryControls& c) {
  // Either twin's slider tells the value of the shown one: only the shown twin is in reach.
  for (int s = 0; s < kSliderStrips; ++s) {
    // Both twins' sliders run this lambda, which reads the shown twin's slider rather than the
    // sender. For example, moving the input mic slider to 40 emits StripMoved(kMic, 40).
    connect(c.sliders[s], &QSlider::valueChanged, this,
            [this, s] { emit StripMoved(s, Slider(Twin(ShownCategory()), s)->value()); });
  }
  connect(c.pitch, &QSlider::valueChanged, this,
          [this] { emit PitchMoved(Twin(ShownCategory()).pitch->value()); });
  for (int s = 0; s < kLevelStrips; ++s) {
    // clicked fires only on a user's click, not on setChecked from ShowMute, so showing a mute
    // state never emits MuteClicked.
    connect(c.mutes[s], &QCheckBox::clicked, this, [this, s] { emit MuteClicked(s); });
  }
  for (int m = 0; m < 4; ++m) {
    // triggered, unlike toggled, is not emitted by the setChecked calls in ShowCurrentMode, so
    // only a user's choice is reported.
    connect(c.loadItems[m], &QAction::triggered, this, [this, m] { emit LoadModeChosen(m); });
    connect(c.saveItems[m], &QAction::triggered, this, [this, m] { emit SaveModeChosen(m); });
  }
  // The file buttons of both twins emit the same signals as the Open and Save menu items.
  connect(c.loadFile, &QPushButton::clicked, this, &ConsoleRibbon::LoadFileAsked);
  connect(c.saveFile, &QPushButton::clicked, this, &ConsoleRibbon::SaveFileAsked);
}

// Builds, stacks, wires and routes one twin. It labels the twin straight away only if Relabel has
// already run (language_ starts at -1), so a twin built later gets the current texts.
void ConsoleRibbon::AddCategory(int category) {
  CategoryControls& c = categories_[static_cast<size_t>(category)];
  c = BuildCategory();
  stack_->addWidget(c.page);
  WireCategory(c);
  RouteWheel(c);
  if (language_ >= 0) RelabelCategory(c, language_);
}

// Any category other than kOutput maps to the input twin. The first request for the output twin
// builds it here, so callers can always use the returned controls.
ConsoleRibbon::CategoryControls& ConsoleRibbon::Twin(int category) {
  const int which = category == kOutput ? kOutput : kInput;
  CategoryControls& c = categories_[static_cast<size_t>(which)];
  if (c.page) return c;
  AddCategory(which);
  // Everything the window had shown on the other twin: what each Show... function sets on both.
  const CategoryControls& shown = categories_[kInput];
  // SetQuiet, so the copy emits no StripMoved or PitchMoved.
  for (int s = 0; s < kSliderStrips; ++s) {
    c.sliders[s]->SetQuiet(shown.sliders[s]->value());
    c.labels[s]->setText(shown.labels[s]->text());
  }
  for (int s = 0; s < kLevelStrips; ++s) c.mutes[s]->setChecked(shown.mutes[s]->isChecked());
  c.pitch->SetQuiet(shown.pitch->value());
  // Panel 5's title comes from ShowPitchTitle, not from RelabelCategory, so it must be copied like
  // the values.
  c.panels[5]->setTitle(shown.panels[5]->title());
  for (int m = 0; m < 4; ++m) {
    c.loadItems[m]->setChecked(shown.loadItems[m]->isChecked());
    c.saveItems[m]->setChecked(shown.saveItems[m]->isChecked());
  }
  return c;
}

void ConsoleRibbon::RouteWheel(const CategoryControls& c) {
  // The wheel over a level panel moves its strip; the gate and pitch share panel 5, where only
  // the slider under the pointer moves.
  for (int p = 0; p < kLevelStrips; ++p)
    wheel_->Add(c.panels[p], [this, p](int positions) { WheelStrip(p, positions); });
  for (int s = 0; s < kSliderStrips; ++s)
    wheel_->Add(c.sliders[s], [this, s](int positions) { WheelStrip(s, positions); });
  // The pitch goes through WheelStrip as strip kSliderStrips.
  wheel_->Add(c.pitch, [this](int positions) { WheelStrip(kSliderStrips, positions); });
  wheel_->Add(c.panels[5], {});
}

// Valid strips run from 0 to kSliderStrips: the first six select a strip slider and the last one
// selects the pitch.
StripSlider* ConsoleRibbon::Slider(const CategoryControls& c, int strip) const {
  return strip == kSliderStrips ? c.pitch : c.sliders[strip];
}

// Adds the wheel positions to the shown twin's value and clamps the result to that slider's range.
// For example, a value of 8 in a range ending at 10, moved by +3 positions, gives 10. Every built
// twin is then set quietly to 10, and one signal follows.
void ConsoleRibbon::WheelStrip(int strip, int positions) {
  // Both twins move first; the move is told even when the end of the range holds the value.
  const StripSlider* shown = Slider(Twin(ShownCategory()), strip);
  const int value = std::clamp(shown->value() + positions, shown->minimum(), shown->maximum());
  for (const CategoryControls* c : Built()) Slider(*c, strip)->SetQuiet(value);
  if (strip == kSliderStrips) {
    emit PitchMoved(value);
  } else {
    emit StripMoved(strip, value);
  }
}

// Any tab index other than kOutput, including -1 when no tab is current, counts as input.
int ConsoleRibbon::ShownCategory() const {
  return tabs_->currentIndex() == kOutput ? kOutput : kInput;
}

// Changing the tab fires currentChanged, which builds the output twin if needed and emits
// CategoryChanged. Setting the index that is already current fires nothing.
void ConsoleRibbon::ShowCategory(int category) {
  tabs_->setCurrentIndex(category);
}

// Stores the language so that twins built later get the same texts; only the twins built so far
// are relabelled now. updateGeometry is called because new texts change the widgets' widths.
void ConsoleRibbon::Relabel(int language) {
  language_ = language;
  tabs_->setTabText(kInput, Pick(language, "输入控制", "Input"));
  tabs_->setTabText(kOutput, Pick(language, "输出调节", "Output"));
  for (CategoryControls* c : Built()) RelabelCategory(*c, language);
  for (int b = 0; b < kCommandButtons; ++b) {
    commands_[b]->setText(Pick(language, kCommandTexts[b].chinese, kCommandTexts[b].english));
  }
  openAction_->setText(Pick(language, "打开(&O)", "Open(&O)"));
  saveAction_->setText(Pick(language, "保存(&S)", "Save(&S)"));
  recentMenu_->setTitle(Pick(language, "最近的文档(Last documents)", "Last documents(最近的文档)"));
  usbAction_->setText(Pick(language, "连接USB处理器", "Connect USB processor"));
  simulatorAction_->setText(Pick(language, "连接模拟处理器", "Connect to simulated processor"));
  exitAction_->setText(Pick(language, "退出(&X)", "Exit(&X)"));
  updateGeometry();
  update();
}

// Leaves the strip labels and panel 5's title alone, because the window sets those through
// ShowStripLabel and ShowPitchTitle.
void ConsoleRibbon::RelabelCategory(CategoryControls& c, int language) {
  for (int s = 0; s < kLevelStrips; ++s) {
    c.panels[s]->setTitle(Pick(language, kStrips[s].chinesePanel, kStrips[s].englishPanel));
    c.mutes[s]->setText(Pick(language, "静音", "Mute"));
  }
  c.pitch->setToolTip(
      Pick(language, "音乐变调：-5 到 +5 个半音", "Music pitch: -5 to +5 semitones"));
  c.panels[6]->setTitle(Pick(language, "调用", "Load"));
  c.panels[7]->setTitle(Pick(language, "保存", "Save"));
  c.loadMode->setText(Pick(language, "载入模式", "LoadMode"));
  c.saveMode->setText(Pick(language, "保存模式", "SaveMode"));
  c.loadFile->setText(Pick(language, "载入文件", "LoadFile"));
  c.saveFile->setText(Pick(language, "保存文件", "SaveFile"));
}

// The pointers point into categories_, a std::array, so they stay valid. The list has one entry
// until the output tab is first chosen.
std::vector<ConsoleRibbon::CategoryControls*> ConsoleRibbon::Built() {
  std::vector<CategoryControls*> built;
  for (auto& c : categories_)
    if (c.page) built.push_back(&c);
  return built;
}

// The strip indexes sliders directly, so the pitch must go through ShowPitch instead.
void ConsoleRibbon::ShowStripValue(int strip, int value) {
  for (CategoryControls* c : Built()) c->sliders[strip]->SetQuiet(value);
}

void ConsoleRibbon::ShowStripLabel(int strip, const QString& text) {
  for (CategoryControls* c : Built()) c->labels[strip]->setText(text);
}

// Only strips 0 to 4 have mute boxes.
void ConsoleRibbon::ShowMute(int strip, bool muted) {
  for (CategoryControls* c : Built()) c->mutes[strip]->setChecked(muted);
}

void ConsoleRibbon::ShowPitch(int value) {
  for (CategoryControls* c : Built()) c->pitch->SetQuiet(value);
}

void ConsoleRibbon::ShowPitchTitle(const QString& title) {
  for (CategoryControls* c : Built()) c->panels[5]->setTitle(title);
}

// A slot outside 0 to 3, such as -1, clears every check in both menus.
void ConsoleRibbon::ShowCurrentMode(int slot) {
  for (CategoryControls* c : Built()) {
    for (int m = 0; m < 4; ++m) {
      c->loadItems[m]->setChecked(m == slot);
      c->saveItems[m]->setChecked(m == slot);
    }
  }
}

// clear() deletes the old actions the menu owns, along with their connections. Each new action
// captures its full path: the item shows only the file name, and the tooltip shows the whole path.
void ConsoleRibbon::ShowRecentFiles(const QStringList& paths) {
  recentMenu_->clear();
  for (const QString& path : paths) {
    QAction* a = recentMenu_->addAction(QFileInfo(path).fileName());
    a->setToolTip(path);
    connect(a, &QAction::triggered, this, [this, path] { emit RecentFileChosen(path); });
  }
  recentMenu_->setEnabled(!recentMenu_->isEmpty());
}

// Inserting before the recent submenu's action places each new item below the ones added earlier,
// between the first separator and the submenu.
void ConsoleRibbon::AddAppMenuItem(QAction* item) {
  appMenu_->insertAction(recentMenu_->menuAction(), item);
}

void ConsoleRibbon::AddAppMenuSeparator() {
  appMenu_->insertSeparator(recentMenu_->menuAction());
}

// Swallows double clicks on the tab bar only; every other event goes on to the base class.
bool ConsoleRibbon::eventFilter(QObject* watched, QEvent* event) {
  if (watched == tabs_ && event->type() == QEvent::MouseButtonDblClick) return true;
  return QWidget::eventFilter(watched, event);
}

}  // namespace dsp::gui
