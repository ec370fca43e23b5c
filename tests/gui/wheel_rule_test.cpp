// The wheel rule, the same in every window: a notch (120) moves a control one position, and a
// high-resolution turn moves it once its deltas add up to a notch.
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QTableWidget>
#include <QtTest>

#include "app/console_page.h"
#include "app/console_ribbon.h"
#include "app/main_window.h"
#include "app/strip_slider.h"
#include "gui_test_support.h"
#include "pages/delay_page.h"
#include "pages/music_page.h"
#include "panel_test_support.h"
#include "widgets/eq_panel.h"
#include "widgets/up_down.h"

using namespace dsp;
using namespace dsp::gui;
using namespace dsp::gui::test;

namespace {

QString Name(const QWidget* w) {
  return QStringLiteral("%1 #%2").arg(QString::fromLatin1(w->metaObject()->className()),
                                      w->property(kControlIdProperty).toString());
}

// Three deltas of 40 over `over`, then one notch; `position` reads the control. Returns what
// went wrong, empty when the control moved exactly one position after the third 40 and one more
// after the notch.
QString TurnMovesOnePosition(QWidget* over, const std::function<double()>& position,
                             double onePosition) {
  const double start = position();
  Wheel(over, 40);
  Wheel(over, 40);
  if (position() != start) return QStringLiteral("moved before the deltas made a notch");
  Wheel(over, 40);
  if (std::abs(position() - (start + onePosition)) > 1e-4)
    return QStringLiteral("three deltas of 40: %1 -> %2").arg(start).arg(position());
  Wheel(over, 120);
  if (std::abs(position() - (start + 2 * onePosition)) > 1e-4)
    return QStringLiteral("one notch more: %1 -> %2").arg(start).arg(position());
  return {};
}

void Focus(QWidget* w) {
  w->setFocus();
  QTRY_VERIFY(w->hasFocus());
}

}  // namespace

class WheelRuleTest : public QObject {
  Q_OBJECT
 private slots:
  void EverySliderAndPanelOfEveryPage_data() {
    QTest::addColumn<int>("page");
    for (const PageInfo& p : RegisteredPages()) QTest::newRow(p.className) << p.id;
  }
  void EverySliderAndPanelOfEveryPage() {
    QFETCH(int, page);
    ConsoleFixture f;
    MainWindow& window = f.Start();
    window.show();
    QApplication::setActiveWindow(&window);
    ConsolePage* p = window.ShowPage(page, 0);
    QVERIFY(p);

    // A picked band: the band editor's sliders are shown, and the panel has a band to step.
    auto* panel = p->findChild<CEqPanel*>();
    if (panel) {
      const QPointF handle(CEqPanel::kPlotLeft + panel->Band(1).handleX,
                           CEqPanel::kPlotTop + panel->Band(1).handleY);
      Press(panel, Qt::LeftButton, handle);
      Release(panel, Qt::LeftButton, handle);
      QCOMPARE(panel->Selected(), 1);
    }
    // Every delay row switched on in the high-frequency mode: its crossover slider is enabled.
    if (auto* delay = qobject_cast<CDelayDlg*>(p)) {
      for (int k = 0; k < CDelayDlg::kOutputs; ++k) {
        if (!delay->RowAt(k).on->isChecked()) delay->RowAt(k).on->click();
        delay->RowAt(k).highFrequency->click();
      }
    }
    QApplication::processEvents();

    int checked = 0;
    for (QSlider* s : p->findChildren<QSlider*>()) {
      if (!s->isVisibleTo(p) || !s->isEnabled()) continue;
      s->setValue(s->minimum() + (s->maximum() - s->minimum()) / 2);
      Focus(s);
      const QString fault = TurnMovesOnePosition(
          s, [s] { return double(s->value()); }, s->singleStep());
      QVERIFY2(fault.isEmpty(), qPrintable(Name(s) + QStringLiteral(": ") + fault));
      ++checked;
    }

    if (panel) {
      Focus(panel);
      const QString fault = TurnMovesOnePosition(
          panel, [panel] { return double(panel->Band(1).gain); }, 0.1);
      QVERIFY2(fault.isEmpty(), qPrintable(QStringLiteral("equalizer panel: ") + fault));
    }
    if (auto* delay = qobject_cast<CDelayDlg*>(p)) {
      for (int k = 0; k < CDelayDlg::kOutputs; ++k) {
        const CDelayDlg::Row& r = delay->RowAt(k);
        if (!r.edit->isEnabled()) continue;
        Focus(r.edit);
        const QString fault = TurnMovesOnePosition(
            r.edit, [&r] { return double(r.spin->Position()); }, 1);
        QVERIFY2(fault.isEmpty(), qPrintable(QStringLiteral("delay edit %1: ").arg(k) + fault));
        ++checked;
      }
    }
    if (auto* music = qobject_cast<CDialogMusic*>(p)) {
      music->SelectRow(0);
      QSlider* value = music->ValueSlider();
      value->setValue(value->minimum() + 1);
      Focus(music->EffectList());
      const QString fault = TurnMovesOnePosition(
          music->EffectList()->viewport(), [value] { return double(value->value()); }, 1);
      QVERIFY2(fault.isEmpty(), qPrintable(QStringLiteral("effect list: ") + fault));
    }
    QVERIFY(checked > 0);
  }

  // The ribbon moves the strip under the pointer, both twins.
  void RibbonStrips() {
    ConsoleFixture f;
    MainWindow& window = f.Start();
    RibbonProbe::Controls& shown = RibbonProbe::Shown(window);
    RibbonProbe::Controls& twin =
        RibbonProbe::Category(window, 1 - window.Ribbon().ShownCategory());
    for (int s = 0; s < kSliderStrips; ++s) {
      StripSlider* slider = shown.sliders[s];
      slider->SetQuiet(slider->minimum() + 10);
      const QString fault = TurnMovesOnePosition(
          slider, [slider] { return double(slider->value()); }, 1);
      QVERIFY2(fault.isEmpty(), qPrintable(QStringLiteral("strip %1: ").arg(s) + fault));
      QCOMPARE(twin.sliders[s]->value(), slider->value());
    }
    StripSlider* pitch = shown.pitch;
    pitch->SetQuiet(-4);
    const QString fault = TurnMovesOnePosition(
        pitch, [pitch] { return double(pitch->value()); }, 1);
    QVERIFY2(fault.isEmpty(), qPrintable(QStringLiteral("pitch: ") + fault));
  }
};

DSP_GUI_TEST(WheelRuleTest, "wheel_rule_test");
#include "wheel_rule_test.moc"
