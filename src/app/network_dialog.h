// The network connection window: the processor's address (last one used, or the factory address),
// a Connect button that connects through the console, and the reason when it fails.
#pragma once

#include "app/secondary_window.h"

class QLabel;
class QPushButton;
class QLineEdit;

namespace dsp::gui {

class NetworkDialog final : public SecondaryWindow {
  Q_OBJECT
 public:
  static constexpr const char* kFactoryAddress = "192.168.1.123";
  NetworkDialog(ConsoleApp& app, QWidget* parent);
  void Refresh() override;
  // The Connect button. The attempt runs while the window goes on; its result shows in the
  // result text (a failure) or closes the window (success). Closing the window stops it.
  void TryConnect();
  QString Address() const;
  QString ResultText() const;
  void SetAddress(const QString& address);

 protected:
  void hideEvent(QHideEvent* e) override;

 private:
  void ShowResult(const QString& text);
  void AttemptEnded(int result);
  QLineEdit* address_;
  QLineEdit* port_;
  QLabel* result_;
  QPushButton* connect_;
  bool attempting_ = false;
};

}  // namespace dsp::gui
