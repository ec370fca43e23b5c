// What every page shares: asking for another page, the output-tab row, and the equalizer section
// behind the status bar's Bypass and Reset EQ.
#include <QCheckBox>
#include <QPushButton>
#include <QtTest>
#include <vector>

#include "app/console_page.h"
#include "app/main_window.h"
#include "eq/eq_banks.h"
#include "gui_test_support.h"
#include "protocol/param_keys.h"
#include "widgets/band_editor.h"
#include "widgets/eq_panel.h"
#include "widgets/eq_section.h"
#include "widgets/output_tabs.h"

using namespace dsp;
using namespace dsp::gui;
using namespace dsp::gui::test;

class PageFrameworkTest : public QObject {
  Q_OBJECT
 private slots:
  void NavigateShowsThePageOnTheNextTurn() {
    ConsoleFixture f;
    MainWindow& w = f.Start();
    ConsolePage* delay = w.ShowPage(page::kDelay, 0);
    delay->Navigate(page::kCompressor);
    QCOMPARE(w.CurrentPage(), delay);  // the asking page is not destroyed under its own feet
    QTRY_COMPARE(w.CurrentPage()->DialogId(), page::kCompressor);
    QVERIFY(!w.BypassBox()->isEnabled());  // command states follow the new page
  }

  void StatusBarCommandsNeedAnEqualizer() {
    ConsoleFixture f;
    MainWindow& w = f.Start();
    QVERIFY(w.CurrentPage()->HasEqualizer());  // the microphone/music page
    QVERIFY(w.BypassBox()->isEnabled());
    QVERIFY(w.ResetEqButton()->isEnabled());
    for (int id : {page::kDelay, page::kRoom, page::kCompressor}) {
      w.ShowPage(id, 0);
      QVERIFY(!w.BypassBox()->isEnabled());
      QVERIFY(!w.ResetEqButton()->isEnabled());
      w.ResetEqButton()->click();  // even if reached, nothing is asked
      QVERIFY(f.dialogs.questions.empty());
    }
  }

  void OutputTabsLeadToTheirPages() {
    std::vector<std::pair<int, int>> asked;
    OutputTabRow row([&](int id, int arg) { asked.emplace_back(id, arg); }, nullptr);
    // Output tabs in output order, then the four page tabs.
    const struct {
      int tab, page, argument;
    } cases[] = {{1069, page::kOutput, 0}, {1072, page::kOutput, 1},     {1070, page::kOutput, 2},
                 {1071, page::kOutput, 3}, {1076, page::kOutput, 4},     {1077, page::kOutput, 5},
                 {1078, page::kOutput, 6}, {1079, page::kOutput, 7},     {1073, page::kRoom, 0},
                 {1074, page::kRecord, 0}, {1075, page::kCompressor, 0}, {1080, page::kDelay, 0}};
    for (const auto& c : cases) {
      asked.clear();
      row.Tab(c.tab)->click();
      QCOMPARE(asked, (std::vector<std::pair<int, int>>{{c.page, c.argument}}));
      QCOMPARE(OutputTabRow::OutputOfTab(c.tab), c.page == page::kOutput ? c.argument : -1);
    }
  }

  void APageSetsPressedHiddenAndDestinations() {
    std::vector<std::pair<int, int>> asked;
    OutputTabRow row([&](int id, int arg) { asked.emplace_back(id, arg); }, nullptr);
    row.SetPressed(OutputTabRow::kRecordTab);
    row.SetHidden(OutputTabRow::kCompressorTab, true);
    row.SetDestination(OutputTabRow::kRecordTab, page::kDelay);
    int picked = -1;
    row.SetAction(1072, [&] { picked = 1; });
    row.show();
    QVERIFY(row.Tab(OutputTabRow::kCompressorTab)->isHidden());
    QVERIFY(!row.Tab(OutputTabRow::kLocationTab)->isHidden());
    row.Tab(OutputTabRow::kRecordTab)->click();
    row.Tab(1072)->click();
    QCOMPARE(asked, (std::vector<std::pair<int, int>>{{page::kDelay, 0}}));
    QCOMPARE(picked, 1);
    // Clicks never move the pressed tab: only the page does.
    for (int id = OutputTabRow::kFirstTab; id <= OutputTabRow::kLastTab; ++id)
      QCOMPARE(row.Tab(id)->isChecked(), id == OutputTabRow::kRecordTab);
    row.SetAction(OutputTabRow::kRecordTab, {});  // a tab that does nothing here
    row.Tab(OutputTabRow::kRecordTab)->click();
    QCOMPARE(asked.size(), size_t{1});
    row.Relabel(kEnglish);
    QCOMPARE(row.Tab(1076)->text(), QStringLiteral("CH 5"));
    row.Relabel(kChinese);
    QCOMPARE(row.Tab(1073)->text(), QString::fromUtf8("声场定位"));
  }

  // The output page's equalizer stands for every linked output: bypass and reset go through its
  // hooks, and the section still keeps the display and the selection right.
  void HooksReplaceTheBypassWriteAndTheReset() {
    ConsoleFixture f;
    f.Start();
    EqualizerSection eq(f.ctx, nullptr);
    const ParamKey bypass = key::Output(2).eqBypass;
    eq.Show(kFirstChannelBank + 2, bypass, 10);
    std::vector<int> written;
    eq.SetBypassWriter([&](int v) {
      written.push_back(v);
      f.ctx.model.SetModelValue(bypass, ModelCell::Int(v));
    });
    int resets = 0;
    eq.SetBankResetter([&] { ++resets; });
    const qsizetype before = f.Sent().size();
    eq.ToggleBypass();
    QVERIFY(eq.BypassChecked());
    QVERIFY(eq.Panel()->Bypass());
    eq.ToggleBypass();
    QCOMPARE(written, (std::vector<int>{1, 0}));
    QVERIFY(!eq.Panel()->Bypass());
    emit eq.Panel()->BandPicked(3);
    QCOMPARE(eq.Editor()->Selected(), 3);
    eq.ResetBank();
    QCOMPARE(resets, 1);
    QCOMPARE(eq.Editor()->Selected(), -1);
    QCOMPARE(eq.Bank(), kFirstChannelBank + 2);
    QCOMPARE(f.Sent().size(), before);  // nothing of its own went out
  }
};

DSP_GUI_TEST(PageFrameworkTest, "page_framework_test");
#include "page_framework_test.moc"
