// The delay page on the in-process simulator: each row writes its output's delay, switch, mode
// and crossover step, and every output linked with it follows. A delay travels as whole samples
// at 48 kHz: 1.5 ms -> 72 (0x48), 100 ms -> 4800 (0x12C0), 12.5 ms -> 600 (0x258). By default
// outputs 0/1 (front), 2/3 (back) and 6/7 (side) are linked pairs; 4 (CH-CEN) stands alone.
#include "pages/delay_page.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QtTest>
#include <algorithm>
#include <vector>

#include "app/main_window.h"
#include "gui_test_support.h"
#include "panel_test_support.h"
#include "speakers/output_link.h"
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
  // Typed milliseconds or metres (343 m/s), held to 1.5..100 ms; the row shows the distance.
  void TypedDelayIsHeldToItsLimits_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("metres");
    QTest::addColumn<int>("spin");
    QTest::addColumn<QString>("sent");
    // The arrows stop at 1.6 ms; 1.5 ms, the lowest delay typed or dragged, is below their range.
    QTest::newRow("0.5") << "0.5"
                         << "1.5ms"
                         << "0.5m" << 16 << "09 00 09 12 01 00 00 00 48";
    QTest::newRow("250") << "250"
                         << "100.0ms"
                         << "34.3m" << 1000 << "09 00 09 12 01 00 00 12 C0";
    QTest::newRow("12.5ms") << "12.5ms"
                            << "12.5ms"
                            << "4.3m" << 125 << "09 00 09 12 01 00 00 02 58";
    QTest::newRow("not a number") << "abc"
                                  << "1.5ms"
                                  << "0.5m" << 16 << "09 00 09 12 01 00 00 00 48";
    // 2.5 m / 343 m/s = 7.2886 ms, taken as the 7.3 ms shown: 350.4 samples, sent as 350 (01 5E).
    QTest::newRow("2.5m") << "2.5m"
                          << "7.3ms"
                          << "2.5m" << 73 << "09 00 09 12 01 00 00 01 5E";
    // 40 m is 116.6 ms: held to 100 ms.
    QTest::newRow("40 m") << "40 m"
                          << "100.0ms"
                          << "34.3m" << 1000 << "09 00 09 12 01 00 00 12 C0";
  }
  void TypedDelayIsHeldToItsLimits() {
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(QString, metres);
    QFETCH(int, spin);
    QFETCH(QString, sent);
    DelayRig rig;
    const CDelayDlg::Row& row = rig.page->RowAt(4);
    row.edit->setText(typed);
    emit row.edit->returnPressed();
    QCOMPARE(row.edit->text(), shown);
    QCOMPARE(row.metres->text(), metres);
    QCOMPARE(row.spin->Position(), spin);
    QCOMPARE(QString::asprintf("%.1fms", rig.page->Panel()->Value(4)), shown);
    QCOMPARE(rig.TakeSent(), QStringList{sent});
    // The same delay again is not written.
    emit row.edit->returnPressed();
    QVERIFY(rig.TakeSent().empty());
  }

  // Every gesture of a row reaches its linked partner with the same bytes; an unlinked row
  // writes only its own output.
  void LinkedOutputsFollowEveryGesture_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("partner");  // -1: the row stands alone
    QTest::addColumn<QString>("gesture");
    const char* gestures[] = {"typed", "spin", "marker", "high frequency"};
    for (const char* g : gestures) {
      QTest::addRow("front 0 %s", g) << 0 << 1 << QString::fromLatin1(g);
      QTest::addRow("front 1 %s", g) << 1 << 0 << QString::fromLatin1(g);
      QTest::addRow("back 3 %s", g) << 3 << 2 << QString::fromLatin1(g);
      QTest::addRow("side 6 %s", g) << 6 << 7 << QString::fromLatin1(g);
      QTest::addRow("centre alone %s", g) << 4 << -1 << QString::fromLatin1(g);
      QTest::addRow("front unlinked %s", g) << 0 << -2 << QString::fromLatin1(g);
    }
  }
  void LinkedOutputsFollowEveryGesture() {
    QFETCH(int, row);
    QFETCH(int, partner);
    QFETCH(QString, gesture);
    DelayRig rig;
    if (partner == -2) {
      LinkFlags flags = GetLinkFlags(rig.f.ctx);
      flags.Set(LinkPair::Front, false);
      SetLinkFlags(rig.f.ctx, flags);
      partner = -1;
    }
    std::vector<int> outputs{row};
    if (partner >= 0) outputs.push_back(partner);
    std::sort(outputs.begin(), outputs.end());
    const auto delayWrites = [&](const char* samples) {
      QStringList want;
      for (int o : outputs) want << QString::asprintf("09 00 %02X 12 01 00 00 %s", 5 + o, samples);
      return want;
    };
    const CDelayDlg::Row& r = rig.page->RowAt(row);
    if (gesture == "high frequency") {
      r.crossover->setValue(25);
      // Record 13 of bank 7 + o (at 483 + 105 o + 91) at 3000 Hz and record 14, 7 bytes on, at
      // 3500 Hz, Q 0.707; flat (type 1) while the outputs are in channel delay, as they start.
      QStringList want;
      for (int o : outputs) {
        const int at = 483 + 105 * o + 91;
        want << QString::asprintf("85 %02X %02X 07 00 96 0B B8 02 C3 01", at >> 8, at & 0xFF);
        want << QString::asprintf("85 %02X %02X 07 00 96 0D AC 02 C3 01", (at + 7) >> 8,
                                  (at + 7) & 0xFF);
      }
      QCOMPARE(rig.TakeSent(QStringLiteral("85 ")), want);
      for (int o : outputs)
        QCOMPARE(rig.page->RowAt(o).crossoverText->text(), QStringLiteral("3000Hz"));
      return;
    }
    QString shown;
    if (gesture == "typed") {
      r.edit->setText(QStringLiteral("12.5ms"));
      emit r.edit->returnPressed();
      QCOMPARE(rig.TakeSent(), delayWrites("02 58"));
      shown = QStringLiteral("12.5ms");
    } else if (gesture == "spin") {
      r.edit->setText(QStringLiteral("10"));
      emit r.edit->returnPressed();
      rig.TakeSent();
      r.spin->Step(1);
      QCOMPARE(rig.TakeSent(), delayWrites("01 E5"));  // 10.1 ms = 484.8 samples
      shown = QStringLiteral("10.1ms");
    } else {
      // Dragging the marker past the right end stops at 100.0 ms.
      CDelayPanel* panel = rig.page->Panel();
      const QPointF marker = panel->MarkerPosition(row);
      const QPointF grab(marker.x() + panel->Marker().width() / 2.0,
                         panel->RowTop(row) + panel->RowHeight() / 2);
      Press(panel, Qt::LeftButton, grab);
      Move(panel, QPointF(panel->width() + 200, grab.y()), Qt::LeftButton);
      Release(panel, Qt::LeftButton, QPointF(panel->width() + 200, grab.y()));
      QCOMPARE(rig.TakeSent(), delayWrites("12 C0"));
      shown = QStringLiteral("100.0ms");
    }
    for (int o : outputs) {
      QCOMPARE(rig.page->RowAt(o).edit->text(), shown);
      QCOMPARE(QString::asprintf("%.1fms", rig.page->Panel()->Value(o)), shown);
    }
  }

  void ModeSwitchAndCrossover() {
    DelayRig rig;
    const CDelayDlg::Row& row = rig.page->RowAt(4);
    QVERIFY(!row.on->isChecked());  // every delay starts switched off, its mode buttons disabled
    QVERIFY(!row.channel->isEnabled());
    row.on->click();
    QCOMPARE(rig.TakeSent(), QStringList{QStringLiteral("09 00 09 13 01 00 00 00 00")});
    row.channel->click();
    // Mode key (9, 17): 1.0 and 0.0; then bank 11's records 13 and 14 made flat (type 1).
    const QStringList sent = rig.TakeSent();
    QVERIFY(!sent.isEmpty());
    QCOMPARE(sent.first(), QStringLiteral("09 00 09 11 02 3F 80 00 00 00 00 00 00"));
    QVERIFY(!row.crossover->isEnabled());  // channel delay has no crossover
    row.highFrequency->click();
    QVERIFY(row.crossover->isEnabled());
    rig.TakeSent();
    row.crossover->setValue(25);
    QCOMPARE(row.crossoverText->text(), QStringLiteral("3000Hz"));
    // Record 13 of bank 11 (483 + 420 + 91 = 994 = 03 E2): high-pass at 3000 Hz, Q 0.707.
    QVERIFY(rig.TakeSent().contains(QStringLiteral("85 03 E2 07 00 96 0B B8 02 C3 03")));
    row.on->click();
    QCOMPARE(rig.TakeSent(), QStringList{QStringLiteral("09 00 09 13 01 00 00 00 01")});
    QVERIFY(!row.highFrequency->isEnabled());
    QVERIFY(row.edit->isEnabled());
  }

  void TabsAndLanguage() {
    DelayRig rig(kEnglish);
    OutputTabRow* tabs = rig.page->Tabs();
    QCOMPARE(tabs->Pressed(), OutputTabRow::kDelayTab);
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
