// The delay page on the in-process simulator: each row writes its own output's delay, switch,
// mode and crossover step. A delay travels as whole samples at 48 kHz: 1.5 ms -> 72 (0x48),
// 100 ms -> 4800 (0x12C0), 12.5 ms -> 600 (0x258).
#include "pages/delay_page.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QtTest>

#include "app/main_window.h"
#include "gui_test_support.h"
#include "panel_test_support.h"
#include "widgets/delay_panel.h"
#include "widgets/output_tabs.h"
#include "widgets/up_down.h"

using namespace dsp;
using namespace dsp::gui;
using namespace dsp::gui::test;

namespace {

struct DelayRig : PageRig {
  explicit DelayRig(int language = kChinese) : PageRig(language) {
    page = Show<CDelayDlg>(page::kDelay);
  }
  CDelayDlg* page = nullptr;
};

}  // namespace

class DelayPageTest : public QObject {
  Q_OBJECT
 private slots:
  void TypedDelayIsHeldToItsLimits_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("spin");
    QTest::addColumn<QString>("sent");
    // The arrows stop at 1.6 ms; 1.5 ms, the lowest delay typed or dragged, is below their range.
    QTest::newRow("0.5") << "0.5"
                         << "1.5ms" << 16 << "09 00 07 12 01 00 00 00 48";
    QTest::newRow("250") << "250"
                         << "100.0ms" << 1000 << "09 00 07 12 01 00 00 12 C0";
    QTest::newRow("12.5ms") << "12.5ms"
                            << "12.5ms" << 125 << "09 00 07 12 01 00 00 02 58";
    QTest::newRow("not a number") << "abc"
                                  << "1.5ms" << 16 << "09 00 07 12 01 00 00 00 48";
  }
  void TypedDelayIsHeldToItsLimits() {
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(int, spin);
    QFETCH(QString, sent);
    DelayRig rig;
    const CDelayDlg::Row& row = rig.page->RowAt(2);
    row.edit->setText(typed);
    emit row.edit->returnPressed();
    QCOMPARE(row.edit->text(), shown);
    QCOMPARE(row.spin->Position(), spin);
    QCOMPARE(QString::asprintf("%.1fms", rig.page->Panel()->Value(2)), shown);
    QCOMPARE(rig.TakeSent(), QStringList{sent});
    // The same delay again is not written.
    emit row.edit->returnPressed();
    QVERIFY(rig.TakeSent().empty());
  }

  void SpinAndDragSetTheRow() {
    DelayRig rig;
    const CDelayDlg::Row& row = rig.page->RowAt(0);
    row.edit->setText(QStringLiteral("10"));
    emit row.edit->returnPressed();
    rig.TakeSent();
    row.spin->Step(1);
    QCOMPARE(row.edit->text(), QStringLiteral("10.1ms"));
    QCOMPARE(rig.TakeSent(), QStringList{QStringLiteral("09 00 05 12 01 00 00 01 E5")});  // 484.8
    // Dragging output 0's marker past the right end stops at 100.0 ms.
    CDelayPanel* panel = rig.page->Panel();
    const QPointF marker = panel->MarkerPosition(0);
    const QPointF grab(marker.x() + panel->Marker().width() / 2.0,
                       panel->RowTop(0) + panel->RowHeight() / 2);
    Press(panel, Qt::LeftButton, grab);
    Move(panel, QPointF(panel->width() + 200, grab.y()), Qt::LeftButton);
    Release(panel, Qt::LeftButton, QPointF(panel->width() + 200, grab.y()));
    QCOMPARE(row.edit->text(), QStringLiteral("100.0ms"));
    QCOMPARE(rig.TakeSent(), QStringList{QStringLiteral("09 00 05 12 01 00 00 12 C0")});
  }

  void ModeSwitchAndCrossover() {
    DelayRig rig;
    const CDelayDlg::Row& row = rig.page->RowAt(2);
    QVERIFY(!row.on->isChecked());  // every delay starts switched off, its mode buttons disabled
    QVERIFY(!row.channel->isEnabled());
    row.on->click();
    QCOMPARE(rig.TakeSent(), QStringList{QStringLiteral("09 00 07 13 01 00 00 00 00")});
    row.channel->click();
    // Mode key (7, 17): 1.0 and 0.0; then bank 9's records 13 and 14 made flat (type 1).
    const QStringList sent = rig.TakeSent();
    QVERIFY(!sent.isEmpty());
    QCOMPARE(sent.first(), QStringLiteral("09 00 07 11 02 3F 80 00 00 00 00 00 00"));
    QVERIFY(!row.crossover->isEnabled());  // channel delay has no crossover
    row.highFrequency->click();
    QVERIFY(row.crossover->isEnabled());
    rig.TakeSent();
    row.crossover->setValue(25);
    QCOMPARE(row.crossoverText->text(), QStringLiteral("3000Hz"));
    // Record 13 of bank 9 (483 + 210 + 91 = 784 = 03 10): high-pass at 3000 Hz, Q 0.707.
    QVERIFY(rig.TakeSent().contains(QStringLiteral("85 03 10 07 00 96 0B B8 02 C3 03")));
    row.on->click();
    QCOMPARE(rig.TakeSent(), QStringList{QStringLiteral("09 00 07 13 01 00 00 00 01")});
    QVERIFY(!row.highFrequency->isEnabled());
    QVERIFY(row.edit->isEnabled());
  }

  void TabsAndLanguage() {
    DelayRig rig(kEnglish);
    OutputTabRow* tabs = rig.page->Tabs();
    QCOMPARE(tabs->Pressed(), OutputTabRow::kRecordTab);
    QCOMPARE(rig.page->RowAt(0).highFrequency->text(), QStringLiteral("High Freq "));
    QCOMPARE(rig.page->RowAt(7).caption->text(), QStringLiteral("CH 8"));
    QSignalSpy asked(rig.page, &ConsolePage::NavigationRequested);
    tabs->Click(OutputTabRow::kCompressorTab);
    QCOMPARE(asked.count(), 1);
    QCOMPARE(asked[0], (QList<QVariant>{page::kCompressor, 0}));
    // ShowPage(333) again keeps the same page.
    QCOMPARE(rig.window->ShowPage(page::kDelay, 0), rig.page);
  }
};

DSP_GUI_TEST(DelayPageTest, "delay_page_test");
#include "delay_page_test.moc"
