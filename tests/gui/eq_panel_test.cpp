// The large equalizer panel driven by scripted mouse, keys and wheel on a sized widget; what a
// page would write for each notification is checked on the bytes the processor receives.
#include "widgets/eq_panel.h"

#include <QScreen>
#include <QSignalSpy>
#include <QtTest>
#include <cmath>

#include "eq/eq_banks.h"
#include "gui_test_support.h"
#include "panel_test_support.h"
#include "sound_test_support.h"

using namespace dsp;
using namespace dsp::gui;
using namespace dsp::gui::test;
using dsp::test::UsbRig;

namespace {

// A panel on bank `code`, wired like a page: every change writes the band.
struct PanelRig {
  // Every BandChanged is turned into a SendBand on the rig's USB context, so each notified change
  // shows up as bytes in usb.Sent(), as it would from a page.
  explicit PanelRig(int code = 0, QSize size = {800, 400}) {
    panel.resize(size);
    panel.SetupBank(code);
    QObject::connect(&panel, &CEqPanel::BandChanged,
                     [this](int band) { panel.Model().SendBand(usb.ctx, band); });
  }
  QPointF Handle(int band) const {
    const EqBand& b = panel.Band(band);
    // Handle offsets are relative to the plot, so kPlotLeft and kPlotTop are added to get widget
    // coordinates for the scripted mouse.
    return {CEqPanel::kPlotLeft + b.handleX, CEqPanel::kPlotTop + b.handleY};
  }
  // The last band record written, decoded.
  DecodedBand LastRecord() const {
    const auto writes = RecordWrites(usb.Sent());
    // With nothing written, {-1, -1, 0, 0} is returned, so comparisons with real values fail
    // instead of reading past an empty list.
    if (writes.empty()) return {-1, -1, 0, 0};
    const QStringList t = QString::fromStdString(writes.back()).split(' ');
    uint8_t bytes[kBandRecordSize];
    // The first four space-separated tokens come before the record; the next kBandRecordSize
    // tokens are parsed as hex bytes and decoded.
    for (int i = 0; i < kBandRecordSize; ++i)
      bytes[i] = static_cast<uint8_t>(t[4 + i].toInt(nullptr, 16));
    return DecodeBandRecord(LoadBandRecord(bytes));
  }
  UsbRig usb;
  CEqPanel panel;
  // The spies use &panel in their initialisers, which works because panel is declared, and so
  // constructed, before them; usb also precedes panel for the constructor's connect.
  QSignalSpy changed{&panel, &CEqPanel::BandChanged};
  QSignalSpy picked{&panel, &CEqPanel::BandPicked};
  QSignalSpy empty{&panel, &CEqPanel::EmptyClick};
  QSignalSpy copyPaste{&panel, &CEqPanel::CopyPaste};
};

}  // namespace

class EqPanelTest : public QObject {
  Q_OBJECT
 private slots:
  // Left presses pick within 9 px of the handle but not at 12; right presses reach 12 but not 16.
  // The -9 case checks the distance on the handle's other side.
  void PickDistancesDependOnTheButton() {
    struct Case {
      double dx;
      Qt::MouseButton button;
      bool picks;
    };
    const Case cases[] = {{9, Qt::LeftButton, true},   {12, Qt::LeftButton, false},
                          {12, Qt::RightButton, true}, {16, Qt::RightButton, false},
                          {-9, Qt::LeftButton, true},  {16, Qt::LeftButton, false}};
    for (const Case& c : cases) {
      PanelRig rig(0);
      // The menu runner is stubbed, so a right press never opens a real menu.
      rig.panel.SetMenuRunner([](const auto&, QPoint) { return 0; });
      const QPointF at = rig.Handle(5) + QPointF(c.dx, 0);
      Press(&rig.panel, c.button, at);
      QCOMPARE(rig.panel.Selected(), c.picks ? 5 : -1);
      Release(&rig.panel, c.button, at);
      // Only left releases are checked for signals: BandPicked on a pick, EmptyClick otherwise.
      if (c.button == Qt::LeftButton) {
        QCOMPARE(rig.picked.count(), c.picks ? 1 : 0);
        QCOMPARE(rig.empty.count(), c.picks ? 0 : 1);
      }
    }
  }

  void ClickWithoutMotionPicksButWritesNothing() {
    PanelRig rig(0);
    const QPointF at = rig.Handle(3);
    Press(&rig.panel, Qt::LeftButton, at);
    // A one-pixel move stays a click: band 3 is picked once, keeps 100 Hz, and no change or bytes
    // are sent.
    Move(&rig.panel, at + QPointF(1, -1), Qt::LeftButton);  // one pixel is still a click
    Release(&rig.panel, Qt::LeftButton, at + QPointF(1, -1));
    QCOMPARE(rig.picked.count(), 1);
    QCOMPARE(rig.picked.at(0).at(0).toInt(), 3);
    QCOMPARE(rig.changed.count(), 0);
    QVERIFY(rig.usb.Sent().empty());
    QCOMPARE(rig.panel.Band(3).frequency, 100.0f);
  }

  void LeftDragSetsFrequencyAndGain() {
    PanelRig rig(0);
    const PlotRect r = rig.panel.Plot();
    // A peaking band dragged so that y' minus the grab offset is a quarter of the height.
    const QPointF at = rig.Handle(8) + QPointF(2, 3);
    const QPointF to(r.left + r.Width() / 2, r.top + r.Height() / 4 + 3);
    Drag(&rig.panel, Qt::LeftButton, at, to);
    QCOMPARE(rig.panel.Band(8).gain, 7.5f);
    QCOMPARE(rig.LastRecord().gain, 7.5f);
    QCOMPARE(rig.changed.count(), 2);  // the move and the end of the drag
    // The horizontal middle of a log axis is the geometric mean, min * sqrt(max / min). The record
    // holds whole hertz, so the expected value is truncated.
    const double mid = kPlotMinFrequency * std::sqrt(kPlotMaxFrequency / kPlotMinFrequency);
    QCOMPARE(rig.LastRecord().frequency, static_cast<int>(mid));
  }

  // A drag repaints only the region its curves and handles cover; what the window then shows
  // is still the whole panel as a full paint draws it, for a peaking band, a high-pass band
  // (its area closes along the bottom, its line runs the plot's height) and a picked band
  // dragged off the top.
  void DragRepaintsLeaveThePanelAsAFullPaint() {
    // Both a peaking and a high-pass band are dragged on a 1000 x 500 widget.
    for (const int type : {int(kEqPeaking), int(kEqHighPass)}) {
      PanelRig rig(0, {1000, 500});
      rig.panel.SetBandType(6, type);
      rig.panel.show();
      QVERIFY(QTest::qWaitForWindowExposed(&rig.panel));
      const auto shown = [&] {
        // Posted UpdateRequests are flushed so the partial repaint lands before the window is
        // grabbed.
        QCoreApplication::sendPostedEvents(&rig.panel, QEvent::UpdateRequest);
        return rig.panel.screen()
            ->grabWindow(rig.panel.winId())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
      };
      // This first grab lets the initial full paint reach the window before any drag.
      shown();
      const QPointF from = rig.Handle(6);
      Press(&rig.panel, Qt::LeftButton, from);
      const QPointF steps[] = {{40, -30}, {-120, 90}, {300, -400}, {-500, 60}};
      for (const QPointF& step : steps) {
        Move(&rig.panel, from + step, Qt::LeftButton);
        const QImage screen = shown();
        // After every step, the grabbed window must equal a full Render. The {300, -400} step
        // takes the picked band above the plot's top.
        QCOMPARE(screen, rig.panel.Render());
      }
      Release(&rig.panel, Qt::LeftButton, from + steps[3]);
    }
  }

  void DragStopsAtTheLimitsAndLowPassKeepsItsLevel() {
    PanelRig rig(0);
    const PlotRect r = rig.panel.Plot();
    rig.panel.SetBandType(8, kEqLowPass);
    // Dragging past the right and top edges clamps to 20000 Hz. The low-pass band keeps gain 0 and
    // its type.
    Drag(&rig.panel, Qt::LeftButton, rig.Handle(8), QPointF(r.right + 300, r.top));
    QCOMPARE(rig.LastRecord().frequency, 20000);
    QCOMPARE(rig.LastRecord().gain, 0.0f);
    QCOMPARE(rig.LastRecord().type, int(kEqLowPass));
    // Dragging past the left and bottom edges clamps to 20 Hz.
    Drag(&rig.panel, Qt::LeftButton, rig.Handle(8), QPointF(-200, r.bottom + 50));
    QCOMPARE(rig.LastRecord().frequency, 20);
    QCOMPARE(rig.LastRecord().gain, 0.0f);
  }

  void RightDragSetsQ() {
    struct Case {
      int type;
      double pixels;
      float q;
    };
    // A horizontal right-drag changes Q. Here 12 px adds 1.0 to the peaking band's 1.41, and 80 px
    // adds 1.0 to the low-pass band's 0.7. At 300 px the Q stops at 2.0, and at -200 px it stops
    // at 0.1.
    const Case cases[] = {{kEqPeaking, 12, 1.41f + 1.0f},
                          {kEqLowPass, 80, 0.7f + 1.0f},
                          {kEqLowPass, 300, 2.0f},
                          {kEqPeaking, -200, 0.1f}};
    for (const Case& c : cases) {
      PanelRig rig(0);
      rig.panel.SetMenuRunner([](const auto&, QPoint) { return -1; });
      rig.panel.SetBandType(4, c.type);
      const QPointF at = rig.Handle(4);
      Drag(&rig.panel, Qt::RightButton, at, at + QPointF(c.pixels, 0));
      QVERIFY2(std::fabs(rig.panel.Band(4).q - c.q) < 1e-4, qPrintable(QString::number(c.pixels)));
      // The record keeps Q truncated to thousandths.
      QCOMPARE(rig.LastRecord().q, std::trunc(c.q * 1000.0f) / 1000.0f);
    }
  }

  void RightClickOffersTypesThenWritesThePick() {
    PanelRig rig(0);
    std::vector<std::pair<int, QString>> offered;
    rig.panel.SetMenuRunner([&](const auto& items, QPoint) {
      offered = items;
      // The runner records what the menu offered and answers with the command for the high-shelf
      // type.
      return CEqPanel::kTypeCommand + kEqHighShelf;
    });
    Press(&rig.panel, Qt::RightButton, rig.Handle(2));
    Release(&rig.panel, Qt::RightButton, rig.Handle(2));
    QCOMPARE(int(offered.size()), 5);
    QCOMPARE(offered[1].second, QString::fromUtf8("低通(LP)"));
    // The three changes come from the pick, the button release and the menu choice. The new type
    // arrives with Q 0.7.
    QCOMPARE(rig.changed.count(), 3);  // pick, button up, menu
    QCOMPARE(rig.LastRecord().type, int(kEqHighShelf));
    QCOMPARE(rig.LastRecord().q, 0.7f);

    // On an empty place the bank menu: copy reports the bank.
    rig.panel.SetLanguage(kEnglish);
    rig.panel.SetMenuRunner([&](const auto& items, QPoint) {
      offered = items;
      return CEqPanel::kCopyCommand;
    });
    // Point (700, 380) is taken to be clear of every handle in bank 0, so the bank menu opens
    // instead of the type menu.
    Press(&rig.panel, Qt::RightButton, QPointF(700, 380));
    Release(&rig.panel, Qt::RightButton, QPointF(700, 380));
    QCOMPARE(offered[0].second, QStringLiteral("Copy EQ"));
    QCOMPARE(rig.copyPaste.count(), 1);
    QCOMPARE(rig.copyPaste.at(0).at(0).toInt(), 0);
    // With bank 0 set up, both CopyPaste arguments are 0.
    QCOMPARE(rig.copyPaste.at(0).at(1).toInt(), 0);
  }

  void CrossoverSectionsCannotBePicked() {
    PanelRig rig(7);
    rig.panel.SetupBank(7);
    // Bands 10 to 12 share band 9's handle, and the press selects 9.
    for (int s = 10; s <= 12; ++s) QCOMPARE(rig.Handle(s), rig.Handle(9));
    Press(&rig.panel, Qt::LeftButton, rig.Handle(9));
    QCOMPARE(rig.panel.Selected(), 9);
    Move(&rig.panel, rig.Handle(9) + QPointF(60, 0), Qt::LeftButton);
    Release(&rig.panel, Qt::LeftButton, rig.Handle(9) + QPointF(60, 0));
    // The crossover band and its three sections are written, sections at the band's frequency.
    const auto writes = RecordWrites(rig.usb.Sent());
    // The drag writes eight records, and sections 10 to 12 follow band 9's frequency.
    QCOMPARE(int(writes.size()), 8);
    for (int s = 10; s <= 12; ++s)
      QCOMPARE(rig.panel.Band(s).frequency, rig.panel.Band(9).frequency);
  }

  void KeysStepFrequencyGainAndQ() {
    struct Case {
      int type;
      float frequency;
      int key;
      Qt::KeyboardModifiers mods;
      float wantFrequency, wantGain, wantQ;
    };
    // Right steps 1000 to 1005, but 1000.5 to 1010.5. Ctrl+Right steps 50 to 53, and Left steps
    // 15000 to 14900; 20000 does not move. Up adds 0.2 dB and Ctrl+Down takes 0.1 dB, but a
    // low-pass band ignores Up. Plus adds 0.1 to Q, Ctrl+Minus takes 0.01, and Minus on a low-pass
    // band takes 0.1.
    const Case cases[] = {
        {kEqPeaking, 1000, Qt::Key_Right, {}, 1005, 0, 1.41f},
        {kEqPeaking, 1000.5f, Qt::Key_Right, {}, 1010.5f, 0, 1.41f},
        {kEqPeaking, 1000, Qt::Key_Left, {}, 995, 0, 1.41f},
        {kEqPeaking, 50, Qt::Key_Right, Qt::ControlModifier, 53, 0, 1.41f},
        {kEqPeaking, 15000, Qt::Key_Left, {}, 14900, 0, 1.41f},
        {kEqPeaking, 20000, Qt::Key_Right, {}, 20000, 0, 1.41f},
        {kEqPeaking, 500, Qt::Key_Up, {}, 500, 0.2f, 1.41f},
        {kEqPeaking, 500, Qt::Key_Down, Qt::ControlModifier, 500, -0.1f, 1.41f},
        {kEqLowPass, 500, Qt::Key_Up, {}, 500, 0, 0.7f},
        {kEqPeaking, 500, Qt::Key_Plus, {}, 500, 0, 1.51f},
        {kEqPeaking, 500, Qt::Key_Minus, Qt::ControlModifier, 500, 0, 1.40f},
        {kEqLowPass, 500, Qt::Key_Minus, {}, 500, 0, 0.6f},
    };
    for (const Case& c : cases) {
      PanelRig rig(0);
      rig.panel.SetBandType(6, c.type);
      // After the frequency is set directly, ComputeBandCurve refreshes the handle so the click
      // lands on the band.
      rig.panel.Model().MutableBand(6).frequency = c.frequency;
      rig.panel.ComputeBandCurve(6);
      Press(&rig.panel, Qt::LeftButton, rig.Handle(6));
      Release(&rig.panel, Qt::LeftButton, rig.Handle(6));
      Key(&rig.panel, c.key, c.mods);
      const EqBand& b = rig.panel.Band(6);
      QCOMPARE(b.frequency, c.wantFrequency);
      QVERIFY(std::fabs(b.gain - c.wantGain) < 1e-5);
      QVERIFY(std::fabs(b.q - c.wantQ) < 1e-5);
      // The click before the key sends no change, so this single change is the key's.
      QCOMPARE(rig.changed.count(), 1);
      QCOMPARE(rig.LastRecord().frequency, static_cast<int>(c.wantFrequency));
    }
  }

  void NothingSelectedIgnoresKeysAndWheel() {
    PanelRig rig(0);
    for (int key : {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Plus}) Key(&rig.panel, key);
    // The wheel is reported consumed even with no band selected, yet nothing changes.
    QVERIFY(Wheel(&rig.panel, 120));  // consumed
    QCOMPARE(rig.changed.count(), 0);
    QVERIFY(rig.usb.Sent().empty());
  }

  void WheelStepsGainOfGainTypesOnly() {
    PanelRig rig(0);
    Press(&rig.panel, Qt::LeftButton, rig.Handle(1));
    Release(&rig.panel, Qt::LeftButton, rig.Handle(1));
    QVERIFY(Wheel(&rig.panel, 120));
    QVERIFY(Wheel(&rig.panel, 120));
    QVERIFY(Wheel(&rig.panel, -240));
    // Three wheel events give three changes, ending at 0.1 dB here.
    QCOMPARE(rig.panel.Band(1).gain, 0.1f);
    QCOMPARE(rig.changed.count(), 3);
    // Steps are added as they are: a gain between tenths (typed, or imported) keeps its
    // hundredths under the wheel and the arrow keys.
    rig.panel.SetBandGain(1, 2.35f);
    QVERIFY(Wheel(&rig.panel, 120));
    QVERIFY(std::fabs(rig.panel.Band(1).gain - 2.45f) < 1e-5);
    Key(&rig.panel, Qt::Key_Up);
    QVERIFY(std::fabs(rig.panel.Band(1).gain - 2.65f) < 1e-5);
    // A gain on a tenth stays on tenths: a hundred and fifty notches from +15 land on 0 exactly.
    rig.panel.SetBandGain(1, 15.0f);
    for (int n = 0; n < 150; ++n) Wheel(&rig.panel, -120);
    QVERIFY2(rig.panel.Band(1).gain == 0.0f, qPrintable(QString::number(rig.panel.Band(1).gain)));
    rig.panel.SetBandType(1, kEqHighPass);
    QVERIFY(!Wheel(&rig.panel, 120));  // left to the page
    // The count is 3 + 1 wheel + 1 key + 150 notches = 155, so SetBandGain and SetBandType emit no
    // BandChanged. The high-pass wheel event is refused and adds none.
    QCOMPARE(rig.changed.count(), 155);
  }

  void InformationLineGainColours() {
    const QColor green(0, 255, 0), yellow(255, 255, 0), red(255, 0, 0);
    const std::pair<float, QColor> cases[] = {{6.0f, green},    {-6.0f, green}, {6.1f, yellow},
                                              {-10.0f, yellow}, {10.1f, red},   {-10.1f, red},
                                              {0.0f, green}};
    // Gains within ±6 dB are green, up to ±10 dB yellow (so -10 is yellow), and beyond that red
    // (so 10.1 is red).
    for (const auto& [gain, colour] : cases) QCOMPARE(CEqPanel::GainTextColor(gain), colour);
  }
};

DSP_GUI_TEST(EqPanelTest, "eq_panel_test");
#include "eq_panel_test.moc"
