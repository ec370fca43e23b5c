// The band list and editor beside a panel: what picking, typing, the type buttons and copy/paste
// do to the list, the editor and the bytes the processor receives.
#include "widgets/band_editor.h"

#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTableWidget>
#include <QtTest>

#include "app/console_page.h"
#include "app/main_window.h"
#include "eq/eq_banks.h"
#include "gui_test_support.h"
#include "layout_check.h"
#include "panel_test_support.h"
#include "sound_test_support.h"
#include "widgets/eq_panel.h"

using namespace dsp;
using namespace dsp::gui;
using namespace dsp::gui::test;
using dsp::test::UsbRig;

namespace {

// The editor is built with usb.ctx and the panel, so usb and panel must stay declared before
// editor: members are built in declaration order. The constructor builds the list rows first and
// then loads the bank into them.
struct EditorRig {
  explicit EditorRig(int bank = 0, int rows = 15) {
    panel.resize(800, 400);
    editor.BuildList(rows);
    editor.LoadBank(bank);
  }
  // Handle positions are stored relative to the plot, so the plot's left and top offsets turn them
  // into panel coordinates for mouse events.
  QPointF Handle(int band) const {
    const EqBand& b = panel.Band(band);
    return {CEqPanel::kPlotLeft + b.handleX, CEqPanel::kPlotTop + b.handleY};
  }
  // A press and a release at the same point is a click, which picks the band without dragging it.
  void Pick(int band) {
    Press(&panel, Qt::LeftButton, Handle(band));
    Release(&panel, Qt::LeftButton, Handle(band));
  }
  QString Cell(int row, int column) const { return editor.List()->item(row, column)->text(); }
  // Reads the band back from the device context under the panel's bank code, so tests check what
  // the processor holds and not only what the widgets show.
  DecodedBand Stored(int band) const { return ReadEqBand(usb.ctx, panel.BankCode(), band); }
  UsbRig usb;
  CEqPanel panel;
  BandEditor editor{usb.ctx, panel};
};

// The handle's centre as the style draws it.
QPoint HandleCentre(QSlider* s) {
  QStyleOptionSlider opt;
  opt.initFrom(s);
  opt.orientation = s->orientation();
  opt.minimum = s->minimum();
  opt.maximum = s->maximum();
  opt.sliderPosition = s->sliderPosition();
  opt.sliderValue = s->value();
  // A vertical slider draws its minimum at the bottom by default, so its upsideDown is the inverse
  // of invertedAppearance, while a horizontal one uses the flag as it is.
  opt.upsideDown =
      s->orientation() == Qt::Vertical ? !s->invertedAppearance() : s->invertedAppearance();
  opt.tickPosition = s->tickPosition();
  opt.tickInterval = s->tickInterval();
  return s->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, s).center();
}

// PM_SliderLength is the handle's length along the track, the unit the usability test measures
// slider height in.
int HandleLength(QSlider* s) {
  return s->style()->pixelMetric(QStyle::PM_SliderLength, nullptr, s);
}

// A page's second band (a peaking band on every page), picked by a click on its handle.
struct PickedBand {
  CEqPanel* panel = nullptr;
  BandEditor* editor = nullptr;
  QPointF handle;
};
// If the page has no panel or no editor, nothing is clicked and the null pointers come back for
// the caller's check.
PickedBand PickSecondBand(ConsolePage* page) {
  PickedBand b{page->findChild<CEqPanel*>(), page->findChild<BandEditor*>(), {}};
  if (!b.panel || !b.editor) return b;
  b.handle = QPointF(CEqPanel::kPlotLeft + b.panel->Band(1).handleX,
                     CEqPanel::kPlotTop + b.panel->Band(1).handleY);
  Press(b.panel, Qt::LeftButton, b.handle);
  Release(b.panel, Qt::LeftButton, b.handle);
  return b;
}

}  // namespace

class BandEditorTest : public QObject {
  Q_OBJECT
 private slots:
  // Picking band 3 shows it with the one-based label 4 and sends nothing, since a pick only reads.
  // A click at a spot with no handle hides the editor and clears the selection to -1.
  void PickShowsTheEditorAndEmptyClickTheList() {
    EditorRig rig;
    QVERIFY(!rig.editor.EditorShown());
    rig.Pick(3);
    QVERIFY(rig.editor.EditorShown());
    QCOMPARE(rig.editor.Selected(), 3);
    QCOMPARE(rig.editor.BandLabel()->text(), QStringLiteral("4"));
    QCOMPARE(rig.editor.FrequencyEdit()->text(), QStringLiteral("100Hz"));
    QCOMPARE(rig.editor.GainEdit()->text(), QStringLiteral("+0.0dB"));
    QCOMPARE(rig.editor.QEdit()->text(), QStringLiteral("1.41"));
    QVERIFY(rig.editor.TypeButton(1)->isChecked());
    QVERIFY(rig.usb.Sent().empty());
    Press(&rig.panel, Qt::LeftButton, QPointF(700, 60));
    Release(&rig.panel, Qt::LeftButton, QPointF(700, 60));
    QVERIFY(!rig.editor.EditorShown());
    QCOMPARE(rig.editor.Selected(), -1);
  }

  // A low-pass band has no gain, so both gain controls are disabled, and its Q slider ends at 200
  // (Q 2.00 in hundredths), so setting 500 lands at 200. Switching to peaking widens the range to
  // 3000 and writes Q 1.41 back rather than keeping 2.00.
  void TypeDecidesGainAndQRange() {
    EditorRig rig;
    rig.panel.SetBandType(2, kEqLowPass);
    rig.Pick(2);
    QVERIFY(!rig.editor.GainSlider()->isEnabled());
    QVERIFY(!rig.editor.GainEdit()->isEnabled());
    QCOMPARE(rig.editor.QSliderControl()->maximum(), 200);
    rig.editor.QSliderControl()->setValue(500);  // stops at Q 2.00
    QCOMPARE(rig.editor.QEdit()->text(), QStringLiteral("2.00"));
    QCOMPARE(rig.Stored(2).q, 2.0f);
    QCOMPARE(rig.Stored(2).type, int(kEqLowPass));
    rig.editor.TypeButton(1)->click();
    QCOMPARE(rig.editor.QSliderControl()->maximum(), 3000);
    QVERIFY(rig.editor.GainSlider()->isEnabled());
    QCOMPARE(rig.Stored(2).type, int(kEqPeaking));
    QCOMPARE(rig.Stored(2).q, 1.41f);
    QCOMPARE(rig.Cell(2, 1), QString::fromUtf8("参量"));
  }

  void TypedValuesAreLimited() {
    EditorRig rig;
    rig.Pick(5);
    struct Case {
      QLineEdit* edit;
      const char* text;
      int frequency;
      float gain, q;
    };
    // The cases run in order on one band, so each row expects the values earlier rows left.
    // Frequency "5" is raised to 20 and "30000Hz" lowered to 20000, gain -40 stops at -15, and Q
    // 0.05 is raised to 0.10.
    const Case cases[] = {{rig.editor.FrequencyEdit(), "5", 20, 0, 1.41f},
                          {rig.editor.FrequencyEdit(), "30000Hz", 20000, 0, 1.41f},
                          {rig.editor.GainEdit(), "+3.0dB", 20000, 3.0f, 1.41f},
                          {rig.editor.GainEdit(), "-40", 20000, -15.0f, 1.41f},
                          {rig.editor.QEdit(), "abc", 20000, -15.0f, 1.41f},  // Q 0 is ignored
                          {rig.editor.QEdit(), "0.05", 20000, -15.0f, 0.1f}};
    for (const Case& c : cases) {
      c.edit->setText(QString::fromLatin1(c.text));
      // Return commits the typed text; the stored band is read right after each commit.
      QTest::keyClick(c.edit, Qt::Key_Return);
      QCOMPARE(rig.Stored(5).frequency, c.frequency);
      QCOMPARE(rig.Stored(5).gain, c.gain);
      QCOMPARE(rig.Stored(5).q, c.q);
    }
    QCOMPARE(rig.Cell(5, 3), QStringLiteral("20000Hz"));
  }

  void ListCellsEditBands() {
    EditorRig rig;
    QTableWidget* list = rig.editor.List();
    // Columns 1, 2 and 3 hold the type, gain and frequency, and each edit is written to the band
    // right away.
    list->item(4, 3)->setText(QStringLiteral("0"));  // a zero frequency keeps the band's own
    QCOMPARE(rig.Stored(4).frequency, 160);
    QCOMPARE(rig.Cell(4, 3), QStringLiteral("160Hz"));
    list->item(4, 2)->setText(QStringLiteral("-4.5dB"));
    QCOMPARE(rig.Stored(4).gain, -4.5f);
    list->item(4, 1)->setText(QString::fromUtf8("高架"));
    QCOMPARE(rig.Stored(4).type, int(kEqHighShelf));
    // The count of sent records is taken here, so the check below shows that an unknown type name
    // sends nothing and the cell goes back to its old text.
    const size_t before = rig.usb.Sent().size();
    list->item(4, 1)->setText(QStringLiteral("nonsense"));  // no type of this language
    QCOMPARE(rig.usb.Sent().size(), before);
    QCOMPARE(rig.Cell(4, 1), QString::fromUtf8("高架"));
  }

  void CopyOnMusicPasteOnMicrophone() {
    UsbRig usb;
    for (int n = 0; n < 10; ++n)
      SendEqBand(usb.ctx, kMusicBank, n, kEqPeaking, 100 + 10 * n, 1.0f + n, 2.0f);
    CEqPanel music, mic;
    music.resize(800, 400);
    mic.resize(800, 400);
    BandEditor musicEditor(usb.ctx, music), micEditor(usb.ctx, mic);
    musicEditor.BuildList(10);
    musicEditor.LoadBank(kMusicBank);
    micEditor.BuildList(15);
    micEditor.LoadBank(kMicBankA);
    // Replaces the panel's popup menu with a function that returns a fixed command, so the
    // right-click runs copy or paste without a menu opening.
    const auto menu = [](int command) {
      return [command](const auto&, QPoint) { return command; };
    };
    music.SetMenuRunner(menu(CEqPanel::kCopyCommand));
    Press(&music, Qt::RightButton, QPointF(700, 380));
    Release(&music, Qt::RightButton, QPointF(700, 380));
    QCOMPARE(EqCopySlot(usb.ctx), int(kMusicBank));
    // Clearing the log leaves only what the paste sends.
    usb.usb->Clear();
    mic.SetMenuRunner(menu(CEqPanel::kPasteCommand));
    Press(&mic, Qt::RightButton, QPointF(700, 380));
    Release(&mic, Qt::RightButton, QPointF(700, 380));
    // Ten music bands land in the microphone bank, which is sent whole again.
    QCOMPARE(int(RecordWrites(usb.Sent()).size()), 15);
    for (int n = 0; n < 10; ++n) {
      QCOMPARE(mic.Band(n).gain, 1.0f + n);
      QCOMPARE(micEditor.List()->item(n, 3)->text(), QStringLiteral("%1Hz").arg(100 + 10 * n));
    }
    QCOMPARE(mic.Band(10).frequency, 2500.0f);  // beyond the music bank: untouched
  }

  // The editor as a user meets it beside each page's panel, at the window's smallest size and at
  // a common laptop size: sliders with a track several handles long, inside their boxes, over
  // the band's whole range; a short drag is a short step; every type name whole.
  void EditorIsUsableOnEveryPage_data() {
    QTest::addColumn<int>("language");
    QTest::addColumn<int>("page");
    QTest::addColumn<QSize>("size");
    const std::pair<int, const char*> pages[] = {{page::kMusic, "music"},
                                                 {page::kOutput, "output"},
                                                 {page::kEffects, "effects"},
                                                 {page::kRecord, "record"}};
    // Two languages times four pages times two sizes gives 16 rows.
    for (int language : {kChinese, kEnglish})
      for (auto [id, name] : pages)
        for (QSize size : {QSize(1040, 700), QSize(1366, 768)})
          QTest::addRow("%s %s %dx%d", language == kEnglish ? "en" : "zh", name, size.width(),
                        size.height())
              << language << id << size;
  }
  void EditorIsUsableOnEveryPage() {
    QFETCH(int, language);
    QFETCH(int, page);
    QFETCH(QSize, size);
    ConsoleFixture f;
    f.settings->SetLanguage(language);
    MainWindow& window = f.Start();
    f.backend.usbPresent = true;
    // The device is connected before the resize so the page is laid out in its connected state.
    f.backend.ConnectUsb();
    window.resize(size);
    window.show();
    ConsolePage* p = window.ShowPage(page, 0);
    QVERIFY(p);
    // The window may reach its new size only after the window system answers, so the size is
    // polled for up to five seconds.
    QTRY_COMPARE_WITH_TIMEOUT(window.size(), size, 5000);
    const auto [panel, editor, handle] = PickSecondBand(p);
    QVERIFY(panel && editor);
    QVERIFY(editor->EditorShown());
    QTRY_VERIFY_WITH_TIMEOUT(editor->GainSlider()->isVisible(), 5000);
    // Pending events are run so the layout faults and slider geometry below are measured after
    // they are handled.
    QApplication::processEvents();

    const QStringList faults = LayoutFaults(editor);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    for (QSlider* s : {editor->GainSlider(), editor->FrequencySlider(), editor->QSliderControl()}) {
      // A track at least four handles long leaves room to drag; the message gives both sizes when
      // it fails.
      QVERIFY2(s->height() >= 4 * HandleLength(s),
               qPrintable(QStringLiteral("slider %1 px for a %2 px handle")
                              .arg(s->height())
                              .arg(HandleLength(s))));
      // Maps the slider's origin into editor coordinates, so the check below tests that the whole
      // slider lies inside the editor.
      const QRect inEditor(s->mapTo(editor, QPoint(0, 0)), s->size());
      QVERIFY(editor->rect().contains(inEditor));
    }
    // The ranges of a peaking band: -15..+15 dB in tenths, 20 Hz..20 kHz, Q 0.10..30.00.
    QCOMPARE(editor->GainSlider()->minimum(), -150);
    QCOMPARE(editor->GainSlider()->maximum(), 150);
    QCOMPARE(BandEditor::PositionFrequency(editor->FrequencySlider()->minimum()), 20);
    QCOMPARE(BandEditor::PositionFrequency(editor->FrequencySlider()->maximum()), 20000);
    QCOMPARE(editor->QSliderControl()->minimum(), 10);
    QCOMPARE(editor->QSliderControl()->maximum(), 3000);

    // Five pixels up from 0 dB: a small boost, written to the band.
    QSlider* gain = editor->GainSlider();
    const QPoint from = HandleCentre(gain);
    Press(gain, Qt::LeftButton, from);
    // The 5-pixel move is done with the left button held, so it acts as a drag on the gain handle.
    Move(gain, from - QPoint(0, 5), Qt::LeftButton);
    Release(gain, Qt::LeftButton, from - QPoint(0, 5));
    const float boost = panel->Band(1).gain;
    QVERIFY2(boost > 0.0f && boost <= 2.0f, qPrintable(QString::number(boost)));
  }

  // A wheel turn anywhere on the page goes to the focused panel or band slider, one slider
  // position a notch, on every page with an equalizer.
  void WheelGoesToTheFocusedControl_data() {
    QTest::addColumn<int>("page");
    QTest::newRow("music") << int(page::kMusic);
    QTest::newRow("output") << int(page::kOutput);
    QTest::newRow("effects") << int(page::kEffects);
    QTest::newRow("record") << int(page::kRecord);
  }
  // Wheel deltas are in eighths of a degree, so 120 is one notch and -240 two notches down: q+1
  // then q-1. Q positions are hundredths, so one notch is 0.01.
  void WheelGoesToTheFocusedControl() {
    QFETCH(int, page);
    ConsoleFixture f;
    MainWindow& window = f.Start();
    window.show();
    // The window must be active for setFocus to take effect; QTRY_VERIFY then waits until focus
    // has arrived.
    QApplication::setActiveWindow(&window);
    ConsolePage* p = window.ShowPage(page, 0);
    const auto [panel, editor, handle] = PickSecondBand(p);
    QVERIFY(panel && editor);
    QVERIFY(editor->EditorShown());
    const int q = editor->QSliderControl()->value();

    // The Q slider has the focus: a notch over the panel moves Q by 0.01, not the panel's gain.
    editor->QSliderControl()->setFocus();
    QTRY_VERIFY(editor->QSliderControl()->hasFocus());
    Wheel(panel, 120, handle);
    QCOMPARE(editor->QSliderControl()->value(), q + 1);
    QCOMPARE(panel->Band(1).q, (q + 1) / 100.0f);
    QCOMPARE(panel->Band(1).gain, 0.0f);
    // Over the slider itself, still one position a notch.
    Wheel(editor->QSliderControl(), -240);
    QCOMPARE(editor->QSliderControl()->value(), q - 1);
    // The panel has the focus: a notch over the editor steps the band's gain.
    panel->setFocus();
    QTRY_VERIFY(panel->hasFocus());
    // The gain slider counts tenths of a dB, so one notch gives 0.1 dB on the band and position 1
    // on the slider.
    Wheel(editor->GainEdit(), 120);
    QCOMPARE(panel->Band(1).gain, 0.1f);
    QCOMPARE(editor->GainSlider()->value(), 1);
  }

  void LanguageRebuildsTheList() {
    EditorRig rig;
    rig.panel.SetBandGain(1, 2.5f);
    // Switching language rebuilds the headers, type names and buttons but keeps the values, so
    // band 1's +2.5dB survives both switches.
    rig.editor.SetLanguage(kEnglish);
    QCOMPARE(rig.editor.List()->horizontalHeaderItem(1)->text(), QStringLiteral("Type"));
    QCOMPARE(rig.Cell(1, 1), QStringLiteral("PEQ"));
    QCOMPARE(rig.Cell(1, 2), QStringLiteral("+2.5dB"));
    QCOMPARE(rig.editor.TypeButton(5)->text(), QStringLiteral("HS"));
    rig.editor.SetLanguage(kChinese);
    QCOMPARE(rig.editor.List()->horizontalHeaderItem(4)->text(), QString::fromUtf8("Q值"));
    QCOMPARE(rig.Cell(1, 1), QString::fromUtf8("参量"));
  }
};

DSP_GUI_TEST(BandEditorTest, "band_editor_test");
#include "band_editor_test.moc"
