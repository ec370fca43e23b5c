/*
 * Builds the console's main view and routes all user and link events through it: a ribbon above
 * the page area, a status bar, and the connection controller's signals wired to handlers here. The
 * constructor follows a fixed order. It resets the context's identity, machine settings and image,
 * then sets language and link options, shows the first page and fills the ribbon from the model,
 * then arms a single-shot timer for the first connection attempt. Ribbon handlers write parameters
 * into the context with SetParameter or WritePitch and then mirror the stored value on the ribbon.
 * UpdateCommandStates rewrites the title, status bar, mode marks and EQ controls from the current
 * state, and almost every change here ends by calling it. Closing asks about unsaved edits before
 * the controller and the link are shut down.
 */
#include "app/main_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QVBoxLayout>

#include "app/about_box.h"
#include "app/connection_controller.h"
#include "app/console_app.h"
#include "app/console_backend.h"
#include "app/console_page.h"
#include "app/console_style.h"
#include "app/edit_history_ui.h"
#include "app/input_source_dialog.h"
#include "app/link_summary.h"
#include "app/maintenance_menu.h"
#include "app/mode_file_notice.h"
#include "app/page_area.h"
#include "app/qt_console_events.h"
#include "app/user_dialogs.h"
#include "protocol/context.h"
#include "protocol/machine_settings.h"
#include "protocol/param_keys.h"
#include "protocol/write_path.h"
#include "speakers/output_link.h"
#include "venue/ui/venue_window.h"
#include "widgets/eq_section.h"
#include "widgets/table_range.h"

namespace dsp::gui {

namespace {
constexpr int kMinWidth = 1040;
constexpr int kMinHeight = 700;

// A "+" goes before zero and positive values; negative numbers already carry their "-", so 3 gives
// "+3", 0 gives "+0" and -2 gives "-2".
QString SignedPitch(int pitch) {
  return (pitch >= 0 ? QStringLiteral("+") : QString()) + QString::number(pitch);
}
}  // namespace

MainWindow::MainWindow(ConsoleApp& app) : app_(app) {
  setMinimumSize(kMinWidth, kMinHeight);
  setWindowTitle(WindowTitle(app_.Language()));
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  ribbon_ = new ConsoleRibbon(central);
  pages_ = new PageArea(app_, central);
  layout->addWidget(ribbon_);
  layout->addWidget(pages_, 1);
  // The queued connection runs the page change from the event loop, after the requesting page's
  // own handler has returned, not inside it.
  connect(
      pages_, &PageArea::PageRequested, this,
      [this](int id, int argument) { ShowPage(id, argument); }, Qt::QueuedConnection);
  setCentralWidget(central);
  // Must come before the first UpdateCommandStates, which writes into the status bar labels
  // created here.
  BuildStatusBar();
  WireRibbon();

  // Created before the first ShowPage below, because ShowPage calls UpdateCommandStates, which
  // reads this controller's address and connecting state.
  connection_ = new ConnectionController(app_, this);
  connect(connection_, &ConnectionController::LinkMessage, this, &MainWindow::OnLinkMessage);
  connect(connection_, &ConnectionController::ProcessorErrorReported, this,
          &MainWindow::ShowProcessorError);
  connect(connection_, &ConnectionController::LinkProblemFound, this, &MainWindow::ShowLinkProblem);
  connect(connection_, &ConnectionController::ConnectingChanged, this,
          &MainWindow::UpdateCommandStates);
  connect(connection_, &ConnectionController::StateChanged, this, &MainWindow::UpdateCommandStates);
  connect(connection_, &ConnectionController::NetworkConnected, this,
          &MainWindow::OnNetworkConnected);
  connect(connection_, &ConnectionController::UsbConnected, this, &MainWindow::OnUsbConnected);
  connect(connection_, &ConnectionController::UsbDisconnected, this,
          &MainWindow::OnUsbDisconnected);
  DspContext& ctx = app_.Context();

  // View creation: identity defaults and the built-in image, then language, link options, the
  // first page, the labels, and the first USB attempt.
  ctx.ResetIdentity();
  // OnStripMoved reads the processor's volume limits from this record, so it needs a value before
  // any strip can move.
  ctx.machineSettings.Set(MachineSettings{});
  ctx.LoadDefaultImage();
  app_.SetLanguage(app_.Settings().Language());
  app_.Shared().qtOption = app_.Settings().QtOption();
  // The output linking reads its switches from the core.
  SetLinkFlags(ctx, LinkFlags::FromBlock(app_.Shared().qtOption));
  // The language table comes before the first page, which labels itself once from it.
  ApplyLanguage();
  ShowPage(page::kMusic, 0);
  history_ = new EditHistoryUi(*this, app_);
  new MaintenanceMenu(*this, app_);  // a child of the window
  AddVenueMenu(*this, app_);
  RefreshConsole();

  // Single-shot: the first connection attempt runs once, kFirstAttemptMs (250 ms) after the event
  // loop starts.
  timer1_.setSingleShot(true);
  connect(&timer1_, &QTimer::timeout, this, &MainWindow::OnFirstAttempt);
  timer1_.start(kFirstAttemptMs);
  // Timer 3 repeats and is started and stopped only by UpdateLevelPolling.
  connect(&timer3_, &QTimer::timeout, this, &MainWindow::OnLevelPoll);
  connect(&app_, &ConsoleApp::MeterFeedChanged, this, &MainWindow::UpdateLevelPolling);
  // Timer 4 is restarted by each pitch move while connected, so its timeout comes kPitchDisplayMs
  // after the last move.
  connect(&timer4_, &QTimer::timeout, this, &MainWindow::OnPitchDisplay);
  timer990_.setSingleShot(true);
  connect(&timer990_, &QTimer::timeout, this, &MainWindow::RemoveTrayNotice);
  // First full pass over the status bar, once every label and the controller exist.
  UpdateCommandStates();
}

MainWindow::~MainWindow() {
  // The controller, a child, goes with the window; no link message may reach it meanwhile.
  connection_->Shutdown();
  // The tray icon may never have been created, hence the null check.
  if (tray_) tray_->hide();
}

ConsolePage* MainWindow::CurrentPage() const {
  return pages_->Current();
}

ConsolePage* MainWindow::ShowPage(int dialogId, int argument) {
  ConsolePage* p = pages_->ShowPage(dialogId, argument);
  if (p) {
    // UniqueConnection keeps a page shown again from collecting duplicate BankShown connections,
    // each of which would run UpdateCommandStates once more.
    for (EqualizerSection* s : p->findChildren<EqualizerSection*>())
      connect(s, &EqualizerSection::BankShown, this, &MainWindow::UpdateCommandStates,
              Qt::UniqueConnection);
  }
  // Runs even when no page was shown, so the EQ controls are disabled for a null page.
  UpdateCommandStates();
  return p;
}

void MainWindow::BuildStatusBar() {
  // Placeholder texts; the first UpdateCommandStates replaces both.
  connText_ = new QLabel(QString::fromUtf8("USB:未连接") + QString(12, ' '), this);
  modeText_ = new QLabel(QString::fromUtf8("当前模式：模式一") + QString(8, ' '), this);
  bypass_ = new QCheckBox(this);
  resetEq_ = new QPushButton(this);
  statusBar()->addWidget(connText_);
  auto* separator = new QLabel(QStringLiteral("|"), this);
  statusBar()->addWidget(separator);
  statusBar()->addWidget(modeText_);
  linkSummary_ = new QLabel(this);
  linkSummary_->setObjectName(QStringLiteral("linkSummary"));
  statusBar()->addWidget(linkSummary_);
  unsaved_ = new QLabel(this);
  unsaved_->setObjectName(QStringLiteral("unsaved"));
  SetTextColour(unsaved_, QColor(200, 90, 0));
  QFont bold = unsaved_->font();
  bold.setBold(true);
  unsaved_->setFont(bold);
  // Stays hidden until UpdateCommandStates finds parametersChanged set.
  unsaved_->hide();
  statusBar()->addWidget(unsaved_);
  // Without a processor every edit stays in the console: say so where an installer looks, in
  // a colour that stands out, with the way to a processor right beside it.
  offline_ = new QLabel(this);
  SetTextColour(offline_, QColor(130, 0, 0));
  // A QLabel paints its Window colour only with autoFillBackground on, which gives the sign its
  // yellow ground.
  QPalette sign = offline_->palette();
  sign.setColor(QPalette::Window, QColor(255, 214, 0));
  offline_->setPalette(sign);
  offline_->setAutoFillBackground(true);
  offline_->setFont(bold);
  offline_->setContentsMargins(6, 1, 6, 1);
  startSimulator_ = new QPushButton(this);
  connect(startSimulator_, &QPushButton::clicked, this, &MainWindow::ConnectSimulator);
  statusBar()->addWidget(offline_);
  statusBar()->addWidget(startSimulator_);
  fileNotice_ = new QLabel(this);
  fileNotice_->hide();
  statusBar()->addWidget(fileNotice_);
  fileNoticeTimer_.setSingleShot(true);
  // The file notice hides itself when this single-shot timer runs out.
  connect(&fileNoticeTimer_, &QTimer::timeout, fileNotice_, &QLabel::hide);
  notice_ = new QLabel(this);
  notice_->hide();
  // The stretch of 1 lets the notice take the spare width, pushing the permanent bypass and reset
  // controls to the right edge.
  statusBar()->addWidget(notice_, 1);
  statusBar()->addPermanentWidget(bypass_);
  statusBar()->addPermanentWidget(resetEq_);
  // After the toggle, UpdateCommandStates sets the box's check back from the page's own bypass
  // state, so the box always shows what the page holds.
  connect(bypass_, &QCheckBox::clicked, this, [this] {
    if (ConsolePage* p = CurrentPage(); p && p->HasEqualizer()) p->ToggleBypass();
    UpdateCommandStates();
  });
  connect(resetEq_, &QPushButton::clicked, this, [this] {
    ConsolePage* p = CurrentPage();
    // Without an equalizer on the current page there is nothing to reset and no question is asked.
    if (!p || !p->HasEqualizer()) return;
    if (app_.Dialogs().Ask(this, QString::fromUtf8("提示"),
                           app_.Text("您确定重置当前均衡吗?", "Are you sure reset the EQ?"),
                           false) == Answer::Yes) {
      p->ResetEqualizer();
    }
  });
}

void MainWindow::WireRibbon() {
  ConsoleRibbon* r = ribbon_;
  connect(r, &ConsoleRibbon::StripMoved, this, &MainWindow::OnStripMoved);
  connect(r, &ConsoleRibbon::PitchMoved, this, &MainWindow::OnPitchMoved);
  connect(r, &ConsoleRibbon::MuteClicked, this, &MainWindow::OnMuteClicked);
  // Loading or saving a mode changes the mode marks and the unsaved flag, hence the refresh after
  // each.
  connect(r, &ConsoleRibbon::LoadModeChosen, this, [this](int slot) {
    LoadMode(slot);
    UpdateCommandStates();
  });
  connect(r, &ConsoleRibbon::SaveModeChosen, this, [this](int slot) {
    SaveMode(slot);
    UpdateCommandStates();
  });
  connect(r, &ConsoleRibbon::LoadFileAsked, this, &MainWindow::LoadFile);
  connect(r, &ConsoleRibbon::SaveFileAsked, this, &MainWindow::SaveFile);
  connect(r, &ConsoleRibbon::RecentFileChosen, this,
          [this](const QString& path) { app_.OpenMruFile(path); });
  connect(r, &ConsoleRibbon::CategoryChanged, this, &MainWindow::OnCategoryChanged);
  // Goes through closeEvent, so Exit also asks about unsaved edits.
  connect(r, &ConsoleRibbon::ExitAsked, this, &QWidget::close);
  connect(r, &ConsoleRibbon::UsbAsked, this, &MainWindow::ConnectUsb);
  connect(r, &ConsoleRibbon::SimulatorAsked, this, &MainWindow::ConnectSimulator);
  connect(r, &ConsoleRibbon::AppMenuAboutToShow, this, &MainWindow::UpdateRecentMenu);
  connect(r, &ConsoleRibbon::CommandClicked, this, &MainWindow::OnCommand);
}

void MainWindow::OnCommand(CommandButton command) {
  switch (command) {
    case kConnectIp:
      app_.OpenSecondary(SecondaryKind::NetworkConnection);
      break;
    case kFeatures:
      app_.OpenSecondary(SecondaryKind::Features);
      break;
    case kReset:
      MachineReset();
      break;
    case kRemote:
      // Without a link the command does nothing.
      if (app_.Backend().Connected()) app_.OpenSecondary(SecondaryKind::Remote);
      break;
    case kInputSource: {
      // One input source window at most, of whichever kind the processor's board asks for.
      const SecondaryKind kind = InputSourceKind(app_.Context());
      const SecondaryKind other = kind == SecondaryKind::InputSource
                                      ? SecondaryKind::InputSourceSettings
                                      : SecondaryKind::InputSource;
      if (SecondaryWindow* open = app_.Secondary(other)) delete open;
      app_.OpenSecondary(kind);
      break;
    }
    case kLanguage:
      ToggleLanguage();
      break;
    case kAbout:
      ShowAboutBox(app_, this);
      break;
    case kCommandButtons:
      break;
  }
}

void MainWindow::SetStripLabels(int strip, int value, bool relabel) {
  const StripSpec& s = kStrips[strip];
  // The reverb strip takes its other Chinese prefix only when relabel is true; the calls in this
  // file pass false.
  const char* chinese = (strip == kReverb && relabel) ? "混响音量:" : s.chinesePrefix;
  // arg pads the number with spaces on the left to the width, so 5 becomes "  5" at width 3; the
  // noise gate in English gets width 7.
  const int width = (strip == kNoiseGate && app_.Language() == kEnglish) ? 7 : 3;
  const QString text =
      Pick(app_.Language(), chinese, s.englishPrefix) + QStringLiteral("%1").arg(value, width);
  ribbon_->ShowStripLabel(strip, text);
}

void MainWindow::SetPitchTitle(int pitch, bool colon) {
  const QString title =
      (colon ? app_.Text("音乐变调:", "Music Pitch:") : app_.Text("音乐变调", "Music Pitch")) +
      SignedPitch(pitch);
  ribbon_->ShowPitchTitle(title);
}

void MainWindow::OnStripMoved(int strip, int value) {
  DspContext& ctx = app_.Context();
  // Mic and music are capped at the processor's maximum from the machine settings: with a limit of
  // 80, a move to 95 shows the refusal and then stores and shows 80.
  if (strip == kMic || strip == kMusic) {
    const int limit =
        machine::MaxVolume(ctx.machineSettings.Get().processor,
                           strip == kMic ? machine::Source::Mic : machine::Source::Music);
    if (value > limit) {
      app_.ShowInfo(strip == kMic
                        ? app_.Text("不能超过最大话筒音量!", "Mic vol can't over max value!")
                        : app_.Text("不能超过最大音乐音量!", "Music vol can't over max value!"),
                    kRefusalMs);
      value = limit;
    }
  }
  // The ribbon shows the value after the cap, so a slider pushed past the limit snaps back to it.
  ribbon_->ShowStripValue(strip, value);
  SetParameter(ctx, kStrips[strip].value, value);
  // A muted strip still takes the new volume; the user is only told that it is muted.
  if (strip == kMic || strip == kReverb || strip == kEcho || strip == kMusic) {
    if (ctx.model.ModelInt(kStrips[strip].on) == 0) {
      app_.ShowInfo(app_.Text("当前是静音状态", "vol is mute"), kRefusalMs);
    }
  }
  SetStripLabels(strip, value, false);
}

void MainWindow::OnMuteClicked(int strip) {
  DspContext& ctx = app_.Context();
  const ParamKey on = kStrips[strip].on;
  // Any nonzero value counts as on: on becomes 0, and off becomes 100.
  SetParameter(ctx, on, ctx.model.ModelInt(on) != 0 ? 0 : 100);
  // The mute mark is read back from the model after the write, so the ribbon shows what the model
  // holds.
  const bool muted = ctx.model.ModelInt(on) == 0;
  ribbon_->ShowMute(strip, muted);
}

void MainWindow::OnPitchMoved(int pitch) {
  DspContext& ctx = app_.Context();
  // Timer 4 runs only with a link; offline the pitch title is set below and nothing later follows.
  if (app_.Backend().Connected()) timer4_.start(kPitchDisplayMs);
  WritePitch(ctx, pitch);
  ribbon_->ShowPitch(pitch);
  SetPitchTitle(pitch, true);
}

void MainWindow::OnCategoryChanged(int category) {
  // A page already shown re-targets itself (ConsolePage::AskedAgain).
  if (category == kInput) {
    ShowPage(page::kMusic, 0);
  } else {
    ShowPage(page::kOutput, app_.Shared().outputChannel);
  }
}

void MainWindow::MachineReset() {
  // Offline the command does nothing and asks nothing.
  if (!app_.Backend().Connected()) return;
  if (app_.Dialogs().Ask(this, QString::fromUtf8("提示"),
                         app_.Text("您确定要将机器复位吗? \n机器复位后请手动重启机器.",
                                   "Are you sure reset machine? "),
                         false) != Answer::Yes) {
    return;
  }
  SendMachineReset(app_.Context());
  // After the reset, the option block goes back to its default in memory, in the link flags and in
  // the stored settings; a failed store is only logged.
  app_.Shared().qtOption = kDefaultQtOption;
  SetLinkFlags(app_.Context(), LinkFlags::FromBlock(app_.Shared().qtOption));
  if (!app_.Settings().SetQtOption(kDefaultQtOption)) app_.Context().Debug("保存失败");
  app_.ShowInfo(app_.Text("请手动重启……", "Please restart……"), 10000);
}

void MainWindow::RefreshConsole() {
  DspContext& ctx = app_.Context();
  for (int s = 0; s < kSliderStrips; ++s) {
    // Model values are clamped to their table ranges before display, so an out-of-range value
    // never reaches a slider.
    const int v = ClampToTable(kStrips[s].value, ctx.model.ModelInt(kStrips[s].value));
    ribbon_->ShowStripValue(s, v);
    SetStripLabels(s, v, false);
  }
  // Mute marks cover only the first kLevelStrips strips, a count separate from kSliderStrips.
  for (int s = 0; s < kLevelStrips; ++s) {
    ribbon_->ShowMute(s, ctx.model.ModelInt(kStrips[s].on) == 0);
  }
  const int pitch = ClampToTable(key::kPitch, ctx.model.ModelInt(key::kPitch));
  ribbon_->ShowPitch(pitch);
  SetPitchTitle(pitch, true);
  ribbon_->update();
}

// Console first, then the page, then the secondary windows, and the status bar last, after they
// all hold the new state.
void MainWindow::RefreshAll() {
  RefreshConsole();
  if (ConsolePage* p = CurrentPage()) p->Refresh();
  app_.RefreshSecondaryWindows();
  UpdateCommandStates();
}

QString MainWindow::ConnectionText() const {
  return connText_->text();
}
QString MainWindow::ModeText() const {
  return modeText_->text();
}

void MainWindow::UpdateCommandStates() {
  const ConsoleBackend& link = app_.Backend();
  const auto setColour = [this](const QColor& colour) { SetTextColour(connText_, colour); };
  // The connected text names the link kind, network or USB; any other kind shows the USB text.
  if (link.Connected()) {
    connText_->setText(link.Kind() == LinkKind::Network
                           ? app_.Text("IP：已连接", "IP:Connected")
                           : app_.Text("USB：已连接", "USB:Connected"));
    setColour(QColor(0, 150, 0));
  } else {
    connText_->setText(app_.Text("未连接", "Disconnected"));
    setColour(QColor(220, 0, 0));
  }
  const bool unsaved = app_.Context().parametersChanged;
  // The title is set only when it differs, which avoids a title update on every call.
  if (const QString title = WindowTitle(app_.Language(), unsaved); windowTitle() != title)
    setWindowTitle(title);
  unsaved_->setText(UnsavedText(app_.Language()));
  unsaved_->setVisible(unsaved);
  linkSummary_->setText(LinkSummary(app_.Language(), link.Connected(), link.Kind(),
                                    connection_->Address(), connection_->LinkIsSimulated(),
                                    app_.Context().identity.Get()));
  const bool offline = !link.Connected();
  offline_->setText(app_.Text("未连接处理器：修改只留在本机，不会发送",
                              "No processor: edits stay here, nothing is sent"));
  startSimulator_->setText(app_.Text("连接模拟处理器", "Connect to simulated processor"));
  offline_->setVisible(offline);
  startSimulator_->setVisible(offline);
  startSimulator_->setEnabled(!connection_->Connecting());
  // The mode index is clamped to 0..3 and shown one-based, so 0 shows "M1" and a stray 5 shows
  // "M4".
  const int mode = std::clamp(app_.Context().currentMode.load(), 0, 3);
  modeText_->setText(app_.Text("当前模式:", "Current Mode:") + QStringLiteral("M%1").arg(mode + 1));
  ribbon_->ShowCurrentMode(mode);
  ConsolePage* p = CurrentPage();
  const bool eq = p && p->HasEqualizer();
  bypass_->setEnabled(eq);
  bypass_->setChecked(eq && p->BypassChecked());
  resetEq_->setEnabled(eq);
  bypass_->setText(app_.Text("均衡旁路", "Bypass"));
  resetEq_->setText(app_.Text("重置均衡", "Reset EQ"));
  // meterLink_ remembers the state last reported, so NotifyLinkChanged runs once per change of the
  // link, not on every call.
  if (link.Connected() != meterLink_) {
    meterLink_ = link.Connected();
    app_.NotifyLinkChanged();
  }
}

void MainWindow::UpdateLevelPolling() {
  // The status poll runs only while someone looks at the levels; otherwise the window sleeps.
  const bool on = app_.Backend().Connected() && app_.Shared().peakPolling;
  // The isActive check keeps repeated calls from restarting the poll period.
  if (on && !timer3_.isActive()) timer3_.start(kLevelPollMs);
  if (!on) timer3_.stop();
}

void MainWindow::closeEvent(QCloseEvent* e) {
  DspContext& ctx = app_.Context();
  // With unsaved edits, a three-way question: Cancel keeps the window open. Yes asks for a path,
  // stores the current mode and writes the mode file. No, or an empty path from a dismissed
  // dialog, closes without saving.
  if (ctx.parametersChanged) {
    const Answer a = app_.Dialogs().Ask(
        this, app_.Text("保存?", "Save?"),
        app_.Text("参数已改动，请问是否需要保存?\r\n提示：保存成电脑文件并同时保存至机器的当前模式",
                  "parameter value is changed, do you want save it ?"),
        true);
    if (a == Answer::Cancel) {
      e->ignore();
      return;
    }
    if (a == Answer::Yes) {
      const QString path = app_.Dialogs().SaveFile(
          this, QStringLiteral("preset"), QStringLiteral("mode"), ModeFilter(app_.Language()));
      if (!path.isEmpty()) {
        StoreMode(ctx.currentMode);
        const ModeFileResult written = app_.Backend().WriteModeFile(path.toStdString());
        if (!written.Ok()) {
          const BoxText box = WriteRefusal(written, path);
          // A failed write is reported, but the close goes on.
          app_.Dialogs().Message(this, box.caption, box.text, BoxIcon::Warning);
        }
      }
    }
  }
  // The controller stops before the backend link is closed, so no link message arrives while the
  // window is going away.
  connection_->Shutdown();
  if (app_.Backend().Connected()) app_.Backend().Disconnect(true);
  timer3_.stop();
  timer4_.stop();
  RemoveTrayNotice();
  e->accept();
}

void MainWindow::ShowLinkProblem(LinkProblem problem, const std::string& text) {
  // The link tells each problem once; the text names the remedy (for USB access, the rule's
  // path and the udevadm commands).
  const QString caption = problem == LinkProblem::UsbPermission
                              ? app_.Text("无法打开 USB 设备", "Cannot open the USB device")
                              : app_.Text("错误", "Error");
  app_.Dialogs().Message(this, caption, QString::fromStdString(text), BoxIcon::Warning);
}

void MainWindow::ShowProcessorError(uint8_t code, uint8_t command1, uint8_t command2) {
  // A zero code is not an error. The flag is set before the box opens, so errors reported while
  // the box is up or after it raise no second box until the flag is cleared.
  if (code == 0 || errorBoxShown_) return;
  errorBoxShown_ = true;
  app_.Dialogs().Message(this, QStringLiteral("Error"),
                         QString::asprintf("参数错误,代码0x:%02X,指令1:0x%02X,指令2:0x%02X ", code,
                                           command1, command2),
                         BoxIcon::Error);
}

}  // namespace dsp::gui
