// The timed information box: one modeless window with a text and a close button that goes away by
// itself when its time is up. A new text replaces the shown one and restarts the time.
#pragma once

#include <QDialog>
#include <QTimer>

class QLabel;
class QPushButton;

namespace dsp::gui {

class InfoBox final : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kDialogId = 344;
  explicit InfoBox(QWidget* parent);
  void Show(const QString& text, int ms, int language);
  QString Text() const;
  int Duration() const { return timer_.interval(); }  // of the text shown last, ms

 private:
  QLabel* text_;
  QPushButton* close_;
  QTimer timer_;  // timer 900
};

}  // namespace dsp::gui
