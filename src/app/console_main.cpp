// dspconsole: the desktop console.
//   --simulator        connect to a built-in simulated processor (the default of ./run)
//   --help, --version  print and exit (no display needed)
//   --screenshot FILE  (documentation) save the main window as a PNG once it is idle, then quit
//   --page ID[,ARG]    (documentation) show that page first
//   --size WxH         (documentation) the window's size
//   --record FILE      every frame to and from the processor into FILE, one line each
//   --report-first-paint  (benchmark) print when the window was first painted, then quit
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>
#include <cstdio>
#include <string_view>

#include "app/console_app.h"
#include "app/console_style.h"
#include "app/device_backend.h"
#include "app/first_paint_report.h"
#include "app/main_window.h"
#include "app/settings_store.h"
#include "app/single_instance.h"
#include "app/user_dialogs.h"
#include "link/recording.h"
#include "protocol/context.h"

namespace {

const char kUsage[] =
    "usage: dspconsole [--simulator]\n"
    "       dspconsole --help | --version\n"
    "\n"
    "Tuning and control console for a digital audio processor on USB or the network.\n"
    "  --simulator   connect at once to a simulated processor running inside the program\n"
    "  -h, --help    this text\n"
    "  --version     the program's version\n";

}  // namespace

int main(int argc, char** argv) {
  // Answered before the application object exists: these must work without a display.
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--version") {
      std::fputs("dspconsole " DSP_VERSION "\n", stdout);
      return 0;
    }
  }
  QApplication qapp(argc, argv);
  // The style Qt picked (or the user asked for with -style), drawn through the console's style.
  QApplication::setStyle(
      new dsp::gui::ConsoleStyle(QStyleFactory::create(QApplication::style()->name())));
  QApplication::setOrganizationName(QStringLiteral("QM482 V1.0"));
  QApplication::setApplicationName(QStringLiteral("dspconsole"));
  QApplication::setApplicationVersion(QStringLiteral(DSP_VERSION));
  // Ties the windows to the installed desktop entry (its icon and name in docks and task bars).
  QApplication::setDesktopFileName(QStringLiteral(DSP_APP_ID));
  const QStringList args = QApplication::arguments();
  const bool simulator = args.contains(QStringLiteral("--simulator"));
  const int shotAt = static_cast<int>(args.indexOf(QStringLiteral("--screenshot")));
  const QString screenshot = shotAt > 0 && shotAt + 1 < args.size() ? args[shotAt + 1] : QString();
  const auto option = [&args](const char* name) {
    const int at = static_cast<int>(args.indexOf(QString::fromLatin1(name)));
    return at > 0 && at + 1 < args.size() ? args[at + 1] : QString();
  };
  const QStringList page = option("--page").split(QLatin1Char(','));
  const QStringList size = option("--size").split(QLatin1Char('x'));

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
    case dsp::gui::SingleInstance::Result::Failed:
      QMessageBox::information(nullptr, QString(),
                               QString::fromUtf8("创建信标对象失败，程序退出！"));
      return 1;
  }

  dsp::DspContext ctx;
  if (const QString record = option("--record"); !record.isEmpty()) {
    std::string reason;
    auto recorder = dsp::FileRecorder::Open(record.toStdString(), reason);
    if (!recorder) {
      QMessageBox::critical(nullptr, QString(), QString::fromStdString("cannot record: " + reason));
      return 1;
    }
    ctx.AddRecorder(std::move(recorder));
  }
  dsp::gui::SettingsStore settings;
  dsp::gui::QtUserDialogs dialogs;
  auto backend = dsp::gui::MakeDeviceBackend(ctx);
  int rc = 0;
  {
    dsp::gui::ConsoleApp app(ctx, settings, dialogs, *backend);
    QObject::connect(&instance, &dsp::gui::SingleInstance::RaiseRequested, &app,
                     &dsp::gui::ConsoleApp::RaiseWindow);
    const bool reportPaint = args.contains(QStringLiteral("--report-first-paint"));
    dsp::gui::MainWindow& window = app.Start(false);
    if (reportPaint) new dsp::gui::FirstPaintReport(&window);
    window.show();
    if (simulator) {
      QTimer::singleShot(0, &window, [&window] { window.ConnectSimulator(); });
    }
    if (size.size() == 2) window.resize(size[0].toInt(), size[1].toInt());
    if (!page.first().isEmpty())
      window.ShowPage(page.first().toInt(), page.size() > 1 ? page[1].toInt() : 0);
    QTimer shot;
    QElapsedTimer since;
    if (!screenshot.isEmpty()) {
      // Wait until the connection (if any) has synchronised and the window has settled.
      since.start();
      QObject::connect(&shot, &QTimer::timeout, &window, [&] {
        const bool settled = !app.OpenSyncDialog() && (!simulator || backend->Connected());
        if ((settled && since.elapsed() > 800) || since.elapsed() > 15000) {
          shot.stop();
          const bool saved = window.grab().save(screenshot);
          QApplication::exit(saved ? 0 : 1);
        }
      });
      shot.start(100);
    }
    rc = QApplication::exec();
  }
  backend.reset();
  return rc;
}
