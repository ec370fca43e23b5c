// The modal "synchronising" dialog shown while a whole-image transfer runs. The console closes it
// when the transfer ends; its guard timer closes it when the transfer takes too long.
#pragma once

#include <QDialog>
#include <QTimer>
#include <chrono>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace dsp::gui {

class CSynDlg final : public QDialog {
  Q_OBJECT
 public:
  CSynDlg(QWidget* parent, const QString& text, int language, std::chrono::milliseconds guard);
  // Stops the guard and closes the dialog (transfer ended, device gone, host busy).
  void Cancel();
  bool GuardRunning() const { return guard_.isActive(); }
  // The dialog closed because the transfer took longer than the guard allows.
  bool GuardFired() const { return guardFired_; }
  // A transfer whose end is known: the bar shows done of total and the text says what runs.
  void SetProgress(int done, int total, const QString& text);
  // A Cancel button (and the Escape key) that asks the running job to stop. The dialog stays
  // until the job has ended; the button only passes the request on, once.
  void OfferCancel(const QString& label, std::function<void()> onCancel);
  QPushButton* CancelButton() const { return cancel_; }

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  QTimer guard_;  // timer 110
  QProgressBar* bar_;
  QLabel* label_;
  QPushButton* cancel_ = nullptr;
  std::function<void()> onCancel_;
  bool guardFired_ = false;
};

}  // namespace dsp::gui
