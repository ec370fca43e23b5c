// Fitting a bank to a measurement from the equalizer panel's bank menu: figures and curves
// before anything is sent, Apply as one undo step, Cancel, settings and refused files.
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>

#include "eq/eq_banks.h"
#include "eq/response_fit.h"
#include "gui_test_support.h"
#include "panel_test_support.h"
#include "presets/edit_history.h"
#include "sound_test_support.h"
#include "widgets/band_editor.h"
#include "widgets/eq_panel.h"
#include "widgets/measurement_fit_window.h"

using namespace dsp;
using namespace dsp::gui;
using namespace dsp::gui::test;
using dsp::test::UsbRig;

namespace {

// A measurement a few known bands would correct: a mode at 60 Hz and a dip at 2 kHz on 85 dB.
QByteArray RoomMeasurement() {
  // Both entries are peaking bands, at 60 Hz and 2 kHz; BandsDb sums their response at each
  // frequency, so the fit has a known room to undo.
  const std::vector<FittedBand> room = {{kEqPeaking, 60, 7, 5}, {kEqPeaking, 2000, -4, 2}};
  // Lines starting with '*' are header lines that the reader skips, as the target and backwards
  // files below also show; the data lines are frequency, space, level.
  QByteArray text = "* Measurement data measured by REW V5.20.13\r\n* Freq(Hz) SPL(dB)\r\n";
  // The frequency steps by 1/24 octave in log2, from 15 Hz to just under 22 kHz; that is 10.52
  // octaves, so about 253 points, far above the ten the reader requires.
  for (double lf = std::log2(15.0); lf < std::log2(22000.0); lf += 1.0 / 24) {
    const double f = std::exp2(lf);
    text += QByteArray::number(f, 'f', 3) + ' ' +
            QByteArray::number(85 + BandsDb(room, f), 'f', 3) + "\r\n";
  }
  return text;
}

// A bare panel and band editor on a USB rig. The menu runner is replaced so that opening the bank
// menu always picks the fit command, which then asks for its file through the scripted dialogs.
struct FitRig {
  explicit FitRig(int bank, int rows) {
    panel.resize(800, 400);
    editor.SetDialogs(&dialogs);
    editor.BuildList(rows);
    editor.LoadBank(bank);
    // Records the items the menu would show and returns the fit command, so no popup is run.
    panel.SetMenuRunner([this](const auto& items, QPoint) {
      offered = items;
      return int(CEqPanel::kFitCommand);
    });
  }
  // Returns the path even when the file could not be opened, so a later refusal shows up in the
  // test's assertions.
  QString Write(const char* name, const QByteArray& text) {
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(text);
    return path;
  }
  // A right click in the lower right of the 800x400 panel; through the menu runner above it goes
  // straight to the fit.
  void OpenBankMenu() {
    Press(&panel, Qt::RightButton, QPointF(700, 380));
    Release(&panel, Qt::RightButton, QPointF(700, 380));
  }
  QTemporaryDir dir;
  UsbRig usb;
  ScriptedDialogs dialogs;
  CEqPanel panel;
  // Declared after usb and panel so that both are built before the editor binds to them;
  // reordering the members would hand it unconstructed objects.
  BandEditor editor{usb.ctx, panel};
  std::vector<std::pair<int, QString>> offered;
};

}  // namespace

class MeasurementFitTest : public QObject {
  Q_OBJECT
 private slots:
  // No file is queued, so each language opens one file question that is cancelled; hence two file
  // dialogs in all, no window and nothing sent.
  void MenuOffersTheFitInBothLanguages() {
    FitRig rig(kMicBankA, 15);
    for (const auto& [language, text] :
         {std::pair{kChinese, QString::fromUtf8("按测量拟合…")},
          std::pair{kEnglish, QString::fromUtf8("Fit to measurement…")}}) {
      rig.editor.SetLanguage(language);
      rig.OpenBankMenu();  // no file given: the question is cancelled
      // Four items: import at index 2 and fit at index 3, each labelled in the current language.
      QCOMPARE(rig.offered.size(), size_t{4});
      QCOMPARE(rig.offered[2].first, int(CEqPanel::kImportCommand));
      QCOMPARE(rig.offered[3].first, int(CEqPanel::kFitCommand));
      QCOMPARE(rig.offered[3].second, text);
    }
    QCOMPARE(rig.dialogs.fileDialogs, 2);
    QVERIFY(rig.editor.FitWindow() == nullptr);
    QVERIFY(rig.usb.Sent().empty());
  }

  void CurvesAndFiguresFirstThenApplyWritesEveryBand() {
    FitRig rig(8, 10);  // CH2 EQ: nine ordinary bands, crossover band 9 with sections
    rig.editor.SetLanguage(kEnglish);
    // A snapshot of the filter memory, used below to prove that the crossover band's records are
    // untouched.
    const FilterMemory before = rig.usb.ctx.model.Filter();
    rig.dialogs.files.push_back(rig.Write("room.txt", RoomMeasurement()));
    rig.OpenBankMenu();
    MeasurementFitWindow* window = rig.editor.FitWindow();
    QVERIFY(window != nullptr);
    const ResponseFitResult& fit = window->Result();
    QVERIFY(fit.Ok());
    // The fit must cut the deviation from over 1 dB RMS to under 0.3 dB.
    QVERIFY(fit.rmsAfter < 0.3);
    QVERIFY(fit.rmsBefore > 1.0);
    QVERIFY(window->Figures()->text().startsWith(QStringLiteral("Before: ")));
    QVERIFY(window->Figures()->text().contains(QStringLiteral("\nAfter: ")));
    QVERIFY(window->Figures()->text().contains(QStringLiteral("Level offset: +8")));
    QCOMPARE(window->BandList()->count(), 9);
    // Measurement, target and prediction over the bank's curve; nothing leaves before Apply.
    QCOMPARE(rig.panel.Overlay().size(), size_t{3});
    QCOMPARE(rig.panel.Overlay()[0].points.size(), fit.frequency.size());
    QVERIFY(rig.usb.Sent().empty());
    // Before Apply the panel's first band still shows its 31 Hz.
    QCOMPARE(rig.panel.Band(0).frequency, 31.0f);

    const std::vector<FittedBand> bands = fit.bands;
    window->ApplyButton()->click();
    // Apply sends 18 messages, of which RecordWrites counts 9: one record write per ordinary band.
    QCOMPARE(int(rig.usb.Sent().size()), 18);
    QCOMPARE(int(RecordWrites(rig.usb.Sent()).size()), 9);
    const FilterMemory after = rig.usb.ctx.model.Filter();
    // The records from band 9 up to band 13 of bank 8 (the crossover band and its sections) must
    // equal the snapshot.
    for (int i = BandRecordOffset(8, 9); i < BandRecordOffset(8, 13); ++i)
      QCOMPARE(after[i], before[i]);
    for (int n = 0; n < 9; ++n) {
      const DecodedBand stored = ReadEqBand(rig.usb.ctx, 8, n);
      QCOMPARE(stored.type, bands[size_t(n)].type);
      QCOMPARE(stored.frequency, bands[size_t(n)].frequency);
      QCOMPARE(stored.gain, bands[size_t(n)].gain);
      QCOMPARE(rig.panel.Band(n).frequency, float(bands[size_t(n)].frequency));
    }
    // The window closes after Apply, which the test has to wait for; its curves leave with it.
    QTRY_VERIFY(rig.editor.FitWindow() == nullptr);
    QVERIFY(rig.panel.Overlay().empty());
  }

  void FitIsOneUndoStep() {
    FitRig rig(kMusicBank, 10);
    UndoHistory& history = rig.usb.ctx.history;
    // Without this the history records nothing, and UndoCount would stay 0.
    history.EnableForThisThread();
    const FilterMemory before = rig.usb.ctx.model.Filter();
    rig.dialogs.files.push_back(rig.Write("room.txt", RoomMeasurement()));
    rig.OpenBankMenu();
    QVERIFY(rig.editor.FitWindow() != nullptr);
    rig.editor.FitWindow()->ApplyButton()->click();
    // All the band writes from one Apply make a single undo step, and one undo restores the whole
    // filter.
    QCOMPARE(history.UndoCount(), size_t{1});
    QVERIFY(rig.usb.ctx.model.Filter() != before);
    QVERIFY(UndoEdit(rig.usb.ctx));
    QCOMPARE(rig.usb.ctx.model.Filter(), before);
  }

  void CancelSendsNothingAndTakesTheCurvesAway() {
    FitRig rig(kMusicBank, 10);
    rig.dialogs.files.push_back(rig.Write("room.txt", RoomMeasurement()));
    rig.OpenBankMenu();
    QVERIFY(rig.editor.FitWindow() != nullptr);
    QVERIFY(!rig.panel.Overlay().empty());
    // The window goes away asynchronously; Cancel sends nothing and leaves the panel's band as it
    // was.
    rig.editor.FitWindow()->CancelButton()->click();
    QTRY_VERIFY(rig.editor.FitWindow() == nullptr);
    QVERIFY(rig.panel.Overlay().empty());
    QVERIFY(rig.usb.Sent().empty());
    QCOMPARE(rig.panel.Band(0).frequency, 31.0f);
  }

  // A changed setting disables Apply until the next fit; the fit then follows the settings.
  void SettingsAndTargets() {
    FitRig rig(kRecordBank, 5);
    rig.editor.SetLanguage(kEnglish);
    rig.dialogs.files.push_back(rig.Write("room.txt", RoomMeasurement()));
    rig.OpenBankMenu();
    MeasurementFitWindow* w = rig.editor.FitWindow();
    QVERIFY(w != nullptr);
    QVERIFY(w->ApplyButton()->isEnabled());
    // Each change disables Apply and replaces the figures; only Fit enables Apply again.
    w->BandsBox()->setValue(2);
    w->MaxBoostBox()->setValue(0);
    w->LowBox()->setValue(40);
    w->HighBox()->setValue(8000);
    QVERIFY(!w->ApplyButton()->isEnabled());
    QCOMPARE(w->Figures()->text(), QStringLiteral("Settings changed: press Fit."));
    w->FitButton()->click();
    QVERIFY(w->ApplyButton()->isEnabled());
    // Two bands, no boost and 40 Hz to 8 kHz: every frequency lies in that range and no gain
    // exceeds 0 dB.
    QCOMPARE(w->Result().fitted, 2);
    QVERIFY(w->Result().frequency.front() >= 40 && w->Result().frequency.back() <= 8000);
    for (const FittedBand& b : w->Result().bands) QVERIFY(b.gain <= 0.0f);
    // Of the five rows only two are fitted, so the last row is marked flat.
    QCOMPARE(w->BandList()->item(4)->text().endsWith(QStringLiteral(" (flat)")), true);

    // A refused target file is told; the target stays flat.
    rig.dialogs.files.push_back(rig.Write("bad.txt", "20 1\n10 1\n"));
    w->TargetFileButton()->click();
    QCOMPARE(
        rig.dialogs.messages.back().text,
        QStringLiteral("bad.txt: line 2: the frequencies do not increase (10 Hz after 20 Hz)"));
    QCOMPARE(w->TargetBox()->currentIndex(), int(MeasurementFitWindow::kFlat));
    // A house curve target moves the level offset by the curve's mean over the range.
    const double flatOffset = w->Result().levelOffset;
    rig.dialogs.files.push_back(rig.Write("house.txt", "* house\n20 6\n20000 6\n"));
    w->TargetFileButton()->click();
    QCOMPARE(w->TargetBox()->currentIndex(), int(MeasurementFitWindow::kTargetFile));
    w->FitButton()->click();
    QVERIFY(std::fabs(w->Result().levelOffset - (flatOffset - 6)) < 1e-6);
    QVERIFY(rig.usb.Sent().empty());
  }

  void RefusedMeasurementsAreToldAndNothingIsSent() {
    FitRig rig(kRecordBank, 5);
    const QString few = rig.Write("few.txt", "20 1\n30 1\n40 1\n");
    const QString backwards = rig.Write("backwards.frd", "* x\n20 1\n30 1\n25 1\n");
    rig.editor.SetLanguage(kEnglish);
    for (const auto& [path, text] :
         {std::pair{few, "few.txt: too few points (3, at least 10)"},
          std::pair{
              backwards,
              "backwards.frd: line 4: the frequencies do not increase (25 Hz after 30 Hz)"}}) {
      rig.dialogs.files.push_back(path);
      rig.OpenBankMenu();
      // A refused file opens no window, and the box carries the fit's own caption.
      QVERIFY(rig.editor.FitWindow() == nullptr);
      QCOMPARE(rig.dialogs.messages.back().text, QString::fromUtf8(text));
      QCOMPARE(rig.dialogs.messages.back().caption, QStringLiteral("Fit to measurement"));
    }
    // The same refusal in Chinese, with a translated caption.
    rig.editor.SetLanguage(kChinese);
    rig.dialogs.files.push_back(few);
    rig.OpenBankMenu();
    QCOMPARE(rig.dialogs.messages.back().text,
             QString::fromUtf8("few.txt: 点数太少（3 个，至少 10 个）"));
    QCOMPARE(rig.dialogs.messages.back().caption, QString::fromUtf8("按测量拟合"));
    QVERIFY(rig.usb.Sent().empty());
  }
};

DSP_GUI_TEST(MeasurementFitTest, "measurement_fit_test");
#include "measurement_fit_test.moc"
