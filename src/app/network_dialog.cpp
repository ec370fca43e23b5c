/*
 * Provides the "Connect IP" secondary window, which registers itself for
 * SecondaryKind::NetworkConnection. It checks and normalises the typed address and hands the
 * attempt to MainWindow::ConnectNetwork. The result comes back in AttemptEnded, and hiding the
 * window while an attempt is running cancels that attempt.
 */
#include "app/network_dialog.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <cerrno>

#include "app/console_app.h"
#include "app/main_window.h"
#include "link/device_link.h"
#include "link/net_transport.h"

namespace dsp::gui {

namespace {
// Registers this dialog's factory for its kind while static objects are initialised.
const SecondaryRegistration kNetworkDialog(SecondaryKind::NetworkConnection,
                                           [](ConsoleApp& app, QWidget* parent) {
                                             return new NetworkDialog(app, parent);
                                           });
}  // namespace

NetworkDialog::NetworkDialog(ConsoleApp& app, QWidget* parent)
    : SecondaryWindow(app, SecondaryKind::NetworkConnection, parent) {
  setWindowTitle(app.Text("网络连接", "Connect IP"));
  auto* hostLabel = new QLabel(app.Text("机器IP地址：", "Host IP:"), this);
  Tagged(hostLabel, 1005);
  address_ = new QLineEdit(this);
  Tagged(address_, 1242);
  // The validator allows only the dotted shape, with 1 to 3 digits per field, so a value such as
  // 999 still gets through. TryConnect does the range check.
  address_->setValidator(new QRegularExpressionValidator(
      QRegularExpression(QStringLiteral(R"(^(\d{1,3})(\.\d{1,3}){3}$)")), address_));
  auto* portLabel = new QLabel(QString::fromUtf8("通信端口："), this);
  Tagged(portLabel, 1007);
  port_ = new QLineEdit(this);
  Tagged(port_, 1039);
  // The port field is hidden, but Refresh fills it and TryConnect reads it.
  port_->setValidator(new QIntValidator(1, 65535, port_));
  portLabel->hide();
  port_->hide();
  auto* scan = new QPushButton(QString::fromUtf8("扫描网段"), this);
  Tagged(scan, 3);
  scan->hide();
  result_ = new QLabel(this);
  Tagged(result_, 1006);
  result_->setWordWrap(true);
  auto* connectButton = new QPushButton(app.Text("尝试连接", "Connect"), this);
  Tagged(connectButton, 1);
  connect_ = connectButton;
  auto* cancel = new QPushButton(app.Text("取消", "Cancel"), this);
  Tagged(cancel, 2);
  connectButton->setDefault(true);
  connect(connectButton, &QPushButton::clicked, this, [this] { TryConnect(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::close);

  auto* grid = new QGridLayout(this);
  // The window grows with a long result text instead of clipping it.
  grid->setSizeConstraint(QLayout::SetMinimumSize);
  grid->addWidget(hostLabel, 0, 0);
  grid->addWidget(address_, 0, 1);
  grid->addWidget(result_, 1, 0, 1, 2);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(connectButton);
  buttons->addWidget(cancel);
  grid->addLayout(buttons, 2, 0, 1, 2);
  Refresh();
}

void NetworkDialog::Refresh() {
  QString address = app_.Settings().IpAddr();
  // A stored value that is not a dotted IPv4 address is replaced by the factory address.
  if (!IsDottedIPv4(address.toStdString())) {
    address = QString::fromLatin1(kFactoryAddress);
  }
  address_->setText(address);
  port_->setText(QString::number(static_cast<unsigned>(app_.Settings().IpPort())));
}

QString NetworkDialog::Address() const {
  return address_->text();
}
QString NetworkDialog::ResultText() const {
  return result_->text();
}
void NetworkDialog::SetAddress(const QString& address) {
  address_->setText(address);
}

void NetworkDialog::TryConnect() {
  // Each field as a decimal number, joined by dots; anything else is no address.
  QStringList parts = address_->text().split('.');
  // The loop normalises every part even when the address is invalid, so a number like "010"
  // becomes "10" in the joined address.
  bool valid = parts.size() == 4;
  for (QString& part : parts) {
    bool ok = false;
    const int n = part.toInt(&ok);
    valid = valid && ok && n >= 0 && n <= 255;
    part = QString::number(n);
  }
  const int port = port_->text().toInt();
  MainWindow* window = app_.Window();
  // A bad port, a bad address or a missing main window is reported as error 0 without trying to
  // connect.
  if (!valid || port <= 0 || port > 65535 || !window) {
    ShowResult(app_.Text("错误0，请确认IP地址和端口号正确!\n地址或端口无效。",
                         "Connect failed. Error 0\nNot a valid address or port."));
    return;
  }
  // A second click, or a connection already under way in the window, is ignored.
  if (attempting_ || window->Connecting()) return;
  attempting_ = true;
  connect_->setEnabled(false);
  ShowResult(app_.Text("正在连接……", "Connecting..."));
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The callback can run after the dialog is gone; QPointer then becomes null and the result is
  // dropped.
  QPointer<NetworkDialog> self(this);
  window->ConnectNetwork(parts.join('.'), static_cast<uint16_t>(port), [self](int r) {
    // The wait cursor is restored even when the dialog no longer exists, so the override never
    // stays set.
    QApplication::restoreOverrideCursor();
    if (self) self->AttemptEnded(r);
  });
}

void NetworkDialog::AttemptEnded(int result) {
  attempting_ = false;
  connect_->setEnabled(true);
  // A result of 1 and ECANCELED both clear the text. Any other result is turned into words by
  // NetworkErrorText.
  if (result == 1) {
    ShowResult(QString());
    return;
  }
  if (result == ECANCELED) {
    ShowResult(QString());
    return;
  }
  ShowResult(QString::fromStdString(NetworkErrorText(result, app_.Language() == kEnglish)));
}

void NetworkDialog::ShowResult(const QString& text) {
  result_->setText(text);
  // The size is adjusted after every change, so the window fits the new text.
  adjustSize();
}

void NetworkDialog::hideEvent(QHideEvent* e) {
  // Closing the window gives the attempt up.
  if (attempting_) {
    // The cancel is sent only while this dialog's own attempt is running.
    if (MainWindow* window = app_.Window()) window->CancelConnect();
  }
  SecondaryWindow::hideEvent(e);
}

}  // namespace dsp::gui
