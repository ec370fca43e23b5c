// The input source windows: templates by model name, the self-describing board layout, and the
// writes of the radios and gain sliders.
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QWheelEvent>
#include <QtTest>

#include "app/console_ribbon.h"
#include "app/input_source_dialog.h"
#include "app/main_window.h"
#include "gui_test_support.h"
#include "tool_test_support.h"

using namespace dsp;
using namespace dsp::gui;
using namespace dsp::gui::test;

namespace {
// Starts a console with USB connected and then sets the device identity, so its model name,
// command-set version and six board bytes decide which input-source window Open gets and which
// rows it shows.
struct Inputs {
  ConsoleFixture f;
  // version defaults to 20, the value Qm14Row5 treats as the current command set; board defaults
  // to value-initialised bytes.
  explicit Inputs(std::string model, int version = 20, std::array<uint8_t, 6> board = {}) {
    f.Start();
    f.backend.usbPresent = true;
    f.backend.ConnectUsb();
    f.ctx.identity.Set({version, std::move(model), "2019-05-01", "2019-06-02", board});
  }
  InputSourceWindow* Open() {
    RibbonProbe::Command(*f.app->Window(), kInputSource)->click();
    // The window kind comes from InputSourceKind on the context, so the same ribbon click can
    // yield either window class; the cast is null when the window is of some other class.
    auto* w = qobject_cast<InputSourceWindow*>(f.app->Secondary(InputSourceKind(f.ctx)));
    return w;
  }
  // Rows are scanned in index order, so each expected row list in the data tables must be
  // ascending.
  static QList<int> Shown(const InputSourceWindow* w) {
    QList<int> out;
    for (int i = 0; i < kMusicInputs; ++i) {
      if (w->RowShown(i)) out << i;
    }
    return out;
  }
  static QStringList Labels(const InputSourceWindow* w) {
    QStringList out;
    // Labels follow Shown's order, so a label list is compared position by position with the row
    // list.
    for (int i : Shown(w)) out << w->Radio(i)->text();
    return out;
  }
};
}  // namespace

class InputSourceTest : public QObject {
  Q_OBJECT
 private slots:
  void TemplateByModelName_data() {
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("templateId");
    QTest::addColumn<QList<int>>("shown");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<int>("heightDlu");
    // Each row gives a model string, the expected template id, the shown row indices, their radio
    // texts and the window height in dialog units.
    QTest::newRow("KX07") << "KX07" << 541 << QList<int>{5, 11, 12, 13}
                          << QStringList{"Digital", "RCA", "SC-USB", "Bluetooth"} << 131;
    // The lower-case name gets 530, the same as QM482 in EveryModelNameHasItsTemplate, so the name
    // lookup ignores case.
    QTest::newRow("lower case qm482")
        << "qm482" << 530 << QList<int>{0, 1, 2, 3, 5, 11}
        << QStringList{"HDMI1", "HDMI2", "HDMI3", "HDMI4", "SPDIF1", "AUX1"} << 183;
    QTest::newRow("RN482") << "RN482" << 532 << QList<int>{0, 1, 2, 3, 5, 6, 11}
                           << QStringList{"Android", "HDMI1",  "HDMI2", "HDMI3",
                                          "SPDIF1",  "SPDIF2", "AUX1"}
                           << 199;
    QTest::newRow("LT670") << "LT670" << 538 << QList<int>{5, 11} << QStringList{"SPDIF1", "AUX1"}
                           << 90;
    QTest::newRow("HB4.3MB") << "HB4.3MB" << 536 << QList<int>{0, 1, 2, 5}
                             << QStringList{"Android", "HDMI1", "HDMI2", "SPDIF1"} << 139;
    QTest::newRow("QM516") << "QM516" << 528 << QList<int>{5, 8, 11}
                           << QStringList{"SPDIF", "COAX", "AUX"} << 128;
    QTest::newRow("PV482MC") << "PV482MC" << 537 << QList<int>{0, 1, 2, 3, 4, 5, 6, 11, 12}
                             << QStringList{"HDMI1",  "HDMI2",  "HDMI3", "HDMI4",    "HDMI5",
                                            "SPDIF1", "SPDIF2", "AUX",   "Bluetooth"}
                             << 246;
    // An unrecognised name gets template 512 and shows every row from 0 through 13.
    QTest::newRow("unknown") << "Unknown" << 512
                             << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}
                             << QStringList{"HDMI1",  "HDMI2",  "HDMI3",  "HDMI4", "HDMI5",
                                            "SPDIF1", "SPDIF2", "SPDIF3", "COAX1", "COAX2",
                                            "COAX3",  "AUX1",   "AUX2",   "AUX3"}
                             << 318;
  }
  void TemplateByModelName() {
    QFETCH(QString, model);
    QFETCH(int, templateId);
    QFETCH(QList<int>, shown);
    QFETCH(QStringList, labels);
    QFETCH(int, heightDlu);
    Inputs in(model.toStdString());
    InputSourceWindow* w = in.Open();
    // The default identity yields the template-driven class, not CDialogMusicInputSet, which
    // BoardLayout expects.
    QVERIFY(qobject_cast<CDialogMusicInput*>(w));
    QCOMPARE(w->TemplateId(), templateId);
    QCOMPARE(Inputs::Shown(w), shown);
    QCOMPARE(Inputs::Labels(w), labels);
    QCOMPARE(w->height(), DluY(heightDlu));
  }

  // Every template's row choice, for the names that share one.
  void EveryModelNameHasItsTemplate() {
    // Several names share an id (536 serves four). QM48 gets 512 although QM482 gets 530, so a
    // name must match in full, not as a prefix.
    const std::vector<std::pair<const char*, int>> names{
        {"QM1.4", 527},  {"QM516", 528}, {"QM514", 538},   {"LT670", 538},   {"QM608", 529},
        {"QM482", 530},  {"RN482", 532}, {"PV482MB", 534}, {"PV482MC", 537}, {"LT680MB", 535},
        {"HB1.4", 536},  {"HB4.3", 536}, {"HB4.3MB", 536}, {"QM9100", 536},  {"Z2470", 539},
        {"ZN2470", 540}, {"KX07", 541},  {"", 512},        {"QM48", 512}};
    // Calls InputTemplateForModel directly, with no window, so only the name-to-id table is pinned
    // here.
    for (auto [name, id] : names) QCOMPARE(InputTemplateForModel(name).id, id);
  }

  // Radios select, sliders set gains; both write at once.
  void RadioAndGainWrites() {
    Inputs in("KX07");
    InputSourceWindow* w = in.Open();
    // Opening the window alone sends nothing; the two messages below come from the click and the
    // slider change, one each, in that order.
    QVERIFY(in.f.Sent().isEmpty());
    w->Radio(12)->click();
    w->Slider(13)->setValue(42);
    // Source 12 as a byte; gain 42 % as the float 0.42 + 1e-7.
    QCOMPARE(in.f.Sent(),
             (QStringList{"09 00 04 17 01 00 00 00 0C", "09 00 04 25 01 3E D7 0A 40"}));
    QCOMPARE(w->Percent(13)->text(), QStringLiteral("42%"));
    // The radio click also stores the chosen source in model cell {4, 23}, the cell that
    // RefreshReadsTheModel seeds and reads back.
    QCOMPARE(in.f.ctx.model.ModelInt({4, 23}), 12);
  }

  void RefreshReadsTheModel() {
    Inputs in("QM482");
    // The model is seeded before Open, so the values shown come from the window's initial read.
    in.f.ctx.model.SetModelValue({4, 23}, ModelCell::Int(11));
    in.f.ctx.model.SetModelValue({4, 29}, ModelCell::Int(150));
    InputSourceWindow* w = in.Open();
    QVERIFY(w->Radio(11)->isChecked());
    // The 150 stored in cell {4, 29} lands as 100 on slider 5, and the percent text follows the
    // slider, not the raw cell.
    QCOMPARE(w->Slider(5)->value(), 100);
    QCOMPARE(w->Percent(5)->text(), QStringLiteral("100%"));
    in.f.ctx.model.SetModelValue({4, 23}, ModelCell::Int(40));  // out of range: none checked
    w->Refresh();
    for (int i = 0; i < kMusicInputs; ++i) QVERIFY(!w->Radio(i)->isChecked());
    // Neither opening nor Refresh writes anything, even when the stored source is out of range.
    QVERIFY(in.f.Sent().isEmpty());
  }

  // QM1.4 shows its optical input only with the current command set.
  void Qm14Row5_data() {
    QTest::addColumn<int>("version");
    QTest::addColumn<bool>("row5");
    QTest::newRow("version 20") << 20 << true;
    QTest::newRow("version 17") << 17 << false;
  }
  void Qm14Row5() {
    QFETCH(int, version);
    QFETCH(bool, row5);
    Inputs in("QM1.4", version);
    InputSourceWindow* w = in.Open();
    // Both versions get template 527; only row 5's visibility depends on the version.
    QCOMPARE(w->TemplateId(), 527);
    QCOMPARE(w->RowShown(5), row5);
    QCOMPARE(w->Radio(3)->text(), QStringLiteral("Android"));
  }

  void BoardLayout_data() {
    QTest::addColumn<int>("a");
    QTest::addColumn<int>("b");
    QTest::addColumn<int>("c");
    QTest::addColumn<int>("d");
    QTest::addColumn<QList<int>>("shown");
    QTest::addColumn<QStringList>("labels");
    // a through d fill board bytes 1 to 4 of the identity; BoardLayout fixes byte 0 at 0x55 and
    // byte 5 at zero.
    QTest::newRow("A=06") << 0x06 << 0 << 0 << 0 << QList<int>{0, 1, 2}
                          << QStringList{"HDMI1", "HDMI2", "HDMI3"};
    QTest::newRow("C=01") << 0x1E << 0 << 0x01 << 0 << QList<int>{0, 1, 2, 3, 4}
                          << QStringList{"Android", "HDMI1", "HDMI2", "HDMI3", "HDMI4"};
    // Rows 12 and 13 both read Bluetooth, and row 11 takes the AUX1 text instead of the plain AUX
    // default.
    QTest::newRow("bluetooth, own AUX name, SPDIF1 kept")
        << 0x20 << 0x38 << 0xC0 << 0x30 << QList<int>{0, 5, 11, 12, 13}
        << QStringList{"HDMI1", "SPDIF1", "AUX1", "Bluetooth", "Bluetooth"};
  }
  void BoardLayout() {
    QFETCH(int, a);
    QFETCH(int, b);
    QFETCH(int, c);
    QFETCH(int, d);
    QFETCH(QList<int>, shown);
    QFETCH(QStringList, labels);
    Inputs in("QM482", 20, {0x55, uint8_t(a), uint8_t(b), uint8_t(c), uint8_t(d), 0});
    InputSourceWindow* w = in.Open();
    // A board that describes itself opens CDialogMusicInputSet, whatever the model name's template
    // would be.
    QVERIFY(qobject_cast<CDialogMusicInputSet*>(w));
    QCOMPARE(Inputs::Shown(w), shown);
    QCOMPARE(Inputs::Labels(w), labels);
    // Rows 35 units apart from input 0's row; the window ends 60 units below the last one.
    for (int k = 0; k < shown.size(); ++k) {
      // Positions depend on the row's place k among the shown rows, not on its index, so hidden
      // rows leave no gap. For example, with three rows shown the last starts at kRowTopDlu + 2 *
      // kBoardRowPitchDlu.
      QCOMPARE(w->RowTopDlu(shown[k]), kRowTopDlu + k * kBoardRowPitchDlu);
    }
    const int lastBottom = kRowTopDlu + int(shown.size() - 1) * kBoardRowPitchDlu + kRowHeightDlu;
    QCOMPARE(w->height(), DluY(lastBottom + 60));
    // The last row's slider sits at the same top as its row, converted through DluY.
    QCOMPARE(w->Slider(shown.back())->y(), DluY(w->RowTopDlu(shown.back())));
    // Rows left hidden keep their plain AUX and SPDIF texts; row 11 is exempt when bit 0x20 of d
    // is set.
    if (!shown.contains(11) && !(d & 0x20)) QCOMPARE(w->Radio(11)->text(), QStringLiteral("AUX"));
    if (!shown.contains(5)) QCOMPARE(w->Radio(5)->text(), QStringLiteral("SPDIF"));
  }

  // The wheel anywhere in the window moves the focused gain slider.
  void WheelGoesToTheFocusedSlider() {
    Inputs in("QM482");
    InputSourceWindow* w = in.Open();
    w->Slider(3)->setFocus();
    QCOMPARE(w->focusWidget(), w->Slider(3));
    const int before = w->Slider(3)->value();
    QWheelEvent wheel(QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // The event goes to a percent label, not a slider, yet the focused slider 3 must move.
    QApplication::sendEvent(w->Percent(0), &wheel);
    QVERIFY(w->Slider(3)->value() != before);
    QCOMPARE(in.f.Sent().size(), 1);
    // Only the prefix is compared, because the new value depends on the slider's wheel step.
    QVERIFY(in.f.Sent()[0].startsWith("09 00 04 1B 01"));
  }

  void SwitchesLanguageWhileOpen() {
    ConsoleFixture f;
    // The app is built with SourceTables() before Start, so both language tables are loaded and
    // the Chinese title can be checked.
    f.app = std::make_unique<ConsoleApp>(f.ctx, *f.settings, f.dialogs, f.backend, SourceTables());
    MainWindow& w = f.Start();
    // A board array with its first byte set makes the ribbon open the InputSourceSettings kind.
    f.ctx.identity.Set({20, "QM482", "", "", {0x55, 0, 0, 0, 0, 0}});
    RibbonProbe::Command(w, kInputSource)->click();
    SecondaryWindow* set = f.app->Secondary(SecondaryKind::InputSourceSettings);
    QVERIFY(set);
    QCOMPARE(set->windowTitle(), QString::fromUtf8("音源设置"));
    w.ToggleLanguage();
    QCOMPARE(set->windowTitle(), QStringLiteral("Source setting"));
    // The other kind replaces it when the board no longer describes itself.
    f.ctx.identity.Set({20, "QM482", "", "", {}});
    RibbonProbe::Command(w, kInputSource)->click();
    QVERIFY(!f.app->Secondary(SecondaryKind::InputSourceSettings));
    QCOMPARE(f.app->Secondary(SecondaryKind::InputSource)->windowTitle(),
             QStringLiteral("Source setting"));
  }
};

DSP_GUI_TEST(InputSourceTest, "input_source_test");
#include "input_source_test.moc"
