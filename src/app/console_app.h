// The application object: owns the main window, the timed information box, the synchronisation
// dialog and the single-instance tool windows, and holds the user-interface state every page
// shares (language, dialog texts, polling switch, remembered channels).
#pragma once

#include <QObject>
#include <QPointer>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QTranslator;

#include "app/secondary_window.h"
#include "app/settings_store.h"
#include "app/texts.h"
#include "widgets/control_id.h"

namespace dsp {
class DspContext;
}

namespace dsp::gui {

class ConsoleBackend;
class InfoBox;
class MainWindow;
class CSynDlg;
class UserDialogs;

// The texts of the dialog windows in one language ("IDD%d_title" / "IDD%d_%d").
class DialogTexts {
 public:
  virtual ~DialogTexts() = default;
  virtual std::optional<QString> Title(int dialogId) const = 0;
  virtual std::optional<QString> Text(int dialogId, int controlId) const = 0;
};
// Loads the table of a language; null when it is missing or unreadable, and then `problem` says
// which file could not be read (or which folders were searched).
using LanguageLoader =
    std::function<std::unique_ptr<DialogTexts>(int language, std::string& problem)>;
// The loader for the tables installed with the program, or for the tables in one folder.
LanguageLoader InstalledLanguageTables();
LanguageLoader LanguageTablesIn(const QString& folder);

// What the pages share of the console's own state (not the processor's setting), in one place.
struct PageState {
  // The About box's "Peak" option: level polling while connected; switched through
  // ConsoleApp::SetPeakPolling, which the meters and the status poll follow.
  bool peakPolling = false;
  // Converter chips reported by the processor (MIC, Music, CH12, CH34, CH56, CH78); the
  // microphone/music page fills them from the status block.
  std::array<int, 6> hardwareCodes{};
  int musicChannelGroup = 0;  // the channel group last shown on the microphone/music page
  int outputChannel = 0;      // the output channel last chosen on the output page
  QtOptionBytes qtOption = kDefaultQtOption;  // the link options in use (from the settings)
};

class ConsoleApp final : public QObject {
  Q_OBJECT
 public:
  ConsoleApp(DspContext& ctx, SettingsStore& settings, UserDialogs& dialogs,
             ConsoleBackend& backend, LanguageLoader languages = InstalledLanguageTables());
  ~ConsoleApp() override;

  DspContext& Context() { return ctx_; }
  SettingsStore& Settings() { return settings_; }
  UserDialogs& Dialogs() { return dialogs_; }
  ConsoleBackend& Backend() { return backend_; }

  // Builds the main window in the start-up order and shows it (unless show is false).
  MainWindow& Start(bool show = true);
  MainWindow* Window() const { return window_.get(); }
  // A second start asked for the window.
  void RaiseWindow();

  int Language() const { return language_; }
  void SetLanguage(int language) { language_ = language == kEnglish ? kEnglish : kChinese; }
  QString Text(const char* chinese, const char* english) const {
    return Pick(language_, chinese, english);
  }
  // Reloads the dialog texts of the current language; false when the table is missing.
  bool LoadLanguageTable();
  // Why the last load failed: the file or folders that could not be read; empty after a load.
  const QString& LanguageProblem() const { return languageProblem_; }
  // Qt's own texts (standard buttons, file dialogs) in the current language, from the
  // translations installed with Qt; false when they are not installed.
  bool LoadQtTranslations();
  // Caption and control texts of one window from the current table; a missing key keeps the text.
  void ApplyLanguageTable(QWidget* window, int dialogId) const;

  void ShowInfo(const QString& text, int ms);
  QString InfoText() const;  // the open information box's text, empty when none is shown
  int InfoDuration() const;  // how long the open box stays, 0 when none is shown

  void RunSyncDialog(const QString& text = {});
  CSynDlg* OpenSyncDialog() const { return sync_; }
  void CancelSyncDialog();

  SecondaryWindow* OpenSecondary(SecondaryKind kind);
  SecondaryWindow* Secondary(SecondaryKind kind) const;
  void CloseSecondaryWindows();
  void RefreshSecondaryWindows();
  void RelabelSecondaryWindows();

  void OpenMruFile(const QString& path);

  // User-interface state the pages share.
  PageState& Shared() { return shared_; }
  const PageState& Shared() const { return shared_; }
  // Level polling is switched here, so the meters and the status poll follow every switch.
  void SetPeakPolling(bool on) {
    if (shared_.peakPolling == on) return;
    shared_.peakPolling = on;
    emit MeterFeedChanged();
  }
  // The window tells when the link came or went, which also starts or stops the levels.
  void NotifyLinkChanged() { emit MeterFeedChanged(); }

 signals:
  // Level polling was switched, or the link came or went: the meters start or stop.
  void MeterFeedChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  DspContext& ctx_;
  SettingsStore& settings_;
  UserDialogs& dialogs_;
  ConsoleBackend& backend_;
  LanguageLoader languages_;
  std::unique_ptr<DialogTexts> table_;
  QString languageProblem_;
  std::unique_ptr<QTranslator> qtTexts_;  // installed in the application while set
  int language_ = kChinese;
  std::unique_ptr<MainWindow> window_;
  QPointer<InfoBox> info_;
  CSynDlg* sync_ = nullptr;
  std::array<QPointer<SecondaryWindow>, kSecondaryKinds> secondary_{};
  bool f7Ready_ = true;
  PageState shared_;
};

}  // namespace dsp::gui
