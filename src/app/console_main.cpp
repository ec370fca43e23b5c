// dspconsole: the desktop console. Options: --simulator connects to a built-in simulated processor.
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include "app/console_app.h"
#include "app/device_backend.h"
#include "app/main_window.h"
#include "app/settings_store.h"
#include "app/single_instance.h"
#include "app/user_dialogs.h"
#include "protocol/context.h"
#include "speakers/room.h"

int main(int argc, char** argv) {
  QApplication qapp(argc, argv);
  QApplication::setOrganizationName(QStringLiteral("QM482 V1.0"));
  QApplication::setApplicationName(QStringLiteral("dspconsole"));
  QApplication::setApplicationVersion(QStringLiteral("1.4.1"));
  QApplication::setDesktopFileName(QStringLiteral("dsp-console"));
  const bool simulator = QApplication::arguments().contains(QStringLiteral("--simulator"));

  dsp::gui::SingleInstance instance(QStringLiteral("QM482 V1.0"));
  switch (instance.Acquire()) {
    case dsp::gui::SingleInstance::Result::Primary:
      break;
    case dsp::gui::SingleInstance::Result::Raised:
      return 0;
    case dsp::gui::SingleInstance::Result::NoWindow:
      QMessageBox::information(nullptr, QString(),
                               QString::fromUtf8("已有一个实例在运行，但找不到它的主窗口！"));
      return 1;
  }

  dsp::DspContext ctx;
  // The surround room layout follows the filter memory from the first image on.
  dsp::InstallRoomSettings(ctx);
  dsp::gui::SettingsStore settings;
  dsp::gui::QtUserDialogs dialogs;
  auto backend = dsp::gui::MakeDeviceBackend(ctx);
  int rc = 0;
  {
    dsp::gui::ConsoleApp app(ctx, settings, dialogs, *backend);
    QObject::connect(&instance, &dsp::gui::SingleInstance::RaiseRequested, &app,
                     &dsp::gui::ConsoleApp::RaiseWindow);
    dsp::gui::MainWindow& window = app.Start();
    if (simulator) {
      QTimer::singleShot(0, &window, [&window] { window.ConnectSimulator(); });
    }
    rc = QApplication::exec();
  }
  backend.reset();
  return rc;
}
