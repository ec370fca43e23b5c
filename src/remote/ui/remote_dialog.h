// Remote learning: the window of the 25 function keys (CRemoteDlg) and the progress window that
// waits for the processor to report the code of one key (CRemoteStudyDlg).
#pragma once

#include <QTimer>
#include <array>

#include "app/secondary_window.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace dsp::gui {

constexpr int kRemoteKeys = 25;
constexpr int kFirstKeyButton = 1599;  // slot k has button 1598 + k

struct RemoteKeySlot {
  const char* labelZh;
  const char* labelEn;
  const char* promptEn;
  const char* promptZh;
};
// Slots 1..25 at indices 0..24.
extern const std::array<RemoteKeySlot, kRemoteKeys> kRemoteKeySlots;
QString LearningPrompt(int slot, int language);

// The picture of a remote control with its keys, one drawing per language.
class RemotePicture final : public QWidget {
  Q_OBJECT
 public:
  explicit RemotePicture(QWidget* parent);
  void SetLanguage(int language);
  int Language() const { return language_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  int language_ = 0;
};

class CRemoteDlg final : public SecondaryWindow {
  Q_OBJECT
 public:
  static constexpr int kPicture = 1216;
  CRemoteDlg(ConsoleApp& app, QWidget* parent);
  ~CRemoteDlg() override;

  void Relabel() override;
  // What to press and when, on every key.
  void SetKeyTips();
  QPushButton* KeyButton(int slot) const { return keys_[static_cast<size_t>(slot - 1)]; }
  RemotePicture* Picture() const { return picture_; }

  // Key button k: start learning and wait for the code in the progress window.
  void Learn(int slot);
  void Apply();
  void LoadFile();
  void SaveFile();

 private:
  bool RefuseWithoutLink();
  std::array<QPushButton*, kRemoteKeys> keys_{};
  RemotePicture* picture_;
  bool pollingWasOn_ = false;
};

class CRemoteStudyDlg final : public SecondaryWindow {
  Q_OBJECT
 public:
  static constexpr int kPrompt = 1167, kCodeCaption = 1007, kCode = 1038, kClosing = 1006;
  CRemoteStudyDlg(ConsoleApp& app, QWidget* parent);

  void SetSlot(int slot);
  void OnKeyLearned(int code);
  void OnLinkMessage(int message, uintptr_t wParam) override;
  void Relabel() override;
  QString Prompt() const;
  QString Code() const;
  QString Closing() const;
  QPushButton* CancelButton() const { return cancel_; }
  QPushButton* CloseButton() const { return close_; }

 private:
  void CancelLearning();
  int slot_ = 0;
  QLabel* prompt_;
  QLineEdit* code_;
  QLabel* closing_;
  QPushButton* cancel_;
  QPushButton* close_;
  QTimer closeTimer_;
};

}  // namespace dsp::gui
