// The network connection window: the processor's address (last one used, or the factory address),
// a Connect button that connects through the console, and the reason when it fails.
#pragma once

#include "app/secondary_window.h"

class QLabel;
class QLineEdit;

namespace dsp::gui {

class NetworkDialog final : public SecondaryWindow {
  Q_OBJECT
 public:
  static constexpr const char* kFactoryAddress = "192.168.1.123";
  NetworkDialog(ConsoleApp& app, QWidget* parent);
  void Refresh() override;
  // The Connect button; returns the connect result (1 on success).
  int TryConnect();
  QString Address() const;
  QString ResultText() const;
  void SetAddress(const QString& address);

 private:
  QLineEdit* address_;
  QLineEdit* port_;
  QLabel* result_;
};

}  // namespace dsp::gui
