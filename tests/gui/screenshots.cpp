// Pictures of the tool windows, the small windows and the band editor in both languages for the
// documentation, made by scripts/screenshots: `gui_screenshots FOLDER` (under xvfb-run for the
// platform's own window look and fonts). The main window and its pages are taken from the
// program itself, connected to its built-in simulated processor (the script runs dspconsole
// --screenshot). Not a test: the layout test checks these windows' geometry.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "app/about_box.h"
#include "app/console_page.h"
#include "app/main_window.h"
#include "app/sync_dialog.h"
#include "eq/filter_file.h"
#include "eq/filter_fit.h"
#include "eq/response_fit.h"
#include "gui_test_support.h"
#include "panel_test_support.h"
#include "tool_test_support.h"
#include "widgets/band_editor.h"
#include "widgets/eq_panel.h"
#include "widgets/filter_import_window.h"
#include "widgets/measurement_fit_window.h"

using namespace dsp;
using namespace dsp::gui;
using namespace dsp::gui::test;

namespace {

// Grabs the widget as it is painted and writes it to file. It prints the path on success or an
// error on failure, and returns the result so callers can fold it into their own flag.
bool Save(QWidget& w, const QString& file) {
  if (!w.grab().save(file)) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
    return false;
  }
  std::printf("%s\n", qPrintable(file));
  return true;
}

// File names of the tool windows, by kind.
const char* ToolFileName(SecondaryKind kind) {
  // Only the kinds listed here get their own name; any other kind is written as "tool".
  switch (kind) {
    case SecondaryKind::MachineSettings:
      return "machine_settings";
    case SecondaryKind::InputSource:
      return "input_source";
    case SecondaryKind::InputSourceSettings:
      return "input_source_board";
    case SecondaryKind::Remote:
      return "remote";
    case SecondaryKind::RemoteStudy:
      return "remote_learning";
    case SecondaryKind::Features:
      return "features";
    case SecondaryKind::NetworkConnection:
      return "network";
  }
  return "tool";
}

// Each language gets a fresh connected console whose language is set before Start. The identity is
// filled with fixed values, and every tool window kind is opened, pictured and deleted in turn. A
// missing window or a failed save marks the result false but lets the remaining pictures go on.
bool ToolWindows(const QString& dir) {
  bool ok = true;
  for (int language : {kChinese, kEnglish}) {
    ConsoleFixture f;
    f.app = std::make_unique<ConsoleApp>(f.ctx, *f.settings, f.dialogs, f.backend, SourceTables());
    f.settings->SetLanguage(language);
    f.Start();
    f.backend.usbPresent = true;
    f.backend.ConnectUsb();
    f.ctx.identity.Set(
        {20, "QM482", "2019-05-01", "2019-06-02", {0x55, 0x26, 0x38, 0x01, 0x10, 0}});
    const QString suffix = language == kChinese ? QStringLiteral("zh") : QStringLiteral("en");
    const auto file = [&](const char* name) {
      return QStringLiteral("%1/%2_%3.png").arg(dir, QString::fromLatin1(name), suffix);
    };
    // Every kind of tool window, each at the size it opens with.
    for (int k = 0; k < kSecondaryKinds; ++k) {
      const auto kind = static_cast<SecondaryKind>(k);
      SecondaryWindow* w = f.app->OpenSecondary(kind);
      if (!w) {
        std::fprintf(stderr, "no tool window of kind %d\n", k);
        ok = false;
        continue;
      }
      // Lets the newly opened window lay itself out and paint before it is grabbed.
      QApplication::processEvents();
      // Save comes first in the expression, so an earlier failure does not short-circuit past the
      // remaining pictures.
      ok = Save(*w, file(ToolFileName(kind))) && ok;
      delete w;
    }
    f.app->Shared().hardwareCodes = {1, 2, 1, 1, 2, 4};
    CAboutDlg about(*f.app, nullptr);
    about.adjustSize();
    ok = Save(about, file("about")) && ok;
    // The sync dialog takes the language directly rather than reading it from the settings.
    CSynDlg sync(nullptr, QString(), language, std::chrono::minutes(1));
    sync.adjustSize();
    ok = Save(sync, file("sync")) && ok;
    const FilterFileResult filters = ParseFilterFile(
        "Preamp: -6.2 dB\nFilter 1: ON PK Fc 105 Hz Gain -4.5 dB Q 1.41\n"
        "Filter 2: ON LSC Fc 60 Hz Gain 3.0 dB Q 0.70\nFilter 3: ON HSC Fc 8000 Hz Gain -2.0 dB Q "
        "0.70\n");
    // If the filter text does not parse, no import picture is made and the whole run fails.
    if (filters.Ok()) {
      FilterImportWindow import(FitFilterFile(filters.file, 0), QStringLiteral("living room.txt"),
                                language, nullptr);
      import.resize(import.sizeHint().expandedTo(QSize(640, 260)));
      ok = Save(import, file("filter_import")) && ok;
    } else {
      ok = false;
    }
  }
  return ok;
}

// The microphone page with a band picked: the band editor in the list's place, at the window's
// smallest size.
bool BandEditorPictures(const QString& dir) {
  bool ok = true;
  for (int language : {kChinese, kEnglish}) {
    ConsoleFixture f;
    f.app = std::make_unique<ConsoleApp>(f.ctx, *f.settings, f.dialogs, f.backend, SourceTables());
    f.settings->SetLanguage(language);
    MainWindow& window = f.Start();
    f.backend.usbPresent = true;
    f.backend.ConnectUsb();
    window.resize(1040, 700);
    window.show();
    ConsolePage* page = window.ShowPage(page::kMusic, 0);
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    auto* panel = page ? page->findChild<CEqPanel*>() : nullptr;
    auto* editor = page ? page->findChild<BandEditor*>() : nullptr;
    if (!panel || !editor) return false;
    // Band handle coordinates are relative to the plot, so kPlotLeft and kPlotTop are added to
    // reach panel coordinates.
    const QPointF at(CEqPanel::kPlotLeft + panel->Band(3).handleX,
                     CEqPanel::kPlotTop + panel->Band(3).handleY);
    Press(panel, Qt::LeftButton, at);
    Release(panel, Qt::LeftButton, at);
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    if (!editor->EditorShown()) return false;
    ok = Save(window,
              QStringLiteral("%1/band_editor_1040x700_%2.png")
                  .arg(dir, language == kEnglish ? QStringLiteral("en") : QStringLiteral("zh"))) &&
         ok;
  }
  return ok;
}

// The fit to a measurement on the microphone page: the window, and the panel with measurement,
// target and prediction, at the window's smallest size.
bool MeasurementFitPictures(const QString& dir) {
  QTemporaryDir files;
  const QString measurement = files.filePath(QStringLiteral("living room.txt"));
  {
    QFile out(measurement);
    if (!out.open(QIODevice::WriteOnly)) return false;
    const std::vector<FittedBand> room = {{kEqPeaking, 48, 8, 6},
                                          {kEqPeaking, 95, -7, 5},
                                          {kEqPeaking, 180, 4, 3},
                                          {kEqPeaking, 2500, -3, 2},
                                          {kEqHighShelf, 6000, -4, 0.7}};
    out.write("* Measurement data measured by REW\n");
    for (double lf = std::log2(15.0); lf < std::log2(22000.0); lf += 1.0 / 48) {
      const double f = std::exp2(lf);
      const double db = 84 + BandsDb(room, f) + 0.6 * std::sin(lf * 41);
      out.write(QByteArray::number(f, 'f', 3) + ' ' + QByteArray::number(db, 'f', 3) + '\n');
    }
  }
  bool ok = true;
  for (int language : {kChinese, kEnglish}) {
    ConsoleFixture f;
    f.app = std::make_unique<ConsoleApp>(f.ctx, *f.settings, f.dialogs, f.backend, SourceTables());
    f.settings->SetLanguage(language);
    MainWindow& window = f.Start();
    window.resize(1040, 700);
    window.show();
    ConsolePage* page = window.ShowPage(page::kMusic, 0);
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    auto* panel = page ? page->findChild<CEqPanel*>() : nullptr;
    auto* editor = page ? page->findChild<BandEditor*>() : nullptr;
    if (!panel || !editor) return false;
    // Queues the measurement file as the answer to the file dialog that the fit command opens.
    f.dialogs.files.push_back(measurement);
    panel->MenuCommand(CEqPanel::kFitCommand);
    // The fit window is reached through the band editor; without one the function returns false.
    MeasurementFitWindow* fit = editor->FitWindow();
    if (!fit) return false;
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    const QString suffix = language == kEnglish ? QStringLiteral("en") : QStringLiteral("zh");
    ok = Save(*fit, QStringLiteral("%1/measurement_fit_%2.png").arg(dir, suffix)) && ok;
    ok =
        Save(window, QStringLiteral("%1/measurement_fit_panel_1040x700_%2.png").arg(dir, suffix)) &&
        ok;
    fit->close();
  }
  return ok;
}

}  // namespace

// Needs exactly one argument, the output folder. It exits with 2 on wrong usage and with 1 if the
// folder cannot be made or any picture fails.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // Qt's default QSettings location follows these two names.
  QApplication::setOrganizationName(QStringLiteral("dsp-console-screenshots"));
  QApplication::setApplicationName(QStringLiteral("gui_screenshots"));
  if (argc != 2) {
    std::fprintf(stderr, "usage: gui_screenshots FOLDER\n");
    return 2;
  }
  const QString dir = QString::fromLocal8Bit(argv[1]);
  if (!QDir().mkpath(dir)) {
    std::fprintf(stderr, "cannot make %s\n", argv[1]);
    return 1;
  }
  // Each step is stored before the results are combined, so all three always run even after an
  // earlier failure.
  const bool tools = ToolWindows(dir);
  const bool editor = BandEditorPictures(dir);
  const bool fit = MeasurementFitPictures(dir);
  return tools && editor && fit ? 0 : 1;
}
