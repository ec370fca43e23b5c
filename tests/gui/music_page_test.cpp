// The microphone/music page in a console on a recording link: effect rows, the shifter, views,
// ports, meters and the status-bar equalizer commands, checked on the packets sent.
#include "pages/music_page.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTableWidget>
#include <QtTest>
#include <cmath>
#include <numbers>

#include "app/main_window.h"
#include "eq/eq_banks.h"
#include "gui_test_support.h"
#include "pages/music_effects.h"
#include "panel_test_support.h"
#include "protocol/wire.h"
#include "sound_test_support.h"
#include "widgets/band_editor.h"
#include "widgets/eq_panel.h"
#include "widgets/peak_meter_ctrl.h"
#include "widgets/small_eq_panel.h"

using namespace dsp;
using namespace dsp::gui;
using namespace dsp::gui::test;
using dsp::test::Bits;
using dsp::test::ParamWriteHex;

namespace {

// Opens the page registered as page::kMusic through PageRig's Show and keeps it typed as
// CDialogMusic, so each test reaches its widgets directly.
struct MusicRig : PageRig {
  MusicRig() { page = Show<CDialogMusic>(page::kMusic); }
  // Builds the expected hex of a parameter write to group g, index i, carrying v through
  // EncodeHundredths; the tests compare what was sent against these strings.
  static QString Hundredths(int g, int i, int v) {
    return QString::fromStdString(ParamWriteHex(g, i, {EncodeHundredths(v)}));
  }
  CDialogMusic* page = nullptr;
};

}  // namespace

class MusicPageTest : public QObject {
  Q_OBJECT
 private slots:
  // The page starts with an equalizer on bank code 0 and a band editor of 15 rows.
  void RegisteredAsPage313() {
    MusicRig rig;
    QVERIFY(rig.page != nullptr);
    QVERIFY(rig.page->HasEqualizer());
    QCOMPARE(rig.page->Panel()->BankCode(), 0);
    QCOMPARE(rig.page->Editor()->Rows(), 15);
  }

  // The reverb time slider runs 0..100 and shows 40ms at 0 and 5000ms at 100; each move writes the
  // same position to two keys, 3/10 and 3/11.
  void ReverbTimeWritesBothKeys() {
    MusicRig rig;
    rig.page->SelectRow(kReverbTimeRow);
    QSlider* s = rig.page->ValueSlider();
    QCOMPARE(s->minimum(), 0);
    QCOMPARE(s->maximum(), 100);
    // Drains packets sent while the page opened and the row was picked, so the comparison below
    // holds only the slider moves.
    rig.TakeSent();
    s->setValue(0);
    QCOMPARE(rig.page->ValueText()->text(), QStringLiteral("40ms"));
    s->setValue(100);
    QCOMPARE(rig.page->ValueText()->text(), QStringLiteral("5000ms"));
    // The list's third column at row 2 repeats the text shown beside the slider.
    QCOMPARE(rig.page->EffectList()->item(2, 2)->text(), QStringLiteral("5000ms"));
    QCOMPARE(rig.TakeSent(),
             QStringList({MusicRig::Hundredths(3, 10, 0), MusicRig::Hundredths(3, 11, 0),
                          MusicRig::Hundredths(3, 10, 100), MusicRig::Hundredths(3, 11, 100)}));
    // Keys on the list step the value and stop at the ends.
    Key(rig.page->EffectList(), Qt::Key_Up);
    // The slider sits at its maximum of 100, so Key_Up has nowhere to go and sends nothing.
    QVERIFY(rig.TakeSent().isEmpty());
    // Down and Left both step one place lower: 100 becomes 99, then 98, and each step writes both
    // keys.
    Key(rig.page->EffectList(), Qt::Key_Down);
    Key(rig.page->EffectList(), Qt::Key_Left);
    QCOMPARE(rig.TakeSent(),
             QStringList({MusicRig::Hundredths(3, 10, 99), MusicRig::Hundredths(3, 11, 99),
                          MusicRig::Hundredths(3, 10, 98), MusicRig::Hundredths(3, 11, 98)}));
    // Channel B in view 1.
    rig.page->SetView(1);
    // In view 1 the same row addresses channel B, whose keys are 3/22 and 3/23.
    rig.page->ValueSlider()->setValue(50);
    QCOMPARE(rig.TakeSent(),
             QStringList({MusicRig::Hundredths(3, 22, 50), MusicRig::Hundredths(3, 23, 50)}));
  }

  void WheelStepsTheFocusedControl() {
    MusicRig rig;
    rig.page->SelectRow(0);
    rig.page->ValueSlider()->setValue(50);
    rig.page->EffectList()->setFocus();
    rig.TakeSent();
    // A delta of -120 is one wheel notch down: the focused list moves the slider from 50 to 49, a
    // single write to 3/8 for row 0.
    Wheel(rig.page->EffectList()->viewport(), -120);
    QCOMPARE(rig.page->ValueSlider()->value(), 49);
    QCOMPARE(rig.TakeSent(), QStringList({MusicRig::Hundredths(3, 8, 49)}));
    // With the panel focused and a band picked, a turn anywhere on the page steps its gain.
    CEqPanel* panel = rig.page->Panel();
    panel->resize(800, 400);
    // Band 2's handle is held in plot coordinates, so the click point adds the plot's left and top
    // offsets.
    const EqBand& b = panel->Band(2);
    const QPointF at(CEqPanel::kPlotLeft + b.handleX, CEqPanel::kPlotTop + b.handleY);
    Press(panel, Qt::LeftButton, at);
    Release(panel, Qt::LeftButton, at);
    panel->setFocus();
    // The wheel turns over the slider, yet with the panel focused and band 2 picked it raises that
    // band's gain by 0.1 and leaves the slider at 49.
    Wheel(rig.page->ValueSlider(), 120);
    QCOMPARE(panel->Band(2).gain, 0.1f);
    QCOMPARE(rig.page->ValueSlider()->value(), 49);
    // Reads filter memory bank 0 back from the context, showing the gain change was sent and not
    // only drawn.
    QCOMPARE(ReadEqBand(rig.f.ctx, 0, 2).gain, 0.1f);
  }

  void EchoTimeIsMilliseconds() {
    MusicRig rig;
    rig.page->SelectRow(5);
    // Echo time shows and stores milliseconds directly: the slider range is 160..260 and 200 lands
    // as the float 200 in model cell 2/11.
    QCOMPARE(rig.page->ValueSlider()->minimum(), 160);
    QCOMPARE(rig.page->ValueSlider()->maximum(), 260);
    rig.TakeSent();
    rig.page->ValueSlider()->setValue(200);
    QCOMPARE(rig.page->ValueText()->text(), QStringLiteral("200ms"));
    QCOMPARE(rig.f.ctx.model.ModelFloat({2, 11}), 200.0f);
    const QStringList sent = rig.TakeSent();
    QCOMPARE(sent.size(), 1);
    // The header carries group 02 and index 0B, which is 11, matching the model cell above.
    QVERIFY(sent[0].startsWith(QStringLiteral("09 00 02 0B 01")));
  }

  void ShiftFrequencyWrites() {
    MusicRig rig;
    rig.page->SelectRow(kShiftRow);
    QCOMPARE(rig.page->ValueSlider()->value(), 5);  // the processor's default shift
    // Moving away and back to 5 makes the page write the full shift setting again.
    rig.page->ValueSlider()->setValue(3);
    rig.TakeSent();
    rig.page->ValueSlider()->setValue(5);
    const QString step =
        QString::fromStdString(ParamWriteHex(1, 38, {Bits(5 * 2 * std::numbers::pi / 48000.0)}));
    // A 5 Hz shift writes three keys: 1/40 (0x28) gets 0, 1/38 gets the step, and 1/39 (0x27) gets
    // 0x04B0, which is 1200 samples.
    QCOMPARE(rig.TakeSent(), QStringList({QStringLiteral("09 00 01 28 01 00 00 00 00"), step,
                                          QStringLiteral("09 00 01 27 01 00 00 04 B0")}));
    QCOMPARE(rig.page->ValueText()->text(), QStringLiteral("5Hz"));
    // Position 1 means off and writes only key 1/40 with 1, shown as 关闭 in Chinese and Off in
    // English.
    rig.page->ValueSlider()->setValue(1);
    QCOMPARE(rig.TakeSent(), QStringList({QStringLiteral("09 00 01 28 01 00 00 00 01")}));
    QCOMPARE(rig.page->ValueText()->text(), QString::fromUtf8("关闭"));
    QCOMPARE(EffectValueText(kShiftRow, 1, kEnglish), QStringLiteral("Off"));
    QCOMPARE(rig.f.ctx.model.ModelInt({1, 38}), 1);
    const uint32_t delays[] = {4800, 2800, 1800, 1200, 800, 514, 300};
    // Delay for positions 2..8; position 5 gives delays[3], 1200, the same word sent as 04 B0
    // above.
    for (int v = 2; v <= 8; ++v) QCOMPARE(ShiftDelaySamples(v), delays[v - 2]);
  }

  void MusicViewShowsChannelBDisabled() {
    MusicRig rig;
    // These cells are set straight in the model, so nothing is sent; view 2 must read its values
    // from here.
    rig.f.ctx.model.SetModelValue({3, 20}, ModelCell::Int(42));
    rig.f.ctx.model.SetModelValue({3, 8}, ModelCell::Int(7));
    rig.TakeSent();
    rig.page->ViewButton(2)->click();
    QVERIFY(rig.TakeSent().isEmpty());  // showing values writes nothing
    QCOMPARE(rig.page->View(), 2);
    // The chosen view is also kept in the application's shared state as musicChannelGroup.
    QCOMPARE(rig.f.app->Shared().musicChannelGroup, 2);
    QVERIFY(rig.page->ViewButton(2)->isChecked());
    QVERIFY(!rig.page->ViewButton(0)->isChecked());
    QCOMPARE(rig.page->EffectList()->item(0, 2)->text(), QStringLiteral("42%"));
    QVERIFY(!rig.page->EffectList()->isEnabled());
    QVERIFY(!rig.page->ValueSlider()->isEnabled());
    QVERIFY(!rig.page->ReverbThumbnail()->isEnabled());
    // View 2 switches the equalizer to kMusicBank, and its editor has 10 rows instead of 15.
    QCOMPARE(rig.page->Editor()->Rows(), 10);
    QCOMPARE(rig.page->Editor()->List()->rowCount(), 10);
    QCOMPARE(rig.page->Panel()->BankCode(), int(kMusicBank));
    rig.TakeSent();
    // With the list disabled in this view, a key press sends nothing.
    Key(rig.page->EffectList(), Qt::Key_Up);
    QVERIFY(rig.TakeSent().isEmpty());
    rig.page->ViewButton(0)->click();
    // Back in view 0, row 0 shows cell 3/8 again.
    QCOMPARE(rig.page->EffectList()->item(0, 2)->text(), QStringLiteral("7%"));
  }

  void PortsRoutingAndFourPortModels() {
    MusicRig rig;
    // The default model shows two ports only: port 2, volume 3 and meter 3 are hidden.
    QVERIFY(rig.page->PortName(2)->isHidden());
    QVERIFY(rig.page->VolumeSlider(3)->isHidden());
    QVERIFY(rig.page->Meter(3)->isHidden());
    QVERIFY(!rig.page->PortName(1)->isHidden());
    // Reporting model name KX07 and refreshing shows the extra ports and their gate sliders.
    rig.f.ctx.identity.Update([](Identity& id) { id.modelName = "KX07"; });
    rig.page->Refresh();
    QVERIFY(!rig.page->PortName(3)->isHidden());
    QVERIFY(!rig.page->GateSlider(2)->isHidden());

    rig.TakeSent();
    rig.page->ChannelButton(1, 1)->click();
    // The routing button writes two keys at once: 1/35 gets 0 and 1/62 gets 100.
    QCOMPARE(rig.TakeSent(),
             QStringList({MusicRig::Hundredths(1, 35, 0), MusicRig::Hundredths(1, 62, 100)}));
    rig.page->VolumeSlider(0)->setValue(80);
    QCOMPARE(rig.TakeSent(), QStringList({MusicRig::Hundredths(1, 4, 80)}));
    rig.page->EchoTypeButton(1)->click();
    QCOMPARE(rig.TakeSent().size(), 1);
    QCOMPARE(rig.f.ctx.model.ModelInt({2, 8}), 1);
  }

  void MetersFormatAndHardwareCodes() {
    MusicRig rig;
    StatusBlock s{};
    // Byte 0 feeds meter 0 as is (30), while byte 5 at 200 shows as 60 on meter 5, so meter levels
    // are not always plain copies.
    s[0] = 30;
    s[5] = 200;
    // Byte 7 is the input format code; 0xF3 is shown as DTS-CD.
    s[7] = 0xF3;
    // Status bytes 16, 22, 20, 19, 18 and 17 become hardware codes 0..5 in that order; each holds
    // 0xA0 plus its index so a swap would show.
    const int from[6] = {16, 22, 20, 19, 18, 17};
    for (int i = 0; i < 6; ++i) s[from[i]] = static_cast<uint8_t>(0xA0 + i);
    rig.f.ctx.status.Set(s);
    rig.page->MeterTick();
    QCOMPARE(rig.page->Meter(0)->Band(0).level, 30);
    QCOMPARE(rig.page->Meter(5)->Band(0).level, 60);
    QCOMPARE(rig.page->FormatLabel()->text(), QStringLiteral("DTS-CD"));
    for (int i = 0; i < 6; ++i) QCOMPARE(rig.f.app->Shared().hardwareCodes[size_t(i)], 0xA0 + i);
    // The input-board description of the version reply is not touched by the meters.
    for (uint8_t b : rig.f.ctx.identity.Get().inputBoard) QCOMPARE(int(b), 0);
    s[7] = 0x0B;  // 11: no such format, the label keeps its text
    rig.f.ctx.status.Set(s);
    rig.page->MeterTick();
    QCOMPARE(rig.page->FormatLabel()->text(), QStringLiteral("DTS-CD"));
  }

  // Every meter shows its dB scale and says, in the console's language, what its number is.
  void MetersExplainTheirScale() {
    MusicRig rig;
    for (int i = 0; i < 6; ++i) {
      QVERIFY(rig.page->Meter(i)->ScaleShown());
      QVERIFY(rig.page->Meter(i)->toolTip().contains(QString::fromUtf8("峰值")));
    }
    rig.f.app->SetLanguage(kEnglish);
    // Changing the language does not retitle widgets that already exist; Relabel must run before
    // the tooltips change.
    rig.page->Relabel();
    for (int i = 0; i < 6; ++i)
      QVERIFY(rig.page->Meter(i)->toolTip().contains(QStringLiteral("the peak")));
  }

  // The switch beside the meters runs the same level polling as the About box's hidden one: on,
  // the processor is asked for its status and the meters move; off, it is asked no more and
  // the meters are drawn as off rather than as silence.
  void LevelSwitchStartsAndStopsPolling() {
    MusicRig rig;
    WindowProbe::ConnectionTail(*rig.window, 100);  // the polling timers run from here on
    // The connection's full read holds the link busy (no polls) until it ends.
    QTRY_VERIFY_WITH_TIMEOUT(rig.f.backend.Sync().Completed() >= 1 && rig.f.backend.Sync().Idle(),
                             20000);
    QCheckBox* level = rig.page->LevelSwitch();
    QCOMPARE(level->text(), QString::fromUtf8("电平显示"));
    QVERIFY(level->isVisibleTo(rig.page));
    QVERIFY(!level->isChecked());
    // Counts the 0x0E commands the simulator has received, the status polls this test watches for.
    const auto polls = [&] { return rig.f.backend.sim.CountOf(0x0E); };
    // True once any meter shows a positive level while not drawn as off, meaning real status data
    // arrived.
    const auto moving = [&] {
      for (int i = 0; i < 6; ++i)
        if (rig.page->Meter(i)->Band(0).level > 0 && !rig.page->Meter(i)->Off()) return true;
      return false;
    };
    for (int i = 0; i < 6; ++i) QVERIFY(rig.page->Meter(i)->Off());

    const uint64_t before = polls();
    level->click();
    QVERIFY(rig.f.app->Shared().peakPolling);
    // Two polls rather than one show the timer keeps running and that it was not a single request.
    QTRY_VERIFY_WITH_TIMEOUT(polls() >= before + 2, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(moving(), 10000);

    level->click();
    QVERIFY(!rig.f.app->Shared().peakPolling);
    // Switching off draws every meter as off at once, without waiting for another poll.
    for (int i = 0; i < 6; ++i) QVERIFY(rig.page->Meter(i)->Off());
    const uint64_t stopped = polls();
    WindowProbe::OnLevelPoll(*rig.window);  // what timer 3 runs
    QCOMPARE(polls(), stopped);

    // The About box's switch is the same flag: the page follows it.
    rig.f.app->SetPeakPolling(true);
    // The page follows the shared flag through the event loop, so the check waits for the switch
    // to turn on.
    QTRY_VERIFY_WITH_TIMEOUT(level->isChecked(), 5000);
    QVERIFY(!rig.page->Meter(0)->Off());
    rig.f.app->SetLanguage(kEnglish);
    // The English strings come from the language table, which must load before Relabel can show
    // them.
    QVERIFY(rig.f.app->LoadLanguageTable());
    rig.page->Relabel();
    QCOMPARE(level->text(), QStringLiteral("Level meters"));
  }

  void ThumbnailsOpenTheEffectsPage() {
    MusicRig rig;
    std::vector<std::pair<int, int>> opened;
    QObject::connect(rig.page, &ConsolePage::NavigationRequested,
                     [&](int id, int arg) { opened.emplace_back(id, arg); });
    const auto click = [](QWidget* w) {
      Press(w, Qt::LeftButton, QPointF(5, 5));
      Release(w, Qt::LeftButton, QPointF(5, 5));
    };
    // In view 0 the echo thumbnail asks for the effects page with argument 2.
    click(rig.page->EchoThumbnail());
    rig.page->SetView(1);
    click(rig.page->ReverbThumbnail());
    rig.page->SetView(2);
    // In view 2 the echo thumbnail asks for nothing, so only two requests are recorded.
    click(rig.page->EchoThumbnail());
    QCOMPARE(opened, (std::vector<std::pair<int, int>>{{page::kEffects, 2}, {page::kEffects, 1}}));
  }

  void BypassAndResetForTheStatusBar() {
    MusicRig rig;
    rig.TakeSent();
    QVERIFY(!rig.page->BypassChecked());
    rig.page->ToggleBypass();
    // The first toggle writes key 1/33 with 1 and marks bypass on both the page and its panel.
    QCOMPARE(rig.TakeSent(), QStringList({QString::fromStdString(ParamWriteHex(1, 33, {1}))}));
    QVERIFY(rig.page->BypassChecked());
    QVERIFY(rig.page->Panel()->Bypass());
    rig.page->ToggleBypass();
    QVERIFY(!rig.page->Panel()->Bypass());

    // Band 4 is raised and sent first so the reset has a change to undo.
    rig.page->Panel()->Model().MutableBand(4).gain = 6;
    rig.page->Panel()->Model().SendBand(rig.f.ctx, 4);
    rig.TakeSent();
    rig.page->ResetEqualizer();
    QCOMPARE(rig.TakeSent().size(), 30);  // 15 bands: coefficients and record each
    QCOMPARE(rig.page->Panel()->Band(4).gain, 0.0f);
    // The reset also clears the editor's selection, leaving no band picked.
    QCOMPARE(rig.page->Editor()->Selected(), -1);
  }
};

DSP_GUI_TEST(MusicPageTest, "music_page_test");
#include "music_page_test.moc"
