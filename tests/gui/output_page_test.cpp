// The output page in a console on the in-process simulator, checked on the commands the
// simulator received. The default image assigns outputs 0..7 the types CH-R, CH-L, CH-SBR,
// CH-SBL, CH-CEN, CH-SUB, CH-SR, CH-SL with every link on. Expected words: volumes as
// value / 100 + 1e-7 (50 -> 3F000002), the delay as whole samples at 48 kHz (1.4 ms -> 0x43,
// 100 ms -> 0x12C0), band records as gain code, frequency, Q x 1000, type at 483 + 105 (bank - 7)
// + 7 band.
#include "pages/output_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QtTest>

#include "app/main_window.h"
#include "dynamics/compressor.h"
#include "eq/eq_banks.h"
#include "gui_test_support.h"
#include "panel_test_support.h"
#include "speakers/output_link.h"
#include "widgets/band_editor.h"
#include "widgets/eq_panel.h"
#include "widgets/eq_section.h"
#include "widgets/output_tabs.h"

using namespace dsp;
using namespace dsp::gui;
using namespace dsp::gui::test;

namespace {

struct OutputRig : PageRig {
  explicit OutputRig(int output = 0, int language = kChinese) : PageRig(language) {
    page = Show<CDialogOutput>(page::kOutput, output);
  }
  CDialogOutput* page = nullptr;
};

const QString kDirect50 = QStringLiteral("14 01 3F 00 00 02");
QString Direct50(int group) {
  return QStringLiteral("09 00 %1 ").arg(group, 2, 16, QChar('0')).toUpper() + kDirect50;
}

}  // namespace

class OutputPageTest : public QObject {
  Q_OBJECT
 private slots:
  void TabSelectsOutputWithItsTitle() {
    OutputRig rig(0, kEnglish);
    QVERIFY(rig.page);
    QVERIFY(rig.page->HasEqualizer());
    QVERIFY(!rig.page->Tabs()->Tab(OutputTabRow::kRecordTab)->isHidden());
    QVERIFY(rig.page->Tabs()->Tab(OutputTabRow::kCompressorTab)->isHidden());
    rig.page->Tabs()->Click(1072);  // "CH 2"
    QCOMPARE(rig.page->Output(), 1);
    QCOMPARE(rig.page->Tabs()->Pressed(), 1072);
    QCOMPARE(rig.page->Title()->text(), QStringLiteral("Output CH 2"));
    QCOMPARE(rig.page->Equalizer()->Bank(), 8);
    QCOMPARE(rig.f.app->Shared().outputChannel, 1);
    // The same page object serves another output asked for by ShowPage.
    QCOMPARE(rig.window->ShowPage(page::kOutput, 6), rig.page);
    QCOMPARE(rig.page->Output(), 6);
  }

  void VolumeReachesTheLinkedPair_data() {
    QTest::addColumn<int>("output");
    QTest::addColumn<bool>("frontLinked");
    QTest::addColumn<QStringList>("want");
    QTest::newRow("front linked") << 0 << true << QStringList{Direct50(5), Direct50(6)};
    QTest::newRow("front not linked") << 0 << false << QStringList{Direct50(5)};
    QTest::newRow("CH-CEN alone") << 4 << true << QStringList{Direct50(9)};
    QTest::newRow("CH-SUB alone") << 5 << true << QStringList{Direct50(10)};
    QTest::newRow("back pair") << 3 << true << QStringList{Direct50(7), Direct50(8)};
  }
  void VolumeReachesTheLinkedPair() {
    QFETCH(int, output);
    QFETCH(bool, frontLinked);
    QFETCH(QStringList, want);
    OutputRig rig(output);
    if (!frontLinked) {
      rig.page->LinkBox(0)->click();  // clearing asks nothing
      QVERIFY(rig.f.dialogs.questions.empty());
      QCOMPARE(rig.f.settings->QtOption()[0], uint8_t{0});
      rig.TakeSent();
    }
    rig.page->MixSlider(0)->setValue(50);
    QCOMPARE(rig.page->MixValue(0)->text(), QStringLiteral("50%"));
    QCOMPARE(rig.TakeSent(), want);
  }

  void ThreeSideOutputsLinked() {
    OutputRig rig(2);
    // Output 2 becomes a third side output (CH-SL) and the shown one.
    rig.page->TypeBox(2)->setCurrentIndex(kChSL);
    emit rig.page->TypeBox(2)->activated(kChSL);
    QCOMPARE(rig.TakeSent(), QStringList{QStringLiteral("09 00 07 10 01 00 00 00 02")});
    QCOMPARE(rig.page->Output(), 2);
    rig.page->MixSlider(0)->setValue(50);
    QCOMPARE(rig.TakeSent(), (QStringList{Direct50(7), Direct50(11), Direct50(12)}));
  }

  void MutePhaseConcernOneOutput() {
    OutputRig rig(0);
    rig.page->MuteBox(3)->click();
    QCOMPARE(rig.TakeSent(), QStringList{QStringLiteral("09 00 08 1A 01 00 00 00 00")});
    rig.page->PhaseBox(0)->click();
    QCOMPARE(rig.TakeSent(), QStringList{QStringLiteral("09 00 05 19 01 BF 7F FF FE")});
    QVERIFY(rig.page->MuteBox(3)->isChecked());
  }

  void SetSameYesCopiesBandByBand() {
    OutputRig rig(6, kEnglish);
    rig.page->LinkBox(1)->click();  // side off first
    // Output 6 (CH-SR, the first side output) gets a band that output 7 lacks.
    SendEqBand(rig.f.ctx, 13, 2, kEqPeaking, 500, 6.0f, 1.41f);
    rig.TakeSent();
    rig.f.dialogs.answers.push_back(Answer::Yes);
    rig.page->LinkBox(1)->click();
    QCOMPARE(rig.f.dialogs.questions.size(), size_t{1});
    QCOMPARE(rig.f.dialogs.questions[0].caption, QString());
    QCOMPARE(rig.f.dialogs.questions[0].text, QStringLiteral("Set same?"));
    QVERIFY(rig.page->LinkBox(1)->isChecked());
    QCOMPARE(rig.f.settings->QtOption()[1], uint8_t{1});
    // Only band 2 of bank 14 differed: its record 00 D2 01 F4 05 82 01 at 1218 + 14 = 04 D0.
    QCOMPARE(rig.TakeSent(QStringLiteral("85 ")),
             QStringList{QStringLiteral("85 04 D0 07 00 D2 01 F4 05 82 01")});
    QVERIFY(CompareOutputs(rig.f.ctx, 6, 7));
  }

  void SetSameNoLeavesTheLinkOff() {
    OutputRig rig(6);
    rig.page->LinkBox(1)->click();
    SendEqBand(rig.f.ctx, 13, 2, kEqPeaking, 500, 6.0f, 1.41f);
    rig.TakeSent();
    rig.f.dialogs.answers.push_back(Answer::No);
    rig.page->LinkBox(1)->click();
    QCOMPARE(rig.f.dialogs.questions.size(), size_t{1});
    QCOMPARE(rig.f.dialogs.questions[0].text, QString::fromUtf8("参数不一致，同步参数吗？"));
    QVERIFY(!rig.page->LinkBox(1)->isChecked());
    const QtOptionBytes saved = rig.f.settings->QtOption();
    QCOMPARE(saved, (QtOptionBytes{1, 0, 1, 0, 0, 0, 0, 0}));
    QVERIFY(rig.TakeSent().empty());
  }

  void DelaySliderWritesMilliseconds() {
    OutputRig rig(0);
    QSlider* s = rig.page->DelaySlider();
    s->setValue(14);
    QCOMPARE(rig.page->DelayValue()->text(), QStringLiteral("1.4ms 0.5m"));
    QCOMPARE(rig.TakeSent(), (QStringList{QStringLiteral("09 00 05 12 01 00 00 00 43"),
                                          QStringLiteral("09 00 06 12 01 00 00 00 43")}));
    // Held already: a repeated position writes nothing.
    emit s->valueChanged(14);
    QVERIFY(rig.TakeSent().empty());
    s->setValue(1000);
    QCOMPARE(rig.page->DelayValue()->text(), QStringLiteral("100.0ms 34.3m"));
    QCOMPARE(rig.TakeSent().first(), QStringLiteral("09 00 05 12 01 00 00 12 C0"));
  }

  void DelaySwitchEnablesTheDelayControls() {
    OutputRig rig(0);
    rig.page->HfDelaySlider()->setValue(25);
    QCOMPARE(rig.page->HfDelayValue()->text(), QStringLiteral("3000Hz"));
    if (!rig.page->DelaySwitch()->isChecked()) rig.page->DelaySwitch()->click();
    rig.page->DelayModeButton(0)->click();
    QVERIFY(rig.page->HfDelaySlider()->isEnabled());
    rig.TakeSent();
    rig.page->DelaySwitch()->click();  // off
    QCOMPARE(rig.TakeSent(), (QStringList{QStringLiteral("09 00 05 13 01 00 00 00 01"),
                                          QStringLiteral("09 00 06 13 01 00 00 00 01")}));
    for (QWidget* w : {static_cast<QWidget*>(rig.page->DelayModeButton(0)),
                       static_cast<QWidget*>(rig.page->DelayModeButton(1)),
                       static_cast<QWidget*>(rig.page->HfDelaySlider()),
                       static_cast<QWidget*>(rig.page->HfDelayValue()),
                       static_cast<QWidget*>(rig.page->DelayValue())})
      QVERIFY(!w->isEnabled());
    QVERIFY(rig.page->DelaySlider()->isEnabled());
  }

  void CompressorRatioWritesTheRecord() {
    OutputRig rig(0);
    rig.page->CompressorSlider(CompressorSetting::Ratio)->setValue(25);
    QCOMPARE(rig.page->CompressorValue(CompressorSetting::Ratio)->text(), QStringLiteral("2.5:1"));
    // threshold 0, 0, 1 - 1/2.5 = 0.6, 20, 0.05, then the default record's attack (1 ms) and
    // release (100 ms) words as held: the factory's 3CA8E6C0 and 395A7000.
    const QString record = QStringLiteral(
        "1B 07 00 00 00 00 00 00 00 00 3F 19 99 9A 41 A0 00 00 3D 4C CC CD 3C A8 E6 C0 39 5A 70 "
        "00");
    QCOMPARE(rig.TakeSent(), (QStringList{"09 00 05 " + record, "09 00 06 " + record}));
    rig.page->CompressorSlider(CompressorSetting::Threshold)->setValue(-60);
    QCOMPARE(rig.page->CompressorValue(CompressorSetting::Threshold)->text(),
             QStringLiteral("-60dB"));

    // A setting beyond the sliders' ranges (from a mode file, say): the sliders stop at their
    // ends, the texts tell the values the processor holds.
    WriteCompressor(rig.f.ctx, 0, -72.0f, 40.0f, 150.0f, 2000.0f);
    rig.page->Refresh();
    const std::pair<CompressorSetting, QString> shown[] = {
        {CompressorSetting::Threshold, QStringLiteral("-72dB")},
        {CompressorSetting::Ratio, QStringLiteral("40.0:1")},
        {CompressorSetting::Attack, QStringLiteral("150ms")},
        {CompressorSetting::Release, QStringLiteral("2000ms")}};
    for (const auto& [setting, text] : shown)
      QCOMPARE(rig.page->CompressorValue(setting)->text(), text);
    QCOMPARE(rig.page->CompressorSlider(CompressorSetting::Threshold)->value(), -60);
    QCOMPARE(rig.page->CompressorSlider(CompressorSetting::Release)->value(), 1000);
  }

  void ResetEqResetsEveryLinkedBank() {
    OutputRig rig(0);
    rig.page->ResetEqualizer();
    QCOMPARE(rig.f.app->InfoText(), QString::fromUtf8("正在复位均衡..."));
    QCOMPARE(rig.f.app->InfoDuration(), 2000);
    const QStringList records = rig.TakeSent(QStringLiteral("85 "));
    // Band 0 of banks 7 and 8 back to 31 Hz, flat, Q 1.41.
    QVERIFY(records.contains(QStringLiteral("85 01 E3 07 00 96 00 1F 05 82 01")));
    QVERIFY(records.contains(QStringLiteral("85 02 4C 07 00 96 00 1F 05 82 01")));
    // The sub-woofer output (5, bank 12 at 1008) gets the 100 Hz low-pass on band 9.
    rig.page->SelectOutput(5);
    rig.TakeSent();
    rig.page->ResetEqualizer();
    QCOMPARE(rig.f.app->InfoDuration(), 1000);
    QVERIFY(rig.TakeSent(QStringLiteral("85 "))
                .contains(QStringLiteral("85 04 2F 07 00 96 00 64 05 82 12")));
  }

  void CrossoverBoxFollowsTheCompoundBand() {
    OutputRig rig(0, kEnglish);
    CEqPanel* panel = rig.page->Equalizer()->Panel();
    QVERIFY(rig.page->CrossoverBox()->isHidden());
    // Band 9 is the compound band; make it a low-pass family first.
    panel->Select(9);
    emit panel->BandPicked(9);
    panel->SetCrossoverType(9, 2);
    emit panel->BandChanged(9);
    QVERIFY(!rig.page->CrossoverBox()->isHidden());
    QVERIFY(!rig.page->CrossoverCaption()->isHidden());
    rig.TakeSent();
    rig.page->CrossoverBox()->setCurrentIndex(7);
    emit rig.page->CrossoverBox()->activated(7);  // "Butterworth 12dB"
    int kind = 0;
    QCOMPARE(panel->Model().ClassifyBand(9, kind), 7);
    // Written to both front banks: band 9 and its three sections each.
    const QStringList records = rig.TakeSent(QStringLiteral("85 "));
    QCOMPARE(records.size(), 8);
    emit panel->EmptyClick();
    QVERIFY(rig.page->CrossoverBox()->isHidden());
  }

  // Choosing LP for the crossover band shows the slope list at once, shows its Q as fixed, and
  // the band's handle with its number is drawn over its sections' handles.
  void CrossoverTypeButtonShowsTheSlopeList() {
    OutputRig rig(0, kEnglish);
    rig.window->resize(1040, 700);
    rig.window->show();
    CEqPanel* panel = rig.page->Equalizer()->Panel();
    BandEditor* editor = rig.page->Equalizer()->Editor();
    panel->Select(9);
    emit panel->BandPicked(9);
    QVERIFY(rig.page->CrossoverBox()->isHidden());
    QVERIFY(editor->QEdit()->isEnabled());
    editor->TypeButton(kEqLowPass)->click();
    QVERIFY(!rig.page->CrossoverBox()->isHidden());
    QVERIFY(!editor->QEdit()->isEnabled());
    QVERIFY(!editor->QSliderControl()->isEnabled());
    QCOMPARE(editor->QEdit()->text(), QStringLiteral("fixed"));
    editor->TypeButton(kEqHighPass)->click();
    QVERIFY(!rig.page->CrossoverBox()->isHidden());

    // Band 10's number in its own colour: every pixel of it drawn alone must survive with the
    // sections beneath.
    panel->Select(-1);
    const QColor own = CEqPanel::BandColor(9);
    const auto ownPixels = [&] {
      const QImage img = panel->Render();
      // Handles are placed in plot coordinates.
      const QPoint at(qRound(CEqPanel::kPlotLeft + panel->Band(9).handleX),
                      qRound(CEqPanel::kPlotTop + panel->Band(9).handleY));
      QSet<int> found;
      for (int y = at.y() - 12; y <= at.y() + 12; ++y)
        for (int x = at.x() - 12; x <= at.x() + 12; ++x)
          if (img.rect().contains(x, y) && img.pixelColor(x, y).rgb() == own.rgb())
            found.insert(y * 10000 + x);
      return found;
    };
    const QSet<int> together = ownPixels();
    for (int section : panel->Band(9).sections) panel->Model().MutableBand(section).type = kEqOff;
    const QSet<int> alone = ownPixels();
    QVERIFY(!alone.isEmpty());
    QCOMPARE(together, alone);
  }

  // Sections are flat or unit-level; a gain a loaded record left on one would shift the whole
  // crossover. Whichever gesture retypes the crossover band, every section record written to
  // either front bank (7 at 483, 8 at 588; band n at + 7 n) carries gain code 00 96 (0 dB).
  void RetypedCrossoverClearsSectionGainsOnBothLinkedBanks_data() {
    QTest::addColumn<int>("gesture");  // 0: type button HP, 1: crossover box, 2: panel menu LP
    QTest::newRow("type button") << 0;
    QTest::newRow("crossover type box") << 1;
    QTest::newRow("panel menu") << 2;
  }
  void RetypedCrossoverClearsSectionGainsOnBothLinkedBanks() {
    QFETCH(int, gesture);
    OutputRig rig(0, kEnglish);
    // A low-pass crossover at 2000 Hz whose sections were stored with gains (+4.0, -3.0, +6.0 dB).
    const float sectionGain[3] = {4.0f, -3.0f, 6.0f};
    for (int bank : {7, 8}) {
      SendEqBand(rig.f.ctx, bank, 9, 18, 2000, 0.0f, 0.707f);
      SendEqBand(rig.f.ctx, bank, 10, 20, 2000, sectionGain[0], 0.707f);
      SendEqBand(rig.f.ctx, bank, 11, kEqPeaking, 2000, sectionGain[1], 1.41f);
      SendEqBand(rig.f.ctx, bank, 12, kEqPeaking, 2000, sectionGain[2], 1.41f);
    }
    rig.page->Refresh();
    rig.TakeSent();
    CEqPanel* panel = rig.page->Equalizer()->Panel();
    panel->Select(9);
    emit panel->BandPicked(9);
    switch (gesture) {
      case 0:
        rig.page->Equalizer()->Editor()->TypeButton(kEqHighPass)->click();
        break;
      case 1:
        QVERIFY(!rig.page->CrossoverBox()->isHidden());
        rig.page->CrossoverBox()->setCurrentIndex(9);
        emit rig.page->CrossoverBox()->activated(9);  // "Butterworth 24dB"
        break;
      default:
        panel->MenuCommand(CEqPanel::kTypeCommand + kEqLowPass);
        break;
    }
    const QStringList records = rig.TakeSent(QStringLiteral("85 "));
    for (int bank : {7, 8}) {
      for (int band = 10; band <= 12; ++band) {
        const int offset = 483 + 105 * (bank - 7) + 7 * band;
        const QString head = QStringLiteral("85 %1 %2 07 ")
                                 .arg(offset >> 8, 2, 16, QChar('0'))
                                 .arg(offset & 0xFF, 2, 16, QChar('0'))
                                 .toUpper();
        QString record;
        for (const QString& r : records)
          if (r.startsWith(head)) record = r;
        QVERIFY2(!record.isEmpty(), qPrintable(QStringLiteral("bank %1 section %2 not written: %3")
                                                   .arg(bank)
                                                   .arg(band)
                                                   .arg(records.join(" | "))));
        QVERIFY2(record.mid(head.size(), 5) == QStringLiteral("00 96"),
                 qPrintable(QStringLiteral("bank %1 section %2 kept a gain: %3")
                                .arg(bank)
                                .arg(band)
                                .arg(record)));
      }
    }
  }

  void LanguageKeepsTheTypes() {
    OutputRig rig(0);
    QCOMPARE(rig.page->TypeBox(4)->currentText(), QString::fromUtf8("中置"));
    rig.window->ToggleLanguage();
    QCOMPARE(rig.page->TypeBox(4)->currentText(), QStringLiteral("CH-CEN"));
    QCOMPARE(rig.page->LinkBox(2)->text(), QStringLiteral("SBL+SBR Linked"));
    QCOMPARE(rig.page->Title()->text(), QStringLiteral("Output CH 1"));
  }
};

DSP_GUI_TEST(OutputPageTest, "output_page_test");
#include "output_page_test.moc"
