// The main window: frame and console view in one. It holds the ribbon, the page area and the
// status bar, runs the view timers and shows what the connection controller reports.
#pragma once

#include <QMainWindow>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>

#include "app/console_ribbon.h"
#include "protocol/console_events.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QSystemTrayIcon;

namespace dsp::gui {

class ConsoleApp;
class ConnectionController;
class ConsolePage;
class EditHistoryUi;
class PageArea;
namespace test {
struct WindowProbe;
}

class MainWindow final : public QMainWindow {
  Q_OBJECT
 public:
  static constexpr int kFirstAttemptMs = 250;   // timer 1
  static constexpr int kLevelPollMs = 500;      // timer 3
  static constexpr int kPitchDisplayMs = 2000;  // timer 4

  explicit MainWindow(ConsoleApp& app);
  ~MainWindow() override;

  // What pages, tool windows and the application object use.
  ConsoleRibbon& Ribbon() { return *ribbon_; }
  EditHistoryUi& History() { return *history_; }  // the Undo, Redo and Compare commands
  ConsolePage* CurrentPage() const;
  ConsolePage* ShowPage(int dialogId, int argument);
  void RefreshConsole();
  void RefreshAll();
  // The network dialog's connect. The old link closes at once; the attempt itself runs on a
  // thread of its own, bounded by the timing table, while this window goes on. On success the
  // settings remember the address, the dialog closes and the connection tail runs. done gets
  // the result (1, or the socket layer's code) before the tail. One attempt at a time: a second
  // one while the first runs is refused with 0.
  void ConnectNetwork(const QString& address, uint16_t port, std::function<void(int)> done = {},
                      bool remember = true);
  bool Connecting() const;
  // Stops a running attempt; its done still follows (ECANCELED).
  void CancelConnect();
  // Closes the link from this thread; link threads waiting on the window are let go first.
  void CloseLink(bool notify);
  void ConnectSimulator();
  // The USB processor plugged in (a connection once declined is asked for again here).
  void ConnectUsb();
  ConnectionController& Connection() { return *connection_; }
  // A backup or restore runs its own transfers and reports them itself when it ends: meanwhile
  // the end of each transfer neither refreshes the pages nor asks the user anything.
  void SetBulkRunning(bool running) { bulkRunning_ = running; }

  // Menu commands.
  void ToggleLanguage();
  void LoadMode(int slot);
  void SaveMode(int slot);
  void FactoryRecall(int slot);
  void LoadFile();
  // Load File without its file dialog: the same refusals, questions and write.
  void LoadFilePath(const QString& path);
  // A file named when the console was started (or opened from the desktop): loaded now when a
  // processor is connected and idle, otherwise after the next connection's read.
  void OpenFileWhenConnected(const QString& path);
  void SaveFile();
  // A file's setting is on its way to the processor: the end of the write confirms it.
  void AwaitFileWrite(const QString& path);

  // What the status bar and the tray show now.
  QString ConnectionText() const;
  QString ModeText() const;
  QCheckBox* BypassBox() const { return bypass_; }
  QPushButton* ResetEqButton() const { return resetEq_; }
  QString TrayNotice() const { return trayText_; }  // the notice shown now, empty when none
  bool PollingTimersActive() const { return timer3_.isActive() || timer4_.isActive(); }
  // Shown while no processor is connected: edits stay in the console. The button beside it
  // starts the built-in simulated processor.
  QLabel* OfflineNotice() const { return offline_; }
  QPushButton* SimulatorButton() const { return startSimulator_; }
  // The last file command's confirmation, empty once it has gone.
  QString FileNotice() const;

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  // Tests drive the event handlers below directly (tests/gui/gui_test_support.h).
  friend struct test::WindowProbe;

  PageArea& Pages() { return *pages_; }
  void RelabelRibbon();
  void UpdateCommandStates();  // status bar and mode check marks, run on every change of them
  void UpdateLevelPolling();   // timer 3 runs while connected with level polling on
  void ApplyLanguage();
  // Tells the user once that the language tables could not be read, and which file or folders.
  void TellLanguageProblem();

  // Ribbon handlers (shared by both twins).
  void OnStripMoved(int strip, int value);
  void OnMuteClicked(int strip);
  void OnPitchMoved(int pitch);
  void OnCategoryChanged(int category);
  void OnCommand(CommandButton command);
  void MachineReset();

  // Connection events.
  void OnFirstAttempt();  // timer 1
  void ConnectionTail(int balloonMs);
  // What a connection's first transfer is: the processor's setting read, or, when the console
  // holds edits no processor has and the user says so, the console's setting sent (or nothing:
  // the user cancelled and the link is closed again).
  enum class FirstTransfer { Read, Send, None };
  FirstTransfer ChooseFirstTransfer();
  void FinishSettingSend();
  void OnUsbArrival();
  void OnUsbRemoval(const QString& path);
  void OnNetworkConnected();
  void OnUsbConnected();
  void OnUsbDisconnected();
  void OnLinkMessage(ConsoleMessage message, uintptr_t wParam);
  void OnLevelPoll();     // timer 3
  void OnPitchDisplay();  // timer 4
  void NotifyTray(const QString& text, const QString& title, int ms);
  void RemoveTrayNotice();

  void StoreMode(int slot);
  void StorePendingSlot(int slot);
  void UpdateRecentMenu();

  void BuildStatusBar();
  void WireRibbon();
  void SetStripLabels(int strip, int value, bool relabel);
  void SetPitchTitle(int pitch, bool colon);
  void ShowProcessorError(uint8_t code, uint8_t command1, uint8_t command2);
  void ShowLinkProblem(LinkProblem problem, const std::string& text);
  void ShowFileNotice(const QString& text, bool failed);
  void FinishFileWrite();

  ConsoleApp& app_;
  ConsoleRibbon* ribbon_;
  PageArea* pages_;
  QLabel* connText_ = nullptr;
  QLabel* modeText_ = nullptr;
  QLabel* linkSummary_ = nullptr;  // address, model and command version of the processor
  QLabel* unsaved_ = nullptr;      // shown from the first edit after a save, load or read
  QLabel* notice_ = nullptr;       // stands in for the tray balloon where there is no tray
  QLabel* offline_ = nullptr;
  QPushButton* startSimulator_ = nullptr;
  QLabel* fileNotice_ = nullptr;
  QTimer fileNoticeTimer_;
  QString fileBeingWritten_;  // the loaded file whose full write has not ended yet
  QString fileToOpen_;        // waits for a connection's read to end
  bool settingSend_ = false;  // the console's setting is on its way to a processor
  QCheckBox* bypass_ = nullptr;
  QPushButton* resetEq_ = nullptr;
  QTimer timer1_, timer3_, timer4_, timer990_;
  bool meterLink_ = false;  // the link state the meters were last told of
  QSystemTrayIcon* tray_ = nullptr;
  QString trayText_;
  bool errorBoxShown_ = false;
  bool versionMessageArmed_ = true;
  bool bulkRunning_ = false;
  bool languageProblemTold_ = false;
  ConnectionController* connection_ = nullptr;  // a child of the window
  EditHistoryUi* history_ = nullptr;            // a child of the window
};

}  // namespace dsp::gui
