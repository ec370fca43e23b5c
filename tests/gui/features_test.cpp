// The features window: refresh rules and the writes of its sliders and check boxes.
#include "dynamics/features.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QSlider>
#include <QtTest>

#include "app/main_window.h"
#include "dynamics/ui/features_dialog.h"
#include "eq/eq_banks.h"
#include "gui_test_support.h"
#include "protocol/param_table.h"
#include "protocol/wire.h"
#include "tool_test_support.h"

using namespace dsp;
using namespace dsp::gui;
using namespace dsp::gui::test;

namespace {
struct Features {
  ConsoleFixture f;
  CloudnessDlg* dlg = nullptr;
  Features() {
    f.Start();
    f.backend.usbPresent = true;
    f.backend.ConnectUsb();
  }
  CloudnessDlg* Open() {
    dlg = qobject_cast<CloudnessDlg*>(f.app->OpenSecondary(SecondaryKind::Features));
    return dlg;
  }
};
}  // namespace

class FeaturesTest : public QObject {
  Q_OBJECT
 private slots:
  // Sliders stand within their range; the texts show the model's own value.
  void RefreshLimitsPositionsNotTexts() {
    Features x;
    x.f.ctx.model.SetModelValue({14, 0}, ModelCell::Float(500.0f));
    x.f.ctx.model.SetModelValue({14, 1}, ModelCell::Float(-3.7f));
    x.f.ctx.model.SetModelValue({1, 44}, ModelCell::Int(-12));
    x.f.ctx.model.SetModelValue({1, 43}, ModelCell::Int(0));
    x.f.ctx.model.SetModelValue({4, 15}, ModelCell::Int(1));
    CloudnessDlg* d = x.Open();
    QCOMPARE(d->Slider(1043)->value(), 450);
    QCOMPARE(d->ValueText(1043)->text(), QStringLiteral("500Hz"));
    QCOMPARE(d->Slider(1049)->value(), 0);
    QCOMPARE(d->ValueText(1049)->text(), QStringLiteral("-4dB"));
    QCOMPARE(d->Slider(1063)->value(), 12);
    QCOMPARE(d->ValueText(1063)->text(), QStringLiteral("12dB"));
    QVERIFY(d->Check(1045)->isChecked());
    QVERIFY(!d->Check(1044)->isChecked());
    QVERIFY(d->Slider(1062)->isHidden() && d->Slider(1052)->isHidden());
    // The default image: the enhancer's low-pass and the automatic level's record.
    QCOMPARE(d->ValueText(1046)->text(),
             QStringLiteral("%1Hz").arg(ReadEqBand(x.f.ctx, 6, 10).frequency));
    QCOMPARE(d->ValueText(1051)->text(), QStringLiteral("0dB"));
    QCOMPARE(d->ValueText(1052)->text(), QStringLiteral("4.0:1"));
    QCOMPARE(d->ValueText(1054)->text(), QStringLiteral("600ms"));
    QCOMPARE(d->Slider(1054)->value(), 600);
    QVERIFY(x.f.Sent().isEmpty());
  }

  // Maximum bass 12 from the start level 0 falls: the level into filter memory, then the six
  // writes with channel B first.
  void MaxBassFallingOrder() {
    Features x;
    x.Open()->Slider(1063)->setValue(12);
    const QString block = "3E 80 9B CC 3E B0 08 BB 3F 7D 55 4A BF FE A8 DC 3E 80 9B CC 3E B0 08 BB";
    QCOMPARE(x.f.Sent(), (QStringList{"85 05 82 04 C1 40 00 00", "09 00 01 47 06 " + block,
                                      "09 00 01 45 01 3E 80 9B CC", "09 00 01 44 01 40 7E C9 E1",
                                      "09 00 01 2C 06 " + block, "09 00 01 2A 01 3E 80 9B CC",
                                      "09 00 01 29 01 40 7E C9 E1"}));
    QCOMPARE(x.dlg->ValueText(1063)->text(), QStringLiteral("12dB"));
    QCOMPARE(x.f.ctx.model.ModelInt({1, 44}), -12);
  }

  void LowPassEnhancerAndDelay() {
    Features x;
    x.Open()->Slider(1046)->setValue(120);
    const FilterMemory fm = x.f.ctx.model.Filter();
    const size_t at = EqBandOffset(6, 10);
    QCOMPARE(QString::fromStdString(HexBytes(std::span(fm).subspan(at, 7))),
             QStringLiteral("00 96 00 78 02 C3 02"));
    QVERIFY(x.f.Sent().last().endsWith("00 96 00 78 02 C3 02"));
    QCOMPARE(x.dlg->ValueText(1046)->text(), QStringLiteral("120Hz"));
    const auto before = x.f.Sent().size();
    x.dlg->Slider(1047)->setValue(20);
    QCOMPARE(x.f.Sent().mid(before), QStringList{"09 00 04 27 01 00 00 03 C0"});  // 960 samples
    QCOMPARE(x.dlg->ValueText(1047)->text(), QStringLiteral("20ms"));
  }

  // Each of the remaining sliders and check boxes writes its key.
  void SimpleWrites_data() {
    QTest::addColumn<int>("control");
    QTest::addColumn<int>("value");  // slider position, or -1 to click the check box
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("text");
    // Parameter writes 09 00 G I 01 and the value: byte keys as 00 00 00 vv, float keys as their
    // bits, percent keys as the float v / 100 + 1e-7.
    QTest::newRow("mid frequency")
        << 1055 << 2000 << QStringList{"09 00 0E 02 01 44 FA 00 00"} << "2000Hz";
    QTest::newRow("high gain") << 1058 << 7 << QStringList{"09 00 0E 05 01 40 E0 00 00"} << "7dB";
    QTest::newRow("harmony") << 1060 << 30 << QStringList{"09 00 0E 07 01 3E 99 99 9D"}
                             << "30%";  // 0.3000001
    QTest::newRow("LPF gain") << 1048 << 250 << QStringList{"09 00 04 28 01 40 20 00 00"}
                              << "250%";  // 2.5
    QTest::newRow("SUB vol") << 1050 << 45 << QStringList{"09 00 01 0D 01 3E E6 66 69"}
                             << "45%";  // 0.4500001
    QTest::newRow("EQ ON") << 1041 << -1 << QStringList{"09 00 0E 0A 01 00 00 00 01"} << "";
    QTest::newRow("auto SUB on") << 1042 << -1 << QStringList{"09 00 01 0C 01 00 00 00 01"} << "";
    QTest::newRow("auto level on") << 1044 << -1 << QStringList{"09 00 04 0F 01 00 00 00 00"} << "";
    QTest::newRow("mic max bass on, both channels")
        << 1045 << -1 << QStringList{"09 00 01 2B 01 00 00 00 00", "09 00 01 46 01 00 00 00 00"}
        << "";
  }
  void SimpleWrites() {
    QFETCH(int, control);
    QFETCH(int, value);
    QFETCH(QStringList, expected);
    QFETCH(QString, text);
    Features x;
    x.f.ctx.model.SetModelValue({1, 43}, ModelCell::Int(1));
    x.f.ctx.model.SetModelValue({4, 15}, ModelCell::Int(1));
    CloudnessDlg* d = x.Open();
    if (value < 0) {
      d->Check(control)->click();
    } else {
      d->Slider(control)->setValue(value);
      QCOMPARE(d->ValueText(control)->text(), text);
    }
    QCOMPARE(x.f.Sent(), expected);
  }

  // The automatic level: one value changes, the whole record goes out.
  void AutoLevelRecord() {
    Features x;
    CloudnessDlg* d = x.Open();
    d->Slider(1051)->setValue(-20);
    QCOMPARE(d->ValueText(1051)->text(), QStringLiteral("-20dB"));
    // Threshold -20, 0, 1 - 1/4, 20.0, 0.05 and the attack and release coefficients of the
    // default 60 ms and 600 ms.
    QCOMPARE(x.f.Sent(),
             QStringList{"09 00 04 0E 07 C1 A0 00 00 00 00 00 00 3F 40 00 00 41 A0 00 00 "
                         "3D 4C CC CD 39 B6 03 4A 38 11 A2 0E"});
    d->Slider(1052)->setValue(20);
    QCOMPARE(d->ValueText(1052)->text(), QStringLiteral("2.0:1"));
    d->Slider(1053)->setValue(10);
    d->Slider(1054)->setValue(100);
    QCOMPARE(d->ValueText(1054)->text(), QStringLiteral("100ms"));
    QCOMPARE(x.f.Sent().last(), QStringLiteral("09 00 04 0E 07 C1 A0 00 00 00 00 00 00 3F 00 00 00 "
                                               "41 A0 00 00 3D 4C CC CD 3B 08 64 26 39 5A 6E 3A"));
  }

  // Times read back from the processor's record come a hair short (15 ms reads 14.999999): the
  // window still shows and keeps the whole milliseconds, so moving the threshold leaves the
  // attack and release words as they were.
  void AutoLevelTimesSurviveAReadBack() {
    Features x;
    // Threshold -20, ratio 2:1, attack 15 ms, release 32 ms as the processor holds them.
    const uint32_t record[] = {0xC1A00000, 0,          0x3F000000, 0x41A00000,
                               0x3D4CCCCD, 0x3AB5EB08, 0x3A2A9C73};
    uint8_t bytes[sizeof record];
    for (size_t i = 0; i < std::size(record); ++i) WriteBe32(bytes + 4 * i, record[i]);
    x.f.ctx.model.WriteImage(FindImageRecord({4, 14})->WireOffset(), bytes);
    x.f.ctx.ImageToModel();
    CloudnessDlg* d = x.Open();
    QCOMPARE(d->Slider(1053)->value(), 15);
    QCOMPARE(d->ValueText(1053)->text(), QStringLiteral("15ms"));
    QCOMPARE(d->Slider(1054)->value(), 32);
    QCOMPARE(d->ValueText(1054)->text(), QStringLiteral("32ms"));
    d->Slider(1051)->setValue(-10);
    QCOMPARE(x.f.Sent().last(), QStringLiteral("09 00 04 0E 07 C1 20 00 00 00 00 00 00 3F 00 00 00 "
                                               "41 A0 00 00 3D 4C CC CD 3A B5 EB 08 3A 2A 9C 73"));
  }

  void SwitchesLanguageWhileOpen() {
    ConsoleFixture f;
    f.app = std::make_unique<ConsoleApp>(f.ctx, *f.settings, f.dialogs, f.backend, SourceTables());
    MainWindow& w = f.Start();
    auto* dlg = qobject_cast<CloudnessDlg*>(f.app->OpenSecondary(SecondaryKind::Features));
    QCOMPARE(dlg->windowTitle(), QString::fromUtf8("特色功能"));
    w.ToggleLanguage();
    QCOMPARE(dlg->windowTitle(), QStringLiteral("Features"));
    QCOMPARE(dlg->Check(1041)->text(), QStringLiteral("EQ ON"));
    QCOMPARE(Control<QGroupBox>(dlg, 1018)->title(), QStringLiteral("Auto Music Input Level"));
  }
};

DSP_GUI_TEST(FeaturesTest, "features_test");
#include "features_test.moc"
