// Pictures of the tool windows in both languages for the documentation. Runs only when
// DSP_SCREENSHOT_DIR names a folder: `DSP_SCREENSHOT_DIR=docs/screenshots gui_tests
// tool_screenshots_test` (under xvfb-run for the platform's own window look).
#include <QDir>
#include <QFont>
#include <QtTest>

#include "app/about_box.h"
#include "app/main_window.h"
#include "gui_test_support.h"
#include "tool_test_support.h"

using namespace dsp;
using namespace dsp::gui;
using namespace dsp::gui::test;

// One slot that saves pictures of six tool windows and the about box, once for each language.
class ToolScreenshots : public QObject {
  Q_OBJECT
 private slots:
  // Skips rather than fails when the variable is empty, so ordinary runs pass. Mkpath also
  // succeeds when the folder already exists. The application font set here applies to every
  // picture in both passes.
  void Capture() {
    const QString dir = qEnvironmentVariable("DSP_SCREENSHOT_DIR");
    if (dir.isEmpty()) QSKIP("DSP_SCREENSHOT_DIR not set");
    QVERIFY(QDir().mkpath(dir));
    QApplication::setFont(QFont(QStringLiteral("WenQuanYi Micro Hei"), 9));
    for (int language : {0, 1}) {
      ConsoleFixture f;
      // The fixture's console is replaced before Start with one built on SourceTables, so the
      // windows show the shipped texts.
      f.app = std::make_unique<ConsoleApp>(f.ctx, *f.settings, f.dialogs, f.backend, SourceTables());
      f.settings->SetLanguage(language);
      f.Start();
      f.backend.usbPresent = true;
      f.backend.ConnectUsb();
      f.ctx.identity.Set({20, "QM482", "2019-05-01", "2019-06-02", {0x55, 0x26, 0x38, 0x01, 0x10, 0}});
      const QString suffix = language == 0 ? QStringLiteral("zh") : QStringLiteral("en");
      const std::vector<std::pair<SecondaryKind, const char*>> windows{
          {SecondaryKind::NetworkConnection, "network"},
          {SecondaryKind::MachineSettings, "machine_settings"},
          {SecondaryKind::InputSource, "input_source"},
          {SecondaryKind::InputSourceSettings, "input_source_board"},
          {SecondaryKind::Remote, "remote"},
          {SecondaryKind::Features, "features"},
      };
      // Each picture is saved as dir/name_suffix.png, for example network_en.png on the English
      // pass. Deleting each window after its grab leaves only one open at a time.
      for (auto [kind, name] : windows) {
        SecondaryWindow* w = f.app->OpenSecondary(kind);
        QVERIFY(w->grab().save(QStringLiteral("%1/%2_%3.png").arg(dir, name, suffix)));
        delete w;
      }
      f.app->hardwareCodes = {1, 2, 1, 1, 2, 4};
      CAboutDlg about(*f.app, nullptr);
      // AdjustSize fits the box to its contents before it is grabbed.
      about.adjustSize();
      QVERIFY(about.grab().save(QStringLiteral("%1/about_%2.png").arg(dir, suffix)));
    }
  }
};

DSP_GUI_TEST(ToolScreenshots, "tool_screenshots_test");
#include "tool_screenshots_test.moc"
