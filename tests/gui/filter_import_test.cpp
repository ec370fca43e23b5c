// Importing a filter file from the equalizer panel's bank menu: the report before anything is
// sent, Apply and Cancel, refused files, and the imported bands on the panel and in the list.
#include <fcntl.h>
#include <unistd.h>

#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

#include "app/console_page.h"
#include "app/main_window.h"
#include "eq/eq_banks.h"
#include "gui_test_support.h"
#include "panel_test_support.h"
#include "presets/edit_history.h"
#include "protocol/param_keys.h"
#include "protocol/write_path.h"
#include "sound_test_support.h"
#include "widgets/band_editor.h"
#include "widgets/eq_panel.h"
#include "widgets/filter_import_window.h"

using namespace dsp;
using namespace dsp::gui;
using namespace dsp::gui::test;
using dsp::test::UsbRig;

namespace {

QString Sample(const char* name) {
  return QStringLiteral(DSP_SOURCE_DIR "/tests/filters/") + QString::fromLatin1(name);
}

struct ImportRig {
  explicit ImportRig(int bank, int rows) {
    panel.resize(800, 400);
    editor.SetDialogs(&dialogs);
    editor.BuildList(rows);
    editor.LoadBank(bank);
    panel.SetMenuRunner([this](const auto& items, QPoint) {
      offered = items;
      return int(CEqPanel::kImportCommand);
    });
  }
  // The bank menu, from a right click on an empty place of the plot.
  void OpenBankMenu() {
    Press(&panel, Qt::RightButton, QPointF(700, 380));
    Release(&panel, Qt::RightButton, QPointF(700, 380));
  }
  UsbRig usb;
  ScriptedDialogs dialogs;
  CEqPanel panel;
  BandEditor editor{usb.ctx, panel};
  std::vector<std::pair<int, QString>> offered;
};

}  // namespace

class FilterImportTest : public QObject {
  Q_OBJECT
 private slots:
  void MenuOffersTheImportInBothLanguages() {
    ImportRig rig(kMicBankA, 15);
    for (const auto& [language, text] :
         {std::pair{kChinese, QString::fromUtf8("导入滤波器…")},
          std::pair{kEnglish, QString::fromUtf8("Import filters…")}}) {
      rig.editor.SetLanguage(language);
      rig.OpenBankMenu();                       // no file given: the question is cancelled
      QCOMPARE(rig.offered.size(), size_t{4});  // copy, paste, import, fit
      QCOMPARE(rig.offered[2].first, int(CEqPanel::kImportCommand));
      QCOMPARE(rig.offered[2].second, text);
    }
    QCOMPARE(rig.dialogs.fileDialogs, 2);
    QVERIFY(rig.editor.ImportWindow() == nullptr);
    QVERIFY(rig.usb.Sent().empty());
  }

  void ReportFirstThenApplyWritesEveryBand() {
    ImportRig rig(8, 10);  // CH2 EQ: nine ordinary bands, crossover band 9 with sections
    rig.editor.SetLanguage(kEnglish);
    const FilterMemory before = rig.usb.ctx.model.Filter();
    rig.dialogs.files.push_back(Sample("rew_two_lists.txt"));
    rig.OpenBankMenu();
    FilterImportWindow* window = rig.editor.ImportWindow();
    QVERIFY(window != nullptr);
    QCOMPARE(window->Report()->item(0)->text(),
             QStringLiteral("File: REW filter settings, 11 filters"));
    QCOMPARE(window->Report()->item(2)->text(),
             QStringLiteral("Filter 1 (line 10, PK): band 1: PEQ 64 Hz -5.0 dB Q 4.000, changed; "
                            "frequency 63.8 Hz rounded to 64 Hz"));
    QCOMPARE(window->Report()->count(), 14);
    QVERIFY(rig.usb.Sent().empty());  // nothing leaves before Apply
    QCOMPARE(rig.panel.Band(0).frequency, 31.0f);

    window->ApplyButton()->click();
    // Nine ordinary bands, coefficients and record each; the crossover is never written.
    QCOMPARE(int(rig.usb.Sent().size()), 18);
    QCOMPARE(int(RecordWrites(rig.usb.Sent()).size()), 9);
    const FilterMemory after = rig.usb.ctx.model.Filter();
    for (int i = BandRecordOffset(8, 9); i < BandRecordOffset(8, 13); ++i)
      QCOMPARE(after[i], before[i]);
    // Visible at once: panel and list show the imported bands.
    QCOMPARE(rig.panel.Band(0).frequency, 64.0f);
    QCOMPARE(rig.panel.Band(0).gain, -5.0f);
    QCOMPARE(rig.panel.Band(3).type, int(kEqHighPass));
    QCOMPARE(rig.editor.List()->item(0, 3)->text(), QStringLiteral("64Hz"));
    QCOMPARE(rig.editor.List()->item(6, 2)->text(), QStringLiteral("+15.0dB"));
    QCOMPARE(rig.editor.List()->item(7, 3)->text(), QStringLiteral("4000Hz"));  // reset to flat
    const DecodedBand stored = ReadEqBand(rig.usb.ctx, 8, 4);
    QCOMPARE(stored.type, int(kEqLowShelf));
    QCOMPARE(stored.frequency, 300);
    QCOMPARE(stored.q, 0.499f);
  }

  // The import is one undo step of its own, even when an edit before it left its step open
  // (a key press whose step closes after the event); one undo takes the whole bank back.
  void ImportIsOneUndoStep() {
    ImportRig rig(8, 10);
    UndoHistory& history = rig.usb.ctx.history;
    history.EnableForThisThread();
    SetParameter(rig.usb.ctx, key::Output(1).eqBypass, 1);  // the step stays open
    const FilterMemory before = rig.usb.ctx.model.Filter();
    rig.dialogs.files.push_back(Sample("rew_two_lists.txt"));
    rig.OpenBankMenu();
    QVERIFY(rig.editor.ImportWindow() != nullptr);
    rig.editor.ImportWindow()->ApplyButton()->click();
    QCOMPARE(history.UndoCount(), size_t{2});
    const size_t sentBeforeUndo = rig.usb.Sent().size();
    QVERIFY(UndoEdit(rig.usb.ctx));
    QCOMPARE(rig.usb.ctx.model.Filter(), before);
    QCOMPARE(rig.usb.ctx.model.ModelInt(key::Output(1).eqBypass), 1);  // the earlier edit stays
    // The nine ordinary bands are sent back: coefficients and record each.
    QCOMPARE(int(RecordWrites(rig.usb.Sent()).size()), 9 + 9);
    QCOMPARE(rig.usb.Sent().size(), sentBeforeUndo + 18);
    QCOMPARE(history.UndoCount(), size_t{1});
  }

  void CancelSendsNothing() {
    ImportRig rig(kMusicBank, 10);
    rig.dialogs.files.push_back(Sample("apo_config.txt"));
    rig.OpenBankMenu();
    QVERIFY(rig.editor.ImportWindow() != nullptr);
    rig.editor.ImportWindow()->CancelButton()->click();
    QTRY_VERIFY(rig.editor.ImportWindow() == nullptr);
    QVERIFY(rig.usb.Sent().empty());
    QCOMPARE(rig.panel.Band(0).frequency, 31.0f);
  }

  void RefusedFilesAreToldAndNothingIsSent() {
    QTemporaryDir dir;
    const QString empty = dir.filePath(QStringLiteral("empty.txt"));
    const QString csv = dir.filePath(QStringLiteral("measurement.txt"));
    const QString huge = dir.filePath(QStringLiteral("huge.txt"));
    QFile(empty).open(QIODevice::WriteOnly);
    {
      QFile f(csv);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write("Freq(Hz),SPL(dB)\n20,75.3\n");
    }
    {
      QFile f(huge);
      QVERIFY(f.open(QIODevice::WriteOnly));
      QVERIFY(f.resize(qint64{100} << 20));
    }
    const std::pair<QString, const char*> cases[] = {
        {empty, "empty.txt: the file is empty"},
        {csv, "measurement.txt: not a filter file: no \"Filter\" lines"},
        {huge, "huge.txt: too large for a filter file (104857600 bytes, at most 1048576)"},
    };
    ImportRig rig(kRecordBank, 5);
    rig.editor.SetLanguage(kEnglish);
    for (const auto& [path, text] : cases) {
      rig.dialogs.files.push_back(path);
      rig.OpenBankMenu();
      QVERIFY(rig.editor.ImportWindow() == nullptr);
      QCOMPARE(rig.dialogs.messages.back().text, QString::fromUtf8(text));
    }
    rig.editor.SetLanguage(kChinese);
    rig.dialogs.files.push_back(empty);
    rig.OpenBankMenu();
    QCOMPARE(rig.dialogs.messages.back().text, QString::fromUtf8("empty.txt: 文件是空的"));
    QCOMPARE(rig.dialogs.messages.back().caption, QString::fromUtf8("导入滤波器"));
    QCOMPARE(rig.dialogs.messages.size(), size_t{4});
    QVERIFY(rig.usb.Sent().empty());
  }

  // In the console the page's own dialogs ask for the file; Apply reaches the processor.
  void ImportOnTheMusicPageReachesTheProcessor() {
    ConsoleFixture f;
    MainWindow& window = f.Start();
    f.backend.usbPresent = true;
    f.backend.ConnectUsb();
    ConsolePage* page = window.ShowPage(page::kMusic, 0);
    QVERIFY(page != nullptr);
    auto* panel = page->findChild<CEqPanel*>();
    auto* editor = page->findChild<BandEditor*>();
    QVERIFY(panel && editor);
    QCOMPARE(panel->BankCode(), int(kMicBankA));
    panel->resize(800, 400);
    panel->SetMenuRunner([](const auto&, QPoint) { return int(CEqPanel::kImportCommand); });
    f.dialogs.files.push_back(Sample("autoeq_parametric.txt"));
    const qsizetype before = f.Sent().size();
    Press(panel, Qt::RightButton, QPointF(700, 380));
    Release(panel, Qt::RightButton, QPointF(700, 380));
    QCOMPARE(f.dialogs.fileDialogs, 1);
    QVERIFY(editor->ImportWindow() != nullptr);
    QCOMPARE(f.Sent().size(), before);
    editor->ImportWindow()->ApplyButton()->click();
    // Fifteen bands, two writes each: ten filters, five bands back to flat.
    QTRY_COMPARE(f.Sent().size(), before + 30);
    const DeviceImage image = f.backend.sim.Image();
    const auto record = [&](int band) {
      return QString::fromStdString(HexBytes(std::span(&image[BandRecordOffset(0, band)], 7)));
    };
    QCOMPARE(record(0), QStringLiteral("00 D7 00 69 02 BC 04"));   // LS 105 Hz +6.5 dB Q 0.7
    QCOMPARE(record(9), QStringLiteral("00 88 27 10 02 BC 05"));   // HS 10 kHz -1.4 dB Q 0.7
    QCOMPARE(record(10), QStringLiteral("00 96 09 C4 05 82 01"));  // back to PEQ 2500 Hz flat
    QCOMPARE(panel->Band(9).type, int(kEqHighShelf));
  }
};

DSP_GUI_TEST(FilterImportTest, "filter_import_test");
#include "filter_import_test.moc"
