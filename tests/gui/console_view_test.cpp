// The ribbon's strips and their twins, the sliders' wheel and track rules, and the page area.
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QtTest>
#include <optional>

#include "app/console_page.h"
#include "app/main_window.h"
#include "app/page_area.h"
#include "app/strip_slider.h"
#include "gui_test_support.h"
#include "protocol/wire.h"

using namespace dsp;
using namespace dsp::gui;
using namespace dsp::gui::test;

namespace {
// A connected console on the simulator, after its first full read.
struct Connected : ConnectedConsole {
  using ConnectedConsole::ConnectedConsole;
  // Returns the probe's controls for one ribbon category of this window, so a test can reach
  // either twin (kInput or kOutput) by the same index.
  RibbonProbe::Controls& Cat(int c) { return RibbonProbe::Category(*window, c); }
  // Gives the text of the most recent write, or an empty string when nothing has been sent yet, so
  // an empty expectation can be compared without checking the list first.
  QString Last() const {
    const QStringList s = Sent();
    return s.isEmpty() ? QString() : s.back();
  }
};
}  // namespace

class ConsoleViewTest : public QObject {
  Q_OBJECT
 private slots:
  // Sets processor[5] to 60 and then moves the mic slider on the output twin to 80. The test
  // expects the value to be pulled back to 60 on both twins, in the model and on the wire, and the
  // limit notice to show.
  void MicLimitAppliesToBothTwins() {
    Connected f(kEnglish);
    MachineSettings m = f.ctx.machineSettings.Get();
    m.processor[5] = 60;
    f.ctx.machineSettings.Set(m);
    f.window->Ribbon().ShowCategory(kOutput);
    f.Cat(kOutput).sliders[kMic]->setValue(80);
    QCOMPARE(f.app->InfoText(), QStringLiteral("Mic vol can't over max value!"));
    QCOMPARE(f.Cat(kInput).sliders[kMic]->value(), 60);
    QCOMPARE(f.Cat(kOutput).sliders[kMic]->value(), 60);
    QCOMPARE(f.ctx.model.ModelInt({1, 14}), 60);
    // The bytes 01 and 0E in this prefix match the key {1, 14} that the model check above reads.
    QVERIFY(f.Last().startsWith("09 00 01 0E 01"));
    // The simulator keeps the volume as a float, so 60 % arrives as about 0.60 and is compared
    // within 1e-4 rather than exactly.
    QVERIFY(qAbs(BitsFloat(f.backend.sim.WireWord({1, 14})) - 0.60f) <
            1e-4f);  // the processor has 60
    // The label pads the name with spaces before the number, and it shows the held 60, not the 80
    // that was asked for.
    QCOMPARE(f.Cat(kInput).labels[kMic]->text(), QStringLiteral("Mic    Vol:  60"));
  }

  // A processor fresh from the factory allows both volumes up to 99, and before any settings
  // were read nothing limits them: the slider stays where it was put and no limit notice shows.
  void VolumesRiseOnAFreshProcessorAndBeforeAnyRead_data() {
    // When "connected" is false the fixture is started without a connection, so no machine
    // settings have been read.
    QTest::addColumn<bool>("connected");
    QTest::addColumn<int>("strip");
    QTest::addColumn<QString>("write");  // 90 % as the float 0.9 + 1e-7
    // An empty "write" means no command is expected at all, which matches the empty string the
    // test body builds when the sent list is empty.
    QTest::newRow("fresh processor, mic") << true << int(kMic) << "09 00 01 0E 01 3F 66 66 68";
    QTest::newRow("fresh processor, music") << true << int(kMusic) << "09 00 04 0C 01 3F 66 66 68";
    QTest::newRow("nothing read, mic") << false << int(kMic) << "";
    QTest::newRow("nothing read, music") << false << int(kMusic) << "";
  }
  // Each fixture sits in a std::optional so that only the one this row needs is constructed. f
  // points at whichever one was made, and the rest of the test goes only through f.
  void VolumesRiseOnAFreshProcessorAndBeforeAnyRead() {
    QFETCH(bool, connected);
    QFETCH(int, strip);
    QFETCH(QString, write);
    std::optional<Connected> online;
    std::optional<ConsoleFixture> offline;
    ConsoleFixture* f = nullptr;
    if (connected) {
      f = &online.emplace();
      // 0x63 is 99, the ceiling a fresh processor reports for both volumes, so setting 90 stays
      // below it.
      QCOMPARE(f->ctx.machineSettings.Get().processor[5], 0x63);  // what the processor reported
      QCOMPARE(f->ctx.machineSettings.Get().processor[6], 0x63);
    } else {
      f = &offline.emplace();
      // Start builds the window without a connection, leaving nothing read that could limit the
      // slider.
      f->Start();
    }
    RibbonProbe::Controls& input = RibbonProbe::Category(*f->app->Window(), kInput);
    input.sliders[strip]->setValue(90);
    // No notice appears because 90 is within the limit on a fresh processor, and with nothing read
    // there is no limit to pass.
    QCOMPARE(f->app->InfoText(), QString());
    QCOMPARE(input.sliders[strip]->value(), 90);
    QCOMPARE(RibbonProbe::Category(*f->app->Window(), kOutput).sliders[strip]->value(), 90);
    // kStrips[strip].value is the model key of the strip under test. For the mic strip this is the
    // same {1, 14} that MicLimitAppliesToBothTwins reads.
    QCOMPARE(f->ctx.model.ModelInt(kStrips[strip].value), 90);
    const QStringList sent = f->Sent();
    QCOMPARE(sent.isEmpty() ? QString() : sent.back(), write);
  }

  // Clicking the echo mute on the input twin checks it on the output twin and sets the model key
  // {2, 29} to 0. Moving the slider while muted shows "vol is mute", but the write still goes out
  // and the twin still follows.
  void MuteShowsOnBothTwinsAndWarnsButStillSends() {
    Connected f(kEnglish);
    f.Cat(kInput).mutes[kEcho]->click();
    QVERIFY(f.Cat(kOutput).mutes[kEcho]->isChecked());
    QCOMPARE(f.ctx.model.ModelInt({2, 29}), 0);
    f.Cat(kInput).sliders[kEcho]->setValue(33);
    QCOMPARE(f.app->InfoText(), QStringLiteral("vol is mute"));
    QVERIFY(f.Last().startsWith("09 00 02 1C 01"));
    QCOMPARE(f.Cat(kOutput).sliders[kEcho]->value(), 33);
    // The effect strip has no mute notice.
    f.Cat(kInput).mutes[kEffect]->click();
    // The "x" notice is put up first, so that a mute notice from the effect strip would replace
    // it. The check below finds it unchanged.
    f.app->ShowInfo("x", 1000);
    f.Cat(kInput).sliders[kEffect]->setValue(10);
    QCOMPARE(f.app->InfoText(), QStringLiteral("x"));
  }

  // Pitch 5 is written with the value byte 0A, that is 10. A wheel notch up at that end leaves the
  // value at 5 on both twins but still sends exactly one more identical write.
  void PitchWheelAtTheEndResends() {
    Connected f;
    f.Cat(kInput).pitch->setValue(5);
    QCOMPARE(f.Last(), QStringLiteral("09 00 04 15 01 00 00 00 0A"));
    const int before = f.Sent().size();
    // An angle delta of (0, 120) is one wheel notch up; WheelAndTrackMoveOneStep uses -120 for one
    // notch down.
    QWheelEvent up(QPointF(5, 5), QPointF(5, 5), {}, QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
    QApplication::sendEvent(f.Cat(kInput).pitch, &up);
    QCOMPARE(f.Cat(kInput).pitch->value(), 5);
    QCOMPARE(f.Cat(kOutput).pitch->value(), 5);
    QCOMPARE(f.Sent().size(), before + 1);
    QCOMPARE(f.Last(), QStringLiteral("09 00 04 15 01 00 00 00 0A"));
    // The pitch panel title carries the signed value after a colon: 5 is shown as "+5".
    QCOMPARE(f.Cat(kInput).panels[5]->title(), QString::fromUtf8("音乐变调:+5"));
  }

  // One step per wheel notch and per track click, for any strip; the twin follows.
  void WheelAndTrackMoveOneStep() {
    // Starting at 40, one notch down gives 39 on both twins and in the model key {3, 24}. A click
    // near the right end of the track then steps up to 40, and a click near the left end steps
    // back to 39. Each click moves one step, not to where the pointer was.
    Connected f;
    StripSlider* s = f.Cat(kInput).sliders[kReverb];
    s->SetQuiet(40);
    QWheelEvent down(QPointF(5, 5), QPointF(5, 5), {}, QPoint(0, -120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(s, &down);
    QCOMPARE(s->value(), 39);
    QCOMPARE(f.Cat(kOutput).sliders[kReverb]->value(), 39);
    QCOMPARE(f.ctx.model.ModelInt({3, 24}), 39);
    // The window is shown so that the simulated clicks land on a laid-out slider with a real width
    // and height.
    f.window->show();
    QTest::mouseClick(s, Qt::LeftButton, {}, QPoint(s->width() - 2, s->height() / 2));
    QCOMPARE(s->value(), 40);
    QTest::mouseClick(s, Qt::LeftButton, {}, QPoint(1, s->height() / 2));
    QCOMPARE(s->value(), 39);
  }

  // The output twin is built when its tab is first chosen: it then shows what the input twin
  // shows, in the window's language, and from then on both follow every change.
  void OutputTwinBuiltOnFirstShowMatchesTheInputTwin() {
    Connected f(kEnglish);
    MainWindow& w = *f.window;
    // Counts every StripSlider in the window: each twin has kSliderStrips strips plus one pitch
    // slider.
    const auto sliders = [&w] { return w.findChildren<StripSlider*>().size(); };
    QCOMPARE(sliders(), qsizetype{kSliderStrips + 1});  // the input twin's strips and pitch
    RibbonProbe::Controls& in = f.Cat(kInput);
    in.sliders[kEcho]->setValue(33);
    in.mutes[kReverb]->click();
    in.pitch->setValue(-3);
    // Selecting mode 2 here, before the output twin exists, checks that the twin copies the load
    // and save marks when it is built later.
    w.Ribbon().ShowCurrentMode(2);
    QVERIFY(in.loadItems[2]->isChecked());
    QCOMPARE(sliders(), qsizetype{kSliderStrips + 1});
    RibbonProbe::Tabs(w)->setCurrentIndex(kOutput);
    // Choosing the output tab is what builds the twin, so the count doubles only at this point.
    QCOMPARE(sliders(), qsizetype{2 * (kSliderStrips + 1)});
    RibbonProbe::Controls& out = f.Cat(kOutput);
    QVERIFY(out.page->isVisibleTo(&w));
    QVERIFY(!in.page->isVisibleTo(&w));
    for (int s = 0; s < kSliderStrips; ++s) {
      QCOMPARE(out.sliders[s]->value(), in.sliders[s]->value());
      QCOMPARE(out.labels[s]->text(), in.labels[s]->text());
    }
    QCOMPARE(out.sliders[kEcho]->value(), 33);
    QVERIFY(out.mutes[kReverb]->isChecked());
    QCOMPARE(out.pitch->value(), -3);
    QCOMPARE(out.panels[5]->title(), in.panels[5]->title());
    for (int m = 0; m < 4; ++m) {
      QCOMPARE(out.loadItems[m]->isChecked(), in.loadItems[m]->isChecked());
      QCOMPARE(out.saveItems[m]->isChecked(), in.saveItems[m]->isChecked());
    }
    // The new twin is labelled in English, the window's language, including its tooltips.
    QCOMPARE(out.mutes[kMic]->text(), QStringLiteral("Mute"));
    QCOMPARE(out.panels[6]->title(), QStringLiteral("Load"));
    QCOMPARE(out.saveFile->text(), QStringLiteral("SaveFile"));
    QVERIFY(!out.pitch->toolTip().isEmpty());
    // Moved on the output twin: the shown twin's value is written and the input twin follows.
    out.sliders[kMic]->setValue(41);
    QCOMPARE(in.sliders[kMic]->value(), 41);
    QCOMPARE(f.ctx.model.ModelInt(kStrips[kMic].value), 41);
    RibbonProbe::Tabs(w)->setCurrentIndex(kInput);
    QVERIFY(in.page->isVisibleTo(&w));
    // Going back to the input tab adds no sliders: the output twin is built only once.
    QCOMPARE(sliders(), qsizetype{2 * (kSliderStrips + 1)});  // built once
  }

  // Asking again for the page already shown returns the same object. Switching category opens
  // kOutput or kMusic; coming back to input resets musicChannelGroup from 3 to 0 and gives the
  // music page argument 0. The bypass box is enabled on the music page; on the compressor page it
  // is disabled, and so is the reset-EQ button.
  void CategorySwitchAndShowPageRules() {
    ConsoleFixture f;
    MainWindow& w = f.Start();
    ConsolePage* delay = w.ShowPage(page::kDelay, 0);
    QCOMPARE(w.ShowPage(page::kDelay, 7), delay);  // kept, no reload
    QCOMPARE(w.CurrentPage(), delay);
    f.app->Shared().musicChannelGroup = 3;
    w.Ribbon().ShowCategory(kOutput);
    QCOMPARE(w.CurrentPage()->DialogId(), page::kOutput);
    w.Ribbon().ShowCategory(kInput);
    QCOMPARE(w.CurrentPage()->DialogId(), page::kMusic);
    QCOMPARE(w.CurrentPage()->Argument(), 0);
    QCOMPARE(f.app->Shared().musicChannelGroup, 0);
    // The same page asked for with an argument is retargeted, not replaced.
    ConsolePage* music = w.CurrentPage();
    // The music page is given argument 2 in place rather than being rebuilt, so the pointer stays
    // the same.
    QCOMPARE(w.ShowPage(page::kMusic, 2), music);
    QCOMPARE(music->Argument(), 2);
    QVERIFY(w.BypassBox()->isEnabled());
    w.ShowPage(page::kCompressor, 0);
    QVERIFY(!w.BypassBox()->isEnabled());
    QVERIFY(!w.ResetEqButton()->isEnabled());
  }

  // The Chinese pitch title has a colon before the relabel and none after it. ToggleLanguage
  // switches to language 1, English. There the noise gate label is "Noisegate:" followed by 7
  // further characters.
  void RelabelWritesTheLabelFormsOfEachLanguage() {
    ConsoleFixture f;
    MainWindow& w = f.Start();
    auto& c = RibbonProbe::Category(w, kInput);
    QCOMPARE(c.labels[kReverb]->text().left(5), QString::fromUtf8("混响音量:"));
    QCOMPARE(c.panels[5]->title(), QString::fromUtf8("音乐变调:+0"));
    WindowProbe::RelabelRibbon(w);
    QCOMPARE(c.panels[5]->title(), QString::fromUtf8("音乐变调+0"));
    w.ToggleLanguage();
    QCOMPARE(f.settings->Language(), 1);
    QCOMPARE(c.mutes[kMic]->text(), QStringLiteral("Mute"));
    QCOMPARE(RibbonProbe::Tabs(w)->tabText(kOutput), QStringLiteral("Output"));
    QCOMPARE(c.labels[kNoiseGate]->text().size(), QStringLiteral("Noisegate:").size() + 7);
    QCOMPARE(w.windowTitle(), QStringLiteral("Effects Tuning Console v1.4.1"));
  }
};

// Registers the test class under the given name through the test support macro.
DSP_GUI_TEST(ConsoleViewTest, "console_view_test");
#include "console_view_test.moc"
