// The effects page in a console on the simulator: the four modes with their banks, bypass keys
// and titles, switching modes in place, and the way back to the microphone page's view.
#include "pages/effects_page.h"

#include <QLabel>
#include <QToolButton>
#include <QtTest>

#include "app/main_window.h"
#include "gui_test_support.h"
#include "pages/music_page.h"
#include "panel_test_support.h"
#include "widgets/band_editor.h"
#include "widgets/eq_panel.h"
#include "widgets/eq_section.h"
#include "widgets/small_eq_panel.h"

using namespace dsp;
using namespace dsp::gui;
using namespace dsp::gui::test;

namespace {

// What showing a mode sends stays for the next TakeSent.
struct EffectsRig : PageRig {
  // Returns null when the page shown for kEffects is not a CDialogEfx, which the callers catch
  // with QVERIFY or by dereferencing.
  CDialogEfx* Show(int mode) {
    return qobject_cast<CDialogEfx*>(window->ShowPage(page::kEffects, mode));
  }
};

}  // namespace

class EffectsPageTest : public QObject {
  Q_OBJECT
 private slots:
  // The table is indexed by mode, so its row order matters: modes 0 to 3 map to banks 4, 5, 2 and
  // 3, with a Chinese title first and an English one after the language switch.
  void ModesPickBankBypassAndTitle() {
    struct Case {
      int bank;
      QString bypassWrite;  // the bypass key switched on
      const char* zh;
      const char* en;
    } cases[] = {
        {4, "09 00 03 07 01 00 00 00 01", "混响均衡 - 话筒通道A", "Reverb EQ - Mic channel A"},
        {5, "09 00 03 13 01 00 00 00 01", "混响均衡 - 话筒通道B", "Reverb EQ - Mic channel B"},
        {2, "09 00 02 07 01 00 00 00 01", "回声均衡 - 话筒通道A", "Echo EQ - Mic channel A"},
        {3, "09 00 02 15 01 00 00 00 01", "回声均衡 - 话筒通道B", "Echo EQ - Mic channel B"},
    };
    for (int mode = 0; mode < 4; ++mode) {
      // A fresh rig per mode keeps the bypass state and the queued writes of one mode from
      // reaching the next.
      EffectsRig rig;
      CDialogEfx* page = rig.Show(mode);
      QVERIFY(page != nullptr);
      QCOMPARE(page->Equalizer()->Bank(), cases[mode].bank);
      // The section's bank and its panel's bank code must agree for every mode.
      QCOMPARE(page->Equalizer()->Panel()->BankCode(), cases[mode].bank);
      QCOMPARE(page->Equalizer()->Editor()->Rows(), 7);
      QCOMPARE(page->TitleLabel()->text(), QString::fromUtf8(cases[mode].zh));
      QVERIFY(!page->BypassChecked());
      page->ToggleBypass();
      // The whole sent list is compared, so the toggle must produce exactly this one write and
      // nothing else.
      QCOMPARE(rig.TakeSent(), QStringList({cases[mode].bypassWrite}));
      QVERIFY(page->BypassChecked());
      // The language changes on the window, and the shown page's title must follow without being
      // shown again.
      rig.window->ToggleLanguage();
      QCOMPARE(page->TitleLabel()->text(), QString::fromUtf8(cases[mode].en));
    }
  }

  // A second Show returns the same page object, now in mode 2 with bank 2 and that mode's title.
  void AskedAgainSwitchesInPlace() {
    EffectsRig rig;
    CDialogEfx* page = rig.Show(0);
    QCOMPARE(rig.Show(2), page);
    QCOMPARE(page->Mode(), 2);
    QCOMPARE(page->Equalizer()->Bank(), 2);
    QCOMPARE(page->TitleLabel()->text(), QString::fromUtf8("回声均衡 - 话筒通道A"));
    QCOMPARE(rig.Show(9)->Mode(), 3);  // out of range: the last mode
  }

  // A click on the echo thumbnail in music view 1 opens effects mode 3 on bank 3, and Return
  // brings back view 1. QTRY waits because the page switch may happen later in the event loop.
  void ReturnsToTheMicrophoneView() {
    EffectsRig rig;
    auto* music = qobject_cast<CDialogMusic*>(rig.window->ShowPage(page::kMusic, 1));
    QVERIFY(music != nullptr);
    emit music->EchoThumbnail()->Clicked();
    QTRY_COMPARE(rig.window->CurrentPage()->DialogId(), page::kEffects);
    auto* page = qobject_cast<CDialogEfx*>(rig.window->CurrentPage());
    QCOMPARE(page->Mode(), 3);
    QCOMPARE(page->Equalizer()->Bank(), 3);
    page->ReturnButton()->click();
    QTRY_COMPARE(rig.window->CurrentPage()->DialogId(), page::kMusic);
    QCOMPARE(qobject_cast<CDialogMusic*>(rig.window->CurrentPage())->View(), 1);
  }

  // The page must first be laid out wider than 1300 px. Then the button sits 2 px below the top
  // and 2 px in from the last column, which is width - 1.
  void ReturnButtonSitsAtTheTopRight() {
    EffectsRig rig;
    CDialogEfx* page = rig.Show(1);
    rig.window->resize(1366, 768);
    rig.window->show();
    QTRY_VERIFY(page->width() > 1300);
    const QRect r = page->ReturnButton()->geometry();
    QCOMPARE(r.top(), 2);
    QCOMPARE(page->width() - 1 - r.right(), 2);
  }
};

DSP_GUI_TEST(EffectsPageTest, "effects_page_test");
#include "effects_page_test.moc"
