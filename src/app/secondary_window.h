// Single-instance tool windows owned by the application: made on first request, centred on the
// main window, refreshed from the model and labelled in the current language each time they are
// opened, and forgotten when closed.
#pragma once

#include <QDialog>
#include <cstdint>
#include <functional>

namespace dsp::gui {

class ConsoleApp;

enum class SecondaryKind : int {
  MachineSettings,      // CSetDlg, dialog 335
  InputSource,          // CDialogMusicInput, labelled with the keys of dialog 512
  InputSourceSettings,  // CDialogMusicInputSet, dialog 542
  Remote,               // CRemoteDlg, dialog 373
  RemoteStudy,          // CRemoteStudyDlg, dialog 372
  Features,             // CloudnessDlg, dialog 515
  NetworkConnection,    // CDialogIP, dialog 521
};
constexpr int kSecondaryKinds = 7;

int SecondaryDialogId(SecondaryKind kind);
QString SecondaryClassName(SecondaryKind kind);

class SecondaryWindow : public QDialog {
  Q_OBJECT
 public:
  SecondaryWindow(ConsoleApp& app, SecondaryKind kind, QWidget* parent);
  SecondaryKind Kind() const { return kind_; }
  int DialogId() const { return SecondaryDialogId(kind_); }

  virtual void Refresh() {}
  // Language switch; the default applies the window's dialog texts.
  virtual void Relabel();
  // Link messages forwarded to the window (the learned-key message to the learning window).
  virtual void OnLinkMessage(int message, uintptr_t wParam) { (void)message, (void)wParam; }

 protected:
  ConsoleApp& app_;

 private:
  SecondaryKind kind_;
};

using SecondaryFactory = std::function<SecondaryWindow*(ConsoleApp&, QWidget* parent)>;

struct SecondaryRegistration {
  SecondaryRegistration(SecondaryKind kind, SecondaryFactory factory);
};

SecondaryWindow* CreateSecondaryWindow(ConsoleApp& app, SecondaryKind kind, QWidget* parent);

}  // namespace dsp::gui
