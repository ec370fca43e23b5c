/*
 * Builds the machine settings window over two copies of the settings record held in the context:
 * the processor's values and an edit copy. Controls change only the edit copy, through UpdateEdit.
 * The exception is the start-up volume sliders, which also set the live mic or music volume so the
 * level can be heard. Apply copies the edit record over the processor copy and writes it out.
 * Cancel closes and keeps the edits, while the close box resets them. Refresh fills the controls
 * from the processor copy with signals blocked or unwired, so it edits nothing.
 */
#include "app/machine_settings_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>

#include "app/console_app.h"
#include "app/main_window.h"
#include "app/tool_window_util.h"
#include "i18n/dialog_ids.h"
#include "protocol/context.h"
#include "protocol/machine_settings.h"
#include "protocol/param_keys.h"
#include "protocol/processor_models.h"
#include "protocol/write_path.h"
#include "widgets/pixel_font.h"
#include "widgets/table_range.h"

namespace dsp::gui {

namespace ids = dlg::machine;

namespace {
// The live parameters that the start-up sliders drive and that OnEnable reads back.
constexpr ParamKey kLiveMic = key::kMicVolume;
constexpr ParamKey kLiveMusic = key::kMusicVolume;

// Max and start-up sliders both start with the full volume range. Refresh and OnMaxMoved later
// narrow the start-up ones to 0..max.
QSlider* MakeSlider(QWidget* parent, int id) {
  auto* s = Tagged(new QSlider(Qt::Horizontal, parent), id);
  s->setRange(machine::kLowestVolume, machine::kHighestVolume);
  s->setMinimumWidth(DluX(120));
  s->setFocusPolicy(Qt::StrongFocus);
  return s;
}

// Plain decimal with no locale grouping.
QString Number(int v) {
  return QString::asprintf("%d", v);
}
}  // namespace

// Used at construction only, to hide the HDMI group for models without HDMI outputs.
bool ModelWithoutHdmi(const std::string& modelName) {
  return !models::HasHdmiOutputs(modelName);
}

namespace {
// The list has no caption of its own.
QString StartModeTip(const ConsoleApp& app) {
  return app.Text("开机时载入的模式：Auto 为关机前的模式",
                  "Mode loaded at power-on: Auto is the mode in use at power-off");
}
}  // namespace

// The Build steps must run before WireRecordEdits, which connects widgets they create. The HDMI
// hide needs hdmiGroup_, which BuildOutputs creates.
CSetDlg::CSetDlg(ConsoleApp& app, QWidget* parent)
    : SecondaryWindow(app, SecondaryKind::MachineSettings, parent) {
  setWindowTitle(app_.Text("机器设置", "Machine Set"));
  auto* root = new QVBoxLayout(this);
  const QFont buttonFont = PixelSizedFont(QString::fromUtf8("宋体"), 12);
  BuildSaveMethod(root);
  BuildVolumes(root);
  BuildLocks(root);
  BuildOutputs(root);
  BuildFactoryButtons(root, buttonFont);
  BuildApplyCancel(root, buttonFont);
  // Creation: the full range first, the HDMI group only where the model has HDMI outputs.
  if (ModelWithoutHdmi(app_.Context().identity.Get().modelName)) hdmiGroup_->hide();
  WireRecordEdits();
}

// The two radios share a group, so once Refresh checks one, the other is unchecked. Their clicks
// are wired in WireRecordEdits.
void CSetDlg::BuildSaveMethod(QVBoxLayout* root) {
  auto* save = new QHBoxLayout;
  byPower_ =
      Tagged(new QRadioButton(app_.Text("随开关机保存", "By power"), this), ids::kSaveByPower);
  byMode_ = Tagged(new QRadioButton(app_.Text("随模式保存", "By mode "), this), ids::kSaveByMode);
  auto* saveGroup = new QButtonGroup(this);
  saveGroup->addButton(byPower_);
  saveGroup->addButton(byMode_);
  save->addWidget(byPower_);
  save->addWidget(byMode_);
  save->addStretch();
  root->addLayout(save);
}

void CSetDlg::BuildVolumes(QVBoxLayout* root) {
  auto* grid = new QGridLayout;
  // Each start-up row stores its source and live key. OnStartMoved and OnEnable use them to pick
  // the record field and the live parameter to write.
  auto addStart = [&](StartVolume& s, int row, int enableId, int captionId, int sliderId,
                      int valueId, const char* zh, const char* en, machine::Source source,
                      ParamKey live) {
    s.enable = Tagged(new QCheckBox(app_.Text("启用", "Enable"), this), enableId);
    s.caption = Tagged(new QLabel(app_.Text(zh, en), this), captionId);
    s.slider = MakeSlider(this, sliderId);
    s.value = Tagged(new QLabel(this), valueId);
    s.value->setMinimumWidth(DluX(28));
    s.source = source;
    s.live = live;
    grid->addWidget(s.enable, row, 0);
    grid->addWidget(s.caption, row, 1);
    grid->addWidget(s.slider, row, 2);
    grid->addWidget(s.value, row, 3);
  };
  addStart(mic_, 0, ids::kMicStartEnable, ids::kMicStartCaption, kMicStartSlider, kMicStartValue,
           "话筒开机音量", "Mic start vol", machine::Source::Mic, kLiveMic);
  addStart(music_, 1, ids::kMusicStartEnable, ids::kMusicStartCaption, kMusicStartSlider,
           kMusicStartValue, "音乐开机音量", "Music start vol", machine::Source::Music, kLiveMusic);
  // The maximum rows have no enable box, and their caption widget is not stored.
  auto addMax = [&](int row, int captionId, int sliderId, int valueId, const char* zh,
                    const char* en, QSlider*& slider, QLabel*& value) {
    grid->addWidget(Tagged(new QLabel(app_.Text(zh, en), this), captionId), row, 1);
    slider = MakeSlider(this, sliderId);
    value = Tagged(new QLabel(this), valueId);
    grid->addWidget(slider, row, 2);
    grid->addWidget(value, row, 3);
  };
  addMax(2, ids::kMicMaxCaption, kMicMaxSlider, kMicMaxValue, "话筒最大音量", "Mic max vol",
         micMax_, micMaxValue_);
  addMax(3, ids::kMusicMaxCaption, kMusicMaxSlider, kMusicMaxValue, "音乐最大音量", "Music max vol",
         musicMax_, musicMaxValue_);
  root->addLayout(grid);
  // valueChanged also fires on setValue outside a blocker, which is why Refresh and OnEnable block
  // these sliders.
  connect(mic_.slider, &QSlider::valueChanged, this, [this](int p) { OnStartMoved(mic_, p); });
  connect(music_.slider, &QSlider::valueChanged, this, [this](int p) { OnStartMoved(music_, p); });
  connect(mic_.enable, &QCheckBox::clicked, this, [this](bool c) { OnEnable(mic_, c); });
  connect(music_.enable, &QCheckBox::clicked, this, [this](bool c) { OnEnable(music_, c); });
  // Moving a maximum also narrows the matching start-up slider, through OnMaxMoved.
  connect(micMax_, &QSlider::valueChanged, this,
          [this](int p) { OnMaxMoved(mic_, micMaxValue_, p); });
  connect(musicMax_, &QSlider::valueChanged, this,
          [this](int p) { OnMaxMoved(music_, musicMaxValue_, p); });
}

void CSetDlg::BuildLocks(QVBoxLayout* root) {
  auto* locks = new QHBoxLayout;
  lockPanel_ = Tagged(new QCheckBox(app_.Text("锁定面板", "Lock panel"), this), ids::kLockPanel);
  // The finer locks exist in the record but are not offered; they only show their state.
  lockVolume_ = Tagged(new QCheckBox(app_.Text("锁定音量", "Lock volume"), this), kLockVolume);
  lockMode_ = Tagged(new QCheckBox(app_.Text("锁定模式", "Lock mode"), this), kLockMode);
  lockVolume_->hide();
  lockMode_->hide();
  // The item index is the start mode code: 0 Auto, 1 to 4 M1 to M4. Refresh shows codes 5 and up
  // as no selection.
  startMode_ = Tagged(new QComboBox(this), kStartMode);
  startMode_->setToolTip(StartModeTip(app_));
  startMode_->addItems({QStringLiteral("Auto"), QStringLiteral("M1"), QStringLiteral("M2"),
                        QStringLiteral("M3"), QStringLiteral("M4")});
  locks->addWidget(lockPanel_);
  locks->addWidget(lockVolume_);
  locks->addWidget(lockMode_);
  locks->addStretch();
  locks->addWidget(startMode_);
  root->addLayout(locks);
}

// The HDMI mute and the route of the surround back channels.
void CSetDlg::BuildOutputs(QVBoxLayout* root) {
  hdmiGroup_ = Tagged(new QGroupBox(this), kHdmiGroup);
  auto* hdmiLayout = new QHBoxLayout(hdmiGroup_);
  hdmiMute_ = Tagged(new QCheckBox(app_.Text("HDMI输出口静音", "HDMI Mute Options"), hdmiGroup_),
                     ids::kHdmiMute);
  hdmiLayout->addWidget(hdmiMute_);
  root->addWidget(hdmiGroup_);
  auto* routes = new QVBoxLayout;
  routeGroup_ = new QButtonGroup(this);
  const std::array<std::array<const char*, 2>, 3> routeTexts{{
      {"输出至SL/SR", "Route to SL/SR"},
      {"输出至SBL/SBR", "Route to SBL/SBR"},
      {"输出至SL/SR和SBL/SBR", "Route to SL/SR和SBL/SBR"},
  }};
  // Button id i in the group is the route code, and the control ids run on consecutively from
  // kRouteSide.
  for (int i = 0; i < 3; ++i) {
    routes_[static_cast<size_t>(i)] = Tagged(
        new QRadioButton(app_.Text(routeTexts[i][0], routeTexts[i][1]), this), ids::kRouteSide + i);
    routeGroup_->addButton(routes_[static_cast<size_t>(i)], i);
    routes->addWidget(routes_[static_cast<size_t>(i)]);
  }
  root->addLayout(routes);
}

void CSetDlg::BuildFactoryButtons(QVBoxLayout* root, const QFont& buttonFont) {
  auto* factoryGroup =
      Tagged(new QGroupBox(app_.Text("出厂机器模式", "Default mode"), this), ids::kFactoryGroup);
  auto* factoryLayout = new QHBoxLayout(factoryGroup);
  for (int m = 0; m < 4; ++m) {
    auto* b =
        Tagged(new QPushButton(QStringLiteral("M%1").arg(m + 1), factoryGroup), kFactoryM1 + m);
    b->setFont(buttonFont);
    b->setAutoDefault(false);
    factory_[static_cast<size_t>(m)] = b;
    factoryLayout->addWidget(b);
    // FactoryRecall gets the mode index 0..3. Refresh then reloads the controls and moves the
    // highlight to the current mode.
    connect(b, &QPushButton::clicked, this, [this, m] {
      if (MainWindow* w = app_.Window()) w->FactoryRecall(m);
      Refresh();
    });
  }
  root->addWidget(factoryGroup);
}

void CSetDlg::BuildApplyCancel(QVBoxLayout* root, const QFont& buttonFont) {
  auto* buttons = new QHBoxLayout;
  auto* apply = Tagged(new QPushButton(app_.Text("应用", "Apply"), this), ids::kApply);
  auto* cancel = Tagged(new QPushButton(app_.Text("取消", "Cancel"), this), ids::kCancel);
  // Not auto-default, so Return in the window does not press Apply or Cancel.
  for (QPushButton* b : {apply, cancel}) {
    b->setFont(buttonFont);
    b->setAutoDefault(false);
  }
  buttons->addStretch();
  buttons->addWidget(apply);
  buttons->addWidget(cancel);
  root->addLayout(buttons);
  connect(apply, &QPushButton::clicked, this, &CSetDlg::Apply);
  connect(cancel, &QPushButton::clicked, this, &CSetDlg::Cancel);
}

// Every control but the volumes changes the edit copy of the record, nothing else.
void CSetDlg::WireRecordEdits() {
  // The handlers use clicked and activated rather than toggled or index changes, so only user
  // actions edit the record; Refresh's setChecked and setCurrentIndex do not.
  connect(lockPanel_, &QCheckBox::clicked, this, [this](bool c) {
    UpdateEdit([c](MachineSettingsRecord& r) { machine::SetPanelLocked(r, c); });
  });
  connect(lockVolume_, &QCheckBox::clicked, this, [this](bool c) {
    UpdateEdit([c](MachineSettingsRecord& r) { machine::SetVolumeLocked(r, c); });
  });
  connect(lockMode_, &QCheckBox::clicked, this, [this](bool c) {
    UpdateEdit([c](MachineSettingsRecord& r) { machine::SetModeLocked(r, c); });
  });
  connect(startMode_, &QComboBox::activated, this, [this](int index) {
    UpdateEdit([index](MachineSettingsRecord& r) {
      machine::SetStartMode(r, static_cast<uint8_t>(index));
    });
  });
  // Code 0 saves by power and 1 by mode. Refresh checks byPower_ only for code 0, and byMode_ for
  // every other code.
  auto saveMethod = [this](uint8_t v) {
    UpdateEdit([v](MachineSettingsRecord& r) { machine::SetSaveMethod(r, v); });
  };
  connect(byPower_, &QRadioButton::clicked, this, [saveMethod] { saveMethod(0); });
  connect(byMode_, &QRadioButton::clicked, this, [saveMethod] { saveMethod(1); });
  connect(hdmiMute_, &QCheckBox::clicked, this, [this](bool c) {
    UpdateEdit([c](MachineSettingsRecord& r) { machine::SetHdmiMute(r, c); });
  });
  for (int i = 0; i < 3; ++i) {
    connect(routes_[static_cast<size_t>(i)], &QRadioButton::clicked, this, [this, i] {
      UpdateEdit([i](MachineSettingsRecord& r) { machine::SetSurroundBackRoute(r, i); });
    });
  }
}

CSetDlg::~CSetDlg() {
  // The start-up sliders may have moved the live volumes: the ribbon shows them again.
  if (MainWindow* w = app_.Window()) w->RefreshConsole();
}

// f sees only m.edit, never the processor copy. It runs inside the context's Update call.
template <typename F>
void CSetDlg::UpdateEdit(F&& f) {
  app_.Context().machineSettings.Update([&](MachineSettings& m) { f(m.edit); });
}

// A start-up volume of 0 means unused: the box is unchecked, slider and caption are disabled, and
// the slider keeps its old position. A volume of 45 checks the box, moves the slider to 45 and
// shows 45.
void CSetDlg::FillStart(StartVolume& s, int volume) {
  const QSignalBlocker block(s.slider);
  const bool used = volume != 0;
  s.enable->setChecked(used);
  s.slider->setEnabled(used);
  s.caption->setEnabled(used);
  if (used) {
    s.slider->setValue(volume);
    s.value->setText(Number(volume));
  } else {
    s.value->setText(app_.Text("无效", "Invalid"));
  }
}

void CSetDlg::Refresh() {
  const MachineSettingsRecord r = app_.Context().machineSettings.Get().processor;
  FillStart(mic_, machine::StartVolume(r, machine::Source::Mic));
  FillStart(music_, machine::StartVolume(r, machine::Source::Music));
  {
    const QSignalBlocker b1(micMax_), b2(musicMax_), b3(mic_.slider), b4(music_.slider);
    const int micMax = machine::MaxVolume(r, machine::Source::Mic);
    const int musicMax = machine::MaxVolume(r, machine::Source::Music);
    micMax_->setValue(micMax);
    musicMax_->setValue(musicMax);
    // The labels read the value back from the slider, so a stored maximum outside the slider range
    // shows clamped.
    micMaxValue_->setText(Number(micMax_->value()));
    musicMaxValue_->setText(Number(musicMax_->value()));
    // Signals stay blocked here, so a start-up slider pulled down by its new range writes nothing
    // to the record or the live volume.
    mic_.slider->setRange(0, micMax);
    music_.slider->setRange(0, musicMax);
  }
  const bool locked = machine::PanelLocked(r);
  lockPanel_->setChecked(locked);
  lockVolume_->setChecked(machine::VolumeLocked(r));
  lockMode_->setChecked(machine::ModeLocked(r));
  // The finer locks can only be changed while the panel lock is on.
  lockVolume_->setEnabled(locked);
  lockMode_->setEnabled(locked);
  const int startMode = machine::StartMode(r);
  startMode_->setCurrentIndex(startMode < 5 ? startMode : -1);
  (machine::SaveMethod(r) == 0 ? byPower_ : byMode_)->setChecked(true);
  hdmiMute_->setChecked(machine::HdmiMute(r));
  // A routing code past "both" checks no radio at all.
  routeGroup_->setExclusive(false);
  for (QRadioButton* b : routes_) b->setChecked(false);
  routeGroup_->setExclusive(true);
  if (const int route = machine::SurroundBackRoute(r); route >= 0)
    routes_[static_cast<size_t>(route)]->setChecked(true);
  // The factory button of the current mode is drawn bold and blue, and its highlighted property is
  // set to match. All other buttons lose both.
  const int current = app_.Context().currentMode;
  for (int m = 0; m < 4; ++m) {
    QPushButton* b = factory_[static_cast<size_t>(m)];
    const bool highlighted = m == current;
    b->setProperty("highlighted", highlighted);
    b->setStyleSheet(highlighted ? QStringLiteral("font-weight: bold; color: rgb(0, 90, 200);")
                                 : QString());
  }
}

// The base relabel runs first. The tooltip and the Invalid texts are set in code, not from the
// table, so they are redone here.
void CSetDlg::Relabel() {
  SecondaryWindow::Relabel();
  startMode_->setToolTip(StartModeTip(app_));
  // The value labels of unused start-up volumes are code texts.
  for (StartVolume* s : {&mic_, &music_}) {
    if (!s->enable->isChecked()) s->value->setText(app_.Text("无效", "Invalid"));
  }
}

// Writes only the edit record. Callers update the label and the live volume themselves.
void CSetDlg::SetEditStart(const StartVolume& s, int volume) {
  UpdateEdit([&](MachineSettingsRecord& r) {
    machine::SetStartVolume(r, s.source, static_cast<uint8_t>(volume));
  });
}

// Called for user moves, and from OnMaxMoved when a lower maximum pulls the start-up value down.
// Both paths write the edit record, the live volume and the label.
void CSetDlg::OnStartMoved(StartVolume& s, int position) {
  SetEditStart(s, position);
  // The live volume follows, so the installer hears the start-up level.
  SetParameter(app_.Context(), s.live, position);
  s.value->setText(Number(position));
}

// Unchecking stores 0, the code for unused, which FillStart later shows as Invalid.
void CSetDlg::OnEnable(StartVolume& s, bool checked) {
  s.slider->setEnabled(checked);
  s.caption->setEnabled(checked);
  if (!checked) {
    SetEditStart(s, 0);
    s.value->setText(app_.Text("无效", "Invalid"));
    return;
  }
  // The start-up volume becomes the volume playing now, even above the maximum: the installer
  // keeps what is heard. Only the slider's position is held within its range.
  const int live = ClampToTable(s.live, app_.Context().model.ModelInt(s.live));
  SetEditStart(s, live);
  const QSignalBlocker block(s.slider);
  s.slider->setValue(std::clamp(live, s.slider->minimum(), s.slider->maximum()));
  s.value->setText(Number(live));
}

// The maximum only caps the start-up slider. before is read first because setRange itself clamps
// the position. With a start value of 50 and the maximum moved to 30, the range becomes 0..30, the
// slider is set to 30 silently, and OnStartMoved writes 30 to the record, the live volume and the
// label. A start value at or below the new maximum is left alone.
void CSetDlg::OnMaxMoved(StartVolume& s, QLabel* value, int position) {
  UpdateEdit([&](MachineSettingsRecord& r) {
    machine::SetMaxVolume(r, s.source, static_cast<uint8_t>(position));
  });
  value->setText(Number(position));
  const int before = s.slider->value();
  {
    const QSignalBlocker block(s.slider);
    s.slider->setRange(0, position);
  }
  if (before > position) {
    {
      const QSignalBlocker block(s.slider);
      s.slider->setValue(position);
    }
    OnStartMoved(s, position);
  }
}

// The edit copy becomes the processor copy before the record is written through the context; a
// timed notice then confirms the change.
void CSetDlg::Apply() {
  DspContext& ctx = app_.Context();
  ctx.machineSettings.Update([](MachineSettings& m) { m.processor = m.edit; });
  WriteMachineSettings(ctx);
  app_.ShowInfo(app_.Text("机器设置已生效!", "Setting valid"), kRefusalMs);
}

// Sets the flag that closeEvent reads to keep the edits.
void CSetDlg::Cancel() {
  cancelling_ = true;
  close();
}

void CSetDlg::closeEvent(QCloseEvent* e) {
  if (!cancelling_) {
    // The close box drops the edits; Cancel keeps them for the next Apply.
    app_.Context().machineSettings.Update([](MachineSettings& m) { m.edit = m.processor; });
  }
  // Cleared on every close, so the flag only affects the close that Cancel started and a later
  // close box drops edits again.
  cancelling_ = false;
  SecondaryWindow::closeEvent(e);
}

namespace {
// Registered during static initialization; the registry creates the window from this factory.
const SecondaryRegistration kRegistration(SecondaryKind::MachineSettings,
                                          [](ConsoleApp& app, QWidget* parent) {
                                            return new CSetDlg(app, parent);
                                          });
}  // namespace

}  // namespace dsp::gui
