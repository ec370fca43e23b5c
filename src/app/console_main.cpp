// dspconsole: the desktop console.
//   --simulator        connect to a built-in simulated processor (the default of ./run)
//   --help, --version  print and exit (no display needed)
//   --screenshot FILE  (documentation) save the main window as a PNG once it is idle, then quit
//   --page ID[,ARG]    (documentation) show that page first
//   --size WxH         (documentation) the window's size
//   --record FILE      every frame to and from the processor into FILE, one line each
//   --report-first-paint  (benchmark) print when the window was first painted, then quit
//   --level-meters     (benchmark) start with the level meters on
//   --list-pages       (documentation) one line per picture of a page: id, argument, file name
//   FILE.mode          load the preset once a processor is connected, as Load File does
// Anything else is a usage error: a mistyped option must not start a console without it.
#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMessageBox>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>
#include <cstdio>
#include <optional>
#include <string_view>

#include "app/console_app.h"
#include "app/console_page.h"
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
    "usage: dspconsole [--simulator] [--record FILE] [FILE.mode]\n"
    "       dspconsole --help | --version\n"
    "\n"
    "Tuning and control console for a digital audio processor on USB or the network.\n"
    "  FILE.mode      load this preset into the processor once one is connected, with the\n"
    "                 questions of \"Load File\"; a console already running loads it\n"
    "  --simulator    connect at once to a simulated processor running inside the program\n"
    "  --record FILE  write every frame to and from the processor into FILE, one line each\n"
    "  -h, --help     this text\n"
    "  --version      the program's version\n"
    "Qt's own options (-style, -platform, ...) are accepted as well.\n"
    "Exit status 2 for an option it does not know or a preset file that does not exist.\n";

// One line on standard error; the caller exits with status 2.
void UsageError(const QString& message) {
  std::fprintf(stderr, "dspconsole: %s (see dspconsole --help)\n",
               message.toLocal8Bit().constData());
}

// --help and --version are answered before the application object exists: they must work
// without a display. Returns the exit code when one of them was asked.
std::optional<int> AnswerWithoutDisplay(int argc, char** argv) {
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
    if (arg == "--list-pages") {
      for (const dsp::gui::PageInfo& page : dsp::gui::RegisteredPages())
        for (const dsp::gui::PagePicture& picture : page.pictures)
          std::printf("%d %d %s\n", page.id, picture.argument, picture.name);
      return 0;
    }
  }
  return std::nullopt;
}

void SetUpApplication() {
  // The style Qt picked (or the user asked for with -style), drawn through the console's style.
  QApplication::setStyle(
      new dsp::gui::ConsoleStyle(QStyleFactory::create(QApplication::style()->name())));
  QApplication::setOrganizationName(QStringLiteral("QM482 V1.0"));
  QApplication::setApplicationName(QStringLiteral("dspconsole"));
  QApplication::setApplicationVersion(QStringLiteral(DSP_VERSION));
  // Ties the windows to the installed desktop entry (its icon and name in docks and task bars).
  QApplication::setDesktopFileName(QStringLiteral(DSP_APP_ID));
}

struct Options {
  bool simulator = false;
  bool reportPaint = false;
  bool levelMeters = false;
  QString screenshot;
  QStringList page;  // id and argument
  QStringList size;  // width and height
  QString record;
  QString file;  // a preset to load, absolute; empty for none
};

// Qt has taken its own options out of the arguments by now; anything else unknown is a usage
// error (said on standard error, and no options).
std::optional<Options> ReadOptions(const QStringList& args) {
  QCommandLineParser parser;
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  const QCommandLineOption simulator(QStringLiteral("simulator"));
  const QCommandLineOption record(QStringLiteral("record"), QString(), QStringLiteral("FILE"));
  const QCommandLineOption screenshot(QStringLiteral("screenshot"), QString(),
                                      QStringLiteral("FILE"));
  const QCommandLineOption page(QStringLiteral("page"), QString(), QStringLiteral("ID"));
  const QCommandLineOption size(QStringLiteral("size"), QString(), QStringLiteral("WxH"));
  const QCommandLineOption paint(QStringLiteral("report-first-paint"));
  const QCommandLineOption meters(QStringLiteral("level-meters"));
  parser.addOptions({simulator, record, screenshot, page, size, paint, meters});
  if (!parser.parse(args)) {
    const QStringList unknown = parser.unknownOptionNames();
    if (unknown.isEmpty())
      UsageError(parser.errorText());
    else
      UsageError(QStringLiteral("unknown option: %1%2")
                     .arg(unknown.first().size() > 1 ? QStringLiteral("--") : QStringLiteral("-"),
                          unknown.first()));
    return std::nullopt;
  }
  const QStringList files = parser.positionalArguments();
  if (files.size() > 1) {
    UsageError(QStringLiteral("one preset file at most, not: ") + files[1]);
    return std::nullopt;
  }
  // Said at once rather than after the user has connected a processor.
  if (!files.isEmpty() && !QFileInfo(files[0]).isFile()) {
    UsageError(QStringLiteral("no such preset file: ") + files[0]);
    return std::nullopt;
  }
  Options o;
  o.simulator = parser.isSet(simulator);
  o.reportPaint = parser.isSet(paint);
  o.levelMeters = parser.isSet(meters);
  o.screenshot = parser.value(screenshot);
  o.page = parser.value(page).split(QLatin1Char(','));
  o.size = parser.value(size).split(QLatin1Char('x'));
  o.record = parser.value(record);
  if (!files.isEmpty()) o.file = QFileInfo(files[0]).absoluteFilePath();
  return o;
}

// The exit code when another instance runs already (and was raised) or the check failed.
std::optional<int> SecondInstance(dsp::gui::SingleInstance& instance, const QString& file) {
  switch (instance.Acquire(file)) {
    case dsp::gui::SingleInstance::Result::Primary:
      return std::nullopt;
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
  return 1;
}

bool StartRecording(dsp::DspContext& ctx, const QString& path) {
  std::string reason;
  auto recorder = dsp::FileRecorder::Open(path.toStdString(), reason);
  if (!recorder) {
    QMessageBox::critical(nullptr, QString(), QString::fromStdString("cannot record: " + reason));
    return false;
  }
  // A full disk ends the recording; the user learns it when it happens, not at the end.
  recorder->OnFailure([](const std::string& failure) {
    QMetaObject::invokeMethod(
        qApp,
        [text = QString::fromStdString(failure)] {
          QMessageBox::warning(nullptr, QString(), text);
        },
        Qt::QueuedConnection);
  });
  ctx.AddRecorder(std::move(recorder));
  return true;
}

// The documentation options: first page and size, and a picture once the window has settled
// (synchronised with the simulator, if asked for) that ends the program.
void ArrangeForDocumentation(const Options& o, dsp::gui::ConsoleApp& app,
                             dsp::gui::MainWindow& window, const dsp::gui::ConsoleBackend& backend,
                             QTimer& shot, QElapsedTimer& since) {
  if (o.size.size() == 2) window.resize(o.size[0].toInt(), o.size[1].toInt());
  if (!o.page.first().isEmpty())
    window.ShowPage(o.page.first().toInt(), o.page.size() > 1 ? o.page[1].toInt() : 0);
  if (o.screenshot.isEmpty()) return;
  since.start();
  QObject::connect(&shot, &QTimer::timeout, &window, [&o, &app, &window, &backend, &shot, &since] {
    const bool settled = !app.OpenSyncDialog() && (!o.simulator || backend.Connected());
    if ((settled && since.elapsed() > 800) || since.elapsed() > 15000) {
      shot.stop();
      const bool saved = window.grab().save(o.screenshot);
      QApplication::exit(saved ? 0 : 1);
    }
  });
  shot.start(100);
}

}  // namespace

int main(int argc, char** argv) {
  if (const auto rc = AnswerWithoutDisplay(argc, argv)) return *rc;
  QApplication qapp(argc, argv);
  SetUpApplication();
  const std::optional<Options> read = ReadOptions(QApplication::arguments());
  if (!read) return 2;
  const Options& options = *read;

  dsp::gui::SingleInstance instance(QStringLiteral("QM482 V1.0"));
  if (const auto rc = SecondInstance(instance, options.file)) return *rc;

  dsp::DspContext ctx;
  if (!options.record.isEmpty() && !StartRecording(ctx, options.record)) return 1;
  dsp::gui::SettingsStore settings;
  dsp::gui::QtUserDialogs dialogs;
  auto backend = dsp::gui::MakeDeviceBackend(ctx);
  int rc = 0;
  {
    dsp::gui::ConsoleApp app(ctx, settings, dialogs, *backend);
    QObject::connect(&instance, &dsp::gui::SingleInstance::RaiseRequested, &app,
                     &dsp::gui::ConsoleApp::RaiseWindow);
    dsp::gui::MainWindow& window = app.Start(false);
    QObject::connect(&instance, &dsp::gui::SingleInstance::OpenRequested, &window,
                     &dsp::gui::MainWindow::OpenFileWhenConnected);
    if (!options.file.isEmpty()) window.OpenFileWhenConnected(options.file);
    if (options.reportPaint) new dsp::gui::FirstPaintReport(&window);
    app.SetPeakPolling(options.levelMeters);
    window.show();
    if (options.simulator) {
      QTimer::singleShot(0, &window, [&window] { window.ConnectSimulator(); });
    }
    QTimer shot;
    QElapsedTimer since;
    ArrangeForDocumentation(options, app, window, *backend, shot, since);
    rc = QApplication::exec();
  }
  backend.reset();
  return rc;
}
