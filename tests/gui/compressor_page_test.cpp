// The compressor page on the in-process simulator. The record written to (5 + c, 27) is seven
// floats: threshold, 0, 1 - 1/ratio, 20 (41A00000), 0.05 (3D4CCCCD), 1 - exp(-1/(48 attack)),
// 1 - exp(-1/(48 release)) (50 ms: 39DA6867). Settings not moved go as the processor holds them:
// the default record's attack and release are the factory's words 3CA8E6C0 and 395A7000.
#include "pages/compressor_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QtTest>

#include "app/main_window.h"
#include "gui_test_support.h"
#include "widgets/compress_panel_plus.h"
#include "widgets/output_tabs.h"

using namespace dsp;
using namespace dsp::gui;
using namespace dsp::gui::test;

namespace {

struct CompRig : PageRig {
  explicit CompRig(int language = kChinese) : PageRig(language) {
    page = Show<CCompDlg>(page::kCompressor);
  }
  CCompDlg* page = nullptr;
};

// Words 2..5 of every record below: 0, ratio word, 20, 0.05.
const QString kTail = QStringLiteral("41 A0 00 00 3D 4C CC CD");
const QString kAttack1 = QStringLiteral("3C A8 E6 C0"), kRelease100 = QStringLiteral("39 5A 70 00");

}  // namespace

class CompressorPageTest : public QObject {
  Q_OBJECT
 private slots:
  void RatioSlider_data() {
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("word");
    QTest::newRow("2.5:1") << 25 << "2.5:1"
                           << "3F 19 99 9A";  // 0.6
    QTest::newRow("1:1") << 10 << "1.0:1"
                         << "00 00 00 00";  // 0.0
  }
  void RatioSlider() {
    QFETCH(int, position);
    QFETCH(QString, shown);
    QFETCH(QString, word);
    CompRig rig;
    QSlider* ratio = rig.page->Slider(CompressorSetting::Ratio);
    ratio->setValue(position == 10 ? 11 : 10);  // make the position a change
    rig.TakeSent();
    ratio->setValue(position);
    QCOMPARE(rig.page->Value(CompressorSetting::Ratio)->text(), shown);
    QCOMPARE(rig.TakeSent(), QStringList{"09 00 05 1B 07 00 00 00 00 00 00 00 00 " + word + " " +
                                         kTail + " " + kAttack1 + " " + kRelease100});
    QCOMPARE(rig.page->Curve()->UpperSlope(), 10.0 / position);
  }

  void OtherChannelAndOtherSettingsKept() {
    CompRig rig(kEnglish);
    rig.page->ChannelBox()->setCurrentIndex(3);
    emit rig.page->ChannelBox()->activated(3);
    QCOMPARE(rig.page->Channel(), 3);
    rig.page->Slider(CompressorSetting::Threshold)->setValue(-20);
    QCOMPARE(rig.page->Value(CompressorSetting::Threshold)->text(), QStringLiteral("-20dB"));
    rig.page->Slider(CompressorSetting::Attack)->setValue(50);
    QCOMPARE(rig.page->Value(CompressorSetting::Attack)->text(), QStringLiteral("50ms"));
    const QStringList sent = rig.TakeSent();
    QCOMPARE(sent.size(), 2);
    // Output 3 (group 8); the attack move keeps -20 dB (C1A00000), ratio 30 (3F777777 after the
    // processor's own record) and 100 ms; 50 ms gives 1 - exp(-1/2400) = 39 DA 68 67.
    QVERIFY(
        sent[1].startsWith(QStringLiteral("09 00 08 1B 07 C1 A0 00 00 00 00 00 00 3F 77 77 7")));
    QVERIFY(sent[1].endsWith(QStringLiteral("39 DA 68 67 ") + kRelease100));
  }

  void SwitchDrivesTheOutputAndTheCurve() {
    CompRig rig;
    QVERIFY(!rig.page->Curve()->Active());  // every output starts with its compressor off
    rig.page->OnBox()->click();
    QCOMPARE(rig.TakeSent(), QStringList{QStringLiteral("09 00 05 1C 01 00 00 00 00")});
    QVERIFY(rig.page->Curve()->Active());
  }

  void TabsLeadToThePages() {
    CompRig rig(kEnglish);
    OutputTabRow* tabs = rig.page->Tabs();
    QCOMPARE(tabs->Pressed(), OutputTabRow::kCompressorTab);
    QSignalSpy asked(rig.page, &ConsolePage::NavigationRequested);
    tabs->Click(OutputTabRow::kDelayTab);
    tabs->Click(1071);
    QCOMPARE(asked.count(), 2);
    QCOMPARE(asked[0], (QList<QVariant>{page::kDelay, 0}));
    QCOMPARE(asked[1], (QList<QVariant>{page::kOutput, 3}));
  }
};

DSP_GUI_TEST(CompressorPageTest, "compressor_page_test");
#include "compressor_page_test.moc"
