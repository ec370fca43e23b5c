// Pictures of the tool windows, the microphone/music page and every page in the main window in
// both languages for the documentation, made by scripts/screenshots: `gui_screenshots FOLDER`
// (under xvfb-run for the platform's own window look). Not a test: the layout test checks these
// windows' geometry.
#include <QApplication>
#include <QDir>
#include <QFont>
#include <cstdio>

#include "app/about_box.h"
#include "app/main_window.h"
#include "gui_test_support.h"
#include "pages/music_page.h"
#include "tool_test_support.h"

using namespace dsp;
using namespace dsp::gui;
using namespace dsp::gui::test;

namespace {

bool Save(QWidget& w, const QString& file) {
  if (!w.grab().save(file)) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
    return false;
  }
  std::printf("%s\n", qPrintable(file));
  return true;
}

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
    const std::vector<std::pair<SecondaryKind, const char*>> windows{
        {SecondaryKind::NetworkConnection, "network"},
        {SecondaryKind::MachineSettings, "machine_settings"},
        {SecondaryKind::InputSource, "input_source"},
        {SecondaryKind::InputSourceSettings, "input_source_board"},
        {SecondaryKind::Remote, "remote"},
        {SecondaryKind::Features, "features"},
    };
    for (auto [kind, name] : windows) {
      SecondaryWindow* w = f.app->OpenSecondary(kind);
      ok = Save(*w, QStringLiteral("%1/%2_%3.png").arg(dir, QString::fromLatin1(name), suffix)) &&
           ok;
      delete w;
    }
    f.app->SetHardwareCodes({1, 2, 1, 1, 2, 4});
    CAboutDlg about(*f.app, nullptr);
    about.adjustSize();
    ok = Save(about, QStringLiteral("%1/about_%2.png").arg(dir, suffix)) && ok;
  }
  return ok;
}

bool MusicPage(const QString& dir) {
  bool ok = true;
  ConsoleFixture f;
  MainWindow& window = f.Start();
  f.backend.usbPresent = true;
  f.backend.ConnectUsb();
  auto* page = qobject_cast<CDialogMusic*>(window.ShowPage(page::kMusic, 0));
  if (!page) return false;
  f.ctx.identity.Update([](Identity& id) { id.modelName = "KX07"; });
  page->setFixedSize(1280, 680);
  const char* const names[] = {"mic_a", "mic_b", "music"};
  for (int language : {kChinese, kEnglish}) {
    f.app->SetLanguage(language);
    f.app->LoadLanguageTable();
    for (int view = 0; view < 3; ++view) {
      page->SetView(view);
      page->Relabel();
      const QString file =
          QStringLiteral("%1/music_page_%2_%3.png")
              .arg(dir, QString::fromLatin1(names[view]),
                   language == kEnglish ? QStringLiteral("en") : QStringLiteral("zh"));
      ok = Save(*page, file) && ok;
    }
  }
  return ok;
}

// Every page of the page area in the main window at its smallest size, both languages.
bool Pages(const QString& dir) {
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
    for (const page::PageInfo& info : page::kPages) {
      window.ShowPage(info.id, 0);
      for (int i = 0; i < 5; ++i) QApplication::processEvents();
      const QString file =
          QStringLiteral("%1/page_%2_%3.png")
              .arg(dir, QString::fromLatin1(info.className).toLower(),
                   language == kEnglish ? QStringLiteral("en") : QStringLiteral("zh"));
      ok = Save(window, file) && ok;
    }
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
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
  QApplication::setFont(QFont(QStringLiteral("WenQuanYi Micro Hei"), 9));
  const bool tools = ToolWindows(dir);
  const bool music = MusicPage(dir);
  const bool pages = Pages(dir);
  return tools && music && pages ? 0 : 1;
}
