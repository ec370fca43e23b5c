// The record page in a console on the simulator: mixes and record level, the compressor with its
// switch, the equalizer's bypass, and the tabs, checked on the packets the processor received.
#include "pages/record_page.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QtTest>

#include "app/main_window.h"
#include "gui_test_support.h"
#include "protocol/param_keys.h"
#include "protocol/wire.h"
#include "sound_test_support.h"
#include "widgets/band_editor.h"
#include "widgets/eq_section.h"
#include "widgets/output_tabs.h"

using namespace dsp;
using namespace dsp::gui;
using namespace dsp::gui::test;
using dsp::test::ParamWriteHex;

namespace {

struct RecordRig : PageRig {
  RecordRig() { page = Show<CDialogRec>(page::kRecord); }
  // Builds the expected hex text of a single parameter write to group g, index i, carrying v
  // encoded by EncodeHundredths. It is compared with the packets the simulator received.
  static QString Percent(int g, int i, int v) {
    return QString::fromStdString(ParamWriteHex(g, i, {EncodeHundredths(v)}));
  }
  CDialogRec* page = nullptr;
};

}  // namespace

class RecordPageTest : public QObject {
  Q_OBJECT
 private slots:
  // Each case moves one level slider and expects exactly one write to group 13 plus a label of the
  // form "N%". Sliders 0 to 3 write indexes 6 to 9, and slider 4 writes index 12. For example, {4,
  // 80, 12} expects Percent(13, 12, 80) and the text "80%".
  void SlidersWriteTheRecordOutput() {
    RecordRig rig;
    QVERIFY(rig.page != nullptr);
    struct Case {
      int slider, position, index;
    } cases[] = {{4, 80, 12}, {0, 35, 6}, {1, 0, 7}, {2, 99, 8}, {3, 64, 9}};
    for (const Case& c : cases) {
      rig.page->LevelSlider(c.slider)->setValue(c.position);
      QCOMPARE(rig.TakeSent(), QStringList({RecordRig::Percent(13, c.index, c.position)}));
      QCOMPARE(rig.page->LevelText(c.slider)->text(), QStringLiteral("%1%").arg(c.position));
    }
    // The mixMic key feeds slider 0. Refresh must pull the value from the model into the slider
    // and its label without echoing it back, so nothing may be sent.
    rig.f.ctx.model.SetModelValue(key::kRecord.mixMic, ModelCell::Int(55));
    rig.page->Refresh();
    QCOMPARE(rig.page->LevelSlider(0)->value(), 55);
    QCOMPARE(rig.page->LevelText(0)->text(), QStringLiteral("55%"));
    QVERIFY(rig.TakeSent().isEmpty());
  }

  // Moving one compressor slider sends the whole (13, 10) block of seven values, so the other
  // values must travel unchanged alongside the one that moved.
  void CompressorKeepsTheOtherValues() {
    RecordRig rig;
    // The default record: threshold 0, ratio 30, attack 1 ms, release 100 ms.
    QCOMPARE(rig.page->CompressorText(1)->text(), QStringLiteral("30.0:1"));
    QCOMPARE(rig.page->CompressorSlider(3)->value(), 100);
    // The ratio slider counts tenths: a position of 25 shows "2.5:1".
    rig.page->CompressorSlider(1)->setValue(25);
    QCOMPARE(rig.page->CompressorText(1)->text(), QStringLiteral("2.5:1"));
    QStringList sent = rig.TakeSent();
    QCOMPARE(sent.size(), 1);
    // (13, 10): threshold 0, 0, 1 - 1/2.5 = 0.6, 20, 0.05, attack 1 ms, release 100 ms.
    QVERIFY2(sent[0].startsWith("09 00 0D 0A 07 00 00 00 00 00 00 00 00 3F 19 99 9A 41 A0 00 00"),
             qPrintable(sent[0]));
    // 23 characters are the last 8 bytes, each two hex digits with a single space between (8 * 3 -
    // 1). They are kept to prove that a threshold change leaves them alone.
    const QString tail = sent[0].right(23);  // attack and release coefficients
    rig.page->CompressorSlider(0)->setValue(-20);
    QCOMPARE(rig.page->CompressorText(0)->text(), QStringLiteral("-20dB"));
    sent = rig.TakeSent();
    QCOMPARE(sent.size(), 1);
    QVERIFY(sent[0].startsWith("09 00 0D 0A 07 C1 A0 00 00 00 00 00 00 3F 19 99 9A"));
    QCOMPARE(sent[0].right(23), tail);
    // The attack slider position reads directly as milliseconds.
    rig.page->CompressorSlider(2)->setValue(50);
    QCOMPARE(rig.page->CompressorText(2)->text(), QStringLiteral("50ms"));
  }

  // The switch is inverted against its key: checking it sends 0 and unchecking sends 1. After a
  // third click, Refresh must leave it checked, so the model holds the value the click wrote.
  void CompressorSwitchWritesTheOffKey() {
    RecordRig rig;
    // Off by default: (13, 11) holds 1.
    QVERIFY(!rig.page->CompressorSwitch()->isChecked());
    rig.page->CompressorSwitch()->click();
    QCOMPARE(rig.TakeSent(), QStringList({"09 00 0D 0B 01 00 00 00 00"}));
    rig.page->CompressorSwitch()->click();
    QCOMPARE(rig.TakeSent(), QStringList({"09 00 0D 0B 01 00 00 00 01"}));
    rig.page->CompressorSwitch()->click();
    rig.page->Refresh();
    QVERIFY(rig.page->CompressorSwitch()->isChecked());
  }

  // The page's equalizer uses bank 15 with five band rows. ToggleBypass sends exactly one write
  // and leaves the bypass box checked.
  void EqualizerIsBankFifteen() {
    RecordRig rig;
    QCOMPARE(rig.page->Equalizer()->Bank(), 15);
    QCOMPARE(rig.page->Equalizer()->Editor()->Rows(), 5);
    rig.page->ToggleBypass();
    QCOMPARE(rig.TakeSent(), QStringList({"09 00 0D 05 01 00 00 00 01"}));
    QVERIFY(rig.page->BypassChecked());
  }

  // The record tab starts pressed and the compressor tab is hidden. Clicking the page's own tab
  // must not emit NavigationRequested. QTRY_COMPARE retries until the room page shows, so the
  // switch may happen through the event loop.
  void TabsLeadToTheOtherPages() {
    RecordRig rig;
    OutputTabRow* tabs = rig.page->Tabs();
    QCOMPARE(tabs->Pressed(), OutputTabRow::kRecordTab);
    QVERIFY(tabs->Tab(OutputTabRow::kCompressorTab)->isHidden());
    QSignalSpy asked(rig.page, &ConsolePage::NavigationRequested);
    tabs->Click(OutputTabRow::kRecordTab);  // this page's own tab
    QCOMPARE(asked.size(), 0);
    tabs->Click(OutputTabRow::kLocationTab);
    QTRY_COMPARE(rig.window->CurrentPage()->DialogId(), page::kRoom);
  }
};

DSP_GUI_TEST(RecordPageTest, "record_page_test");
#include "record_page_test.moc"
