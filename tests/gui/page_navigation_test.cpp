// Every way between pages reaches a built page: each page id, the output tabs of every page that
// carries them, the microphone page's thumbnails and the effects page's return; the Input
// category brings the microphone page back from any page.
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include "app/console_ribbon.h"
#include "app/main_window.h"
#include "gui_test_support.h"
#include "pages/effects_page.h"
#include "pages/music_page.h"
#include "widgets/output_tabs.h"
#include "widgets/small_eq_panel.h"

using namespace dsp;
using namespace dsp::gui;
using namespace dsp::gui::test;

namespace {

// A page without a factory is a plain ConsolePage standing in for it.
bool Built(const ConsolePage* p) {
  // Compares the dynamic class name from the meta-object, so only a subclass that declares its own
  // Q_OBJECT counts as built; a null page counts as not built.
  return p && QLatin1String(p->metaObject()->className()) != QLatin1String("dsp::gui::ConsolePage");
}

// Each rig owns a fixture and the window it started, so a test that needs a fresh window for every
// case makes a new rig; the window pointer stays valid only while the rig lives.
struct NavRig {
  NavRig() { window = &f.Start(); }
  ConsolePage* Current() const { return window->CurrentPage(); }
  ConsoleFixture f;
  MainWindow* window = nullptr;
};

}  // namespace

class PageNavigationTest : public QObject {
  Q_OBJECT
 private slots:
  // All pages are shown in turn on one window, and each must come from its own factory: the class
  // name has to be exactly "dsp::gui::" plus the registered name.
  void EveryPageIdIsBuilt() {
    NavRig rig;
    for (const PageInfo& info : RegisteredPages()) {
      ConsolePage* p = rig.window->ShowPage(info.id, 0);
      QVERIFY2(Built(p), info.className);
      QCOMPARE(QString::fromLatin1(p->metaObject()->className()),
               QStringLiteral("dsp::gui::") + QLatin1String(info.className));
    }
  }

  void OutputTabsLeadToBuiltPages() {
    for (const PageInfo& info : RegisteredPages()) {
      // This rig only finds out which tabs the page shows; each tab is then clicked on a fresh
      // rig, so one tab's navigation cannot change what the next tab starts from.
      NavRig probe;
      auto* tabs = probe.window->ShowPage(info.id, 0)->findChild<OutputTabRow*>();
      if (!tabs) continue;
      for (int tab = OutputTabRow::kFirstTab; tab <= OutputTabRow::kLastTab; ++tab) {
        if (tabs->Tab(tab)->isHidden()) continue;
        NavRig rig;
        ConsolePage* from = rig.window->ShowPage(info.id, 0);
        // The spy records the page id and argument the page asks for; a switch that never happens
        // still shows up here.
        QSignalSpy asked(from, &ConsolePage::NavigationRequested);
        from->findChild<OutputTabRow*>()->Click(tab);
        if (asked.isEmpty()) continue;  // a tab that acts inside its page
        const int to = asked[0][0].toInt(), argument = asked[0][1].toInt();
        // QTRY because the window changes page on a later event-loop turn, not inside the click.
        QTRY_COMPARE(rig.Current()->DialogId(), to);
        QVERIFY2(Built(rig.Current()),
                 qPrintable(QStringLiteral("%1 tab %2").arg(info.id).arg(tab)));
        // OutputOfTab gives an output index for output tabs and -1 for the others; for example,
        // tab 1072 gives 1, so the request must be the output page with argument 1.
        const int output = OutputTabRow::OutputOfTab(tab);
        if (output >= 0) {
          QCOMPARE(to, page::kOutput);
          QCOMPARE(argument, output);
        }
      }
    }
  }

  // Every page with output tabs shows the Record tab, which opens the record page, and names each
  // output tab after the output it opens in the console's language.
  void RecordTabAndOutputTabNames() {
    // Both languages are checked for every page, each page on a rig built for that language.
    for (int language : {kChinese, kEnglish}) {
      for (const PageInfo& info : RegisteredPages()) {
        PageRig rig(language);
        ConsolePage* from = rig.window->ShowPage(info.id, 0);
        auto* tabs = from->findChild<OutputTabRow*>();
        if (!tabs) continue;
        const QString where = QStringLiteral("page %1 language %2").arg(info.id).arg(language);
        // kOutputTabs holds the eight output tab ids in output order; index 4 must read "CH 5" in
        // English.
        for (int i = 0; i < 8; ++i) {
          const QString want =
              (language == kEnglish ? QStringLiteral("CH ") : QString::fromUtf8("通道")) +
              QString::number(i + 1);
          QCOMPARE(tabs->Tab(OutputTabRow::kOutputTabs[static_cast<size_t>(i)])->text(), want);
        }
        QPushButton* record = tabs->Tab(OutputTabRow::kRecordTab);
        QVERIFY2(!record->isHidden(), qPrintable(where));
        QCOMPARE(record->text(),
                 language == kEnglish ? QStringLiteral("Record") : QString::fromUtf8("录音输出"));
        record->click();
        QTRY_COMPARE(rig.window->CurrentPage()->DialogId(), page::kRecord);
        // The record page marks its own Record tab as pressed.
        QCOMPARE(rig.window->CurrentPage()->findChild<OutputTabRow*>()->Pressed(),
                 OutputTabRow::kRecordTab);
      }
    }
  }

  void ThumbnailsAndReturnKeepTheView() {
    NavRig rig;
    for (int view = 0; view < 2; ++view) {
      for (bool echo : {false, true}) {
        auto* music = qobject_cast<CDialogMusic*>(rig.window->ShowPage(page::kMusic, view));
        QVERIFY(music);
        // Emits the chosen thumbnail's Clicked signal directly, with no mouse event.
        emit(echo ? music->EchoThumbnail() : music->ReverbThumbnail())->Clicked();
        QTRY_COMPARE(rig.Current()->DialogId(), page::kEffects);
        auto* effects = qobject_cast<CDialogEfx*>(rig.Current());
        // The effects mode is 2 for echo, 0 for reverb, plus the view: echo from view 1 gives 3.
        // Return must bring back that same view.
        QCOMPARE(effects->Mode(), (echo ? 2 : 0) + view);
        effects->ReturnButton()->click();
        QTRY_COMPARE(rig.Current()->DialogId(), page::kMusic);
        QCOMPARE(qobject_cast<CDialogMusic*>(rig.Current())->View(), view);
      }
    }
  }

  void InputCategoryReturnsToTheMicrophonePage() {
    for (const PageInfo& info : RegisteredPages()) {
      NavRig rig;
      // Argument 1 is passed to each page, yet the Input category must land on the microphone page
      // in view 0 whatever the page and its argument.
      rig.window->ShowPage(info.id, 1);
      WindowProbe::OnCategoryChanged(*rig.window, kInput);
      QTRY_COMPARE(rig.Current()->DialogId(), page::kMusic);
      QCOMPARE(qobject_cast<CDialogMusic*>(rig.Current())->View(), 0);
    }
  }
};

DSP_GUI_TEST(PageNavigationTest, "page_navigation_test");
#include "page_navigation_test.moc"
