// Undo and redo from the menu and the shortcuts, the gestures that make one step, the notice when
// a new setting clears the history, the comparison with a preset file, and the names both show.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QtTest>
#include <functional>

#include "app/compare_window.h"
#include "app/edit_history_ui.h"
#include "app/main_window.h"
#include "app/strip_slider.h"
#include "dynamics/compressor.h"
#include "eq/eq_banks.h"
#include "gui_test_support.h"
#include "presets/mode_file.h"
#include "protocol/write_path.h"
#include "speakers/room.h"

using namespace dsp;
using namespace dsp::gui;
using namespace dsp::gui::test;

namespace {
using Connected = ConnectedConsole;

// The four bytes of a parameter's first value in the simulator's image.
QByteArray SimWord(const SimBackend& backend, ParamKey key) {
  // The image is copied into a local first, so the pointer passed to QByteArray stays valid while
  // the constructor copies the 4 bytes found at the parameter's wire offset.
  const DeviceImage image = backend.sim.Image();
  return QByteArray(reinterpret_cast<const char*>(&image[FindParam(key)->WireOffset()]), 4);
}

// Returns kBandRecordSize bytes of the simulator's filter memory, starting at offset. The tests
// use offset 21 for the mic band they edit.
QByteArray SimBand(const SimBackend& backend, int offset) {
  const FilterMemory filter = backend.sim.Filter();
  return QByteArray(reinterpret_cast<const char*>(&filter[static_cast<size_t>(offset)]),
                    kBandRecordSize);
}
}  // namespace

class EditHistoryTest : public QObject {
  Q_OBJECT
 private slots:
  // The drag (one press, values 10 to 40, one release) must make a single undo step named after
  // the mic volume. Undo from the menu restores the simulator's word; after that, Ctrl+Shift+Z,
  // Ctrl+Z and Ctrl+Y must alternate it between the after and before values.
  void UndoAndRedoFromTheMenuAndTheShortcutsReachTheProcessor() {
    Connected f(kChinese, EventBoundTiming());
    QTRY_VERIFY(f.backend.Sync().Idle());
    f.window->show();
    // The shortcuts go only to the active window, so the test waits until the window really has
    // focus before any key is sent.
    QApplication::setActiveWindow(f.window);
    QVERIFY(QTest::qWaitForWindowActive(f.window));
    const QByteArray before = SimWord(f.backend, {1, 14});

    // One drag of the master microphone slider: press, four moves, release.
    StripSlider* slider = RibbonProbe::Category(*f.window, kInput).sliders[kMic];
    QTest::mousePress(slider, Qt::LeftButton, {}, slider->rect().center());
    for (int v = 10; v <= 40; v += 10) slider->setValue(v);
    QTest::mouseRelease(slider, Qt::LeftButton, {}, slider->rect().center());
    const QByteArray after = SimWord(f.backend, {1, 14});
    QVERIFY(after != before);
    // Four setValue calls inside one press and release count as one step, not four.
    QTRY_COMPARE(f.ctx.history.UndoCount(), size_t{1});

    EditHistoryUi& history = f.window->History();
    QVERIFY(RibbonProbe::AppMenu(*f.window)->actions().contains(history.UndoAction()));
    QVERIFY(RibbonProbe::AppMenu(*f.window)->actions().contains(history.RedoAction()));
    QTRY_COMPARE(history.UndoAction()->text(), QString::fromUtf8("撤销: 话筒音量"));
    QVERIFY(!history.RedoAction()->isEnabled());

    history.UndoAction()->trigger();  // the menu item
    QTRY_COMPARE(SimWord(f.backend, {1, 14}), before);
    QCOMPARE(history.Stack().index(), 0);
    QTRY_COMPARE(history.RedoAction()->text(), QString::fromUtf8("重做: 话筒音量"));
    // With nothing left to undo, the undo action shows its bare name, without a setting after the
    // colon.
    QCOMPARE(history.UndoAction()->text(), QString::fromUtf8("撤销"));

    // The key table runs redo, undo, redo. Since the history starts undone, the expected word goes
    // after, before, after.
    struct Key {
      Qt::KeyboardModifiers modifiers;
      Qt::Key key;
      bool undo;
    } keys[] = {{Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Z, false},
                {Qt::ControlModifier, Qt::Key_Z, true},
                {Qt::ControlModifier, Qt::Key_Y, false}};
    // Shortcuts reach the window it is active (an information box may have taken that).
    QApplication::setActiveWindow(f.window);
    QVERIFY(QTest::qWaitForWindowActive(f.window));
    for (const Key& k : keys) {
      QTest::keyClick(f.window, k.key, k.modifiers);
      QTRY_COMPARE(SimWord(f.backend, {1, 14}), k.undo ? before : after);
    }
    // After the last redo the single step is back on the undo side, so the count is 1 again.
    QCOMPARE(f.ctx.history.UndoCount(), size_t{1});

    // The language toggle retitles both actions at once. Redo has nothing to redo at this point,
    // so it shows a bare name.
    f.window->ToggleLanguage();
    QCOMPARE(history.UndoAction()->text(), QStringLiteral("Undo: mic volume"));
    QCOMPARE(history.RedoAction()->text(), QStringLiteral("Redo"));
  }

  // Losing the link keeps the history; a new connection's full read clears it and posts a status
  // message. qWait(0) lets the disconnect's queued events run before the history is checked.
  void ANewSettingClearsTheHistoryALostLinkDoesNot() {
    Connected f(kChinese, EventBoundTiming());
    QTRY_VERIFY(f.backend.Sync().Idle());
    SetParameter(f.ctx, 1, 14, 30);  // as a page's handler does
    QTRY_VERIFY(f.ctx.history.CanUndo());

    f.backend.Disconnect(false);
    QTest::qWait(0);
    QVERIFY(f.ctx.history.CanUndo());

    f.backend.ConnectUsb();
    // Replays the tail of a new connection's read, which is what clears the history. The simple
    // reconnect before it does not.
    WindowProbe::ConnectionTail(*f.window, 100);  // the full read of a new connection
    QTRY_VERIFY(!f.ctx.history.CanUndo());
    QTRY_COMPARE(f.window->statusBar()->currentMessage(),
                 QString::fromUtf8("新的设置已载入，撤销记录已清除"));
    QTRY_VERIFY(!f.window->History().UndoAction()->isEnabled());
    QCOMPARE(f.window->History().Stack().count(), 0);
  }

  void TheComparisonListsDifferencesAndTakesTheFileValues() {
    Connected f(kChinese, EventBoundTiming());
    QTRY_VERIFY(f.backend.Sync().Idle());
    const QString path = f.dir.filePath(QStringLiteral("saved.mode"));
    QVERIFY(WriteModeFile(f.ctx, path.toStdString()).Ok());
    const QByteArray savedVolume = SimWord(f.backend, {1, 14});
    const QByteArray savedBand = SimBand(f.backend, 21);
    SetParameter(f.ctx, 1, 14, 30);
    SendEqBand(f.ctx, 0, 3, 1, 1000, 6.0f, 1.41f);
    QTRY_COMPARE(f.ctx.history.UndoCount(), size_t{1});

    // Fixes the file the open dialog will return, so the comparison loads the mode file saved
    // above without user input.
    f.dialogs.files = {path};
    f.window->History().CompareAction()->trigger();
    CompareWindow* w = f.window->History().Compare();
    QVERIFY(w && w->isVisible());
    QCOMPARE(f.window->History().CompareAction()->text(), QString::fromUtf8("与文件比较…"));
    QTableWidget* t = w->Table();
    // Two rows: the mic volume (30 % on the console against 50 % in the file) and the EQ band.
    // Band index 3 is shown as "频段4", so band numbers in the text start at 1.
    QCOMPARE(t->rowCount(), 2);
    const QStringList row0 = {QString::fromUtf8("话筒"), QString::fromUtf8("话筒音量"),
                              QStringLiteral("30%"), QStringLiteral("50%")};
    for (int c = 0; c < row0.size(); ++c) QCOMPARE(t->item(0, c)->text(), row0[c]);
    QCOMPARE(t->item(1, CompareWindow::kNameColumn)->text(), QString::fromUtf8("话筒A均衡"));
    QCOMPARE(t->item(1, CompareWindow::kConsoleColumn)->text(),
             QString::fromUtf8("频段4: 1000 Hz, +6.0 dB, Q 1.41, 参量"));
    QCOMPARE(t->item(1, CompareWindow::kFileColumn)->text(),
             QString::fromUtf8("频段4: 100 Hz, +0.0 dB, Q 1.41, 参量"));

    auto* take = qobject_cast<QPushButton*>(t->cellWidget(0, CompareWindow::kTakeColumn));
    QVERIFY(take);
    QCOMPARE(take->text(), QString::fromUtf8("采用文件的值"));
    take->click();
    // Taking a value removes its row, and Take All then empties the table. The undo count goes
    // from 1 to 3: one step per take plus the earlier edits.
    QCOMPARE(t->rowCount(), 1);
    QTRY_COMPARE(SimWord(f.backend, {1, 14}), savedVolume);
    w->TakeAllButton()->click();
    QCOMPARE(t->rowCount(), 0);
    QTRY_COMPARE(SimBand(f.backend, 21), savedBand);
    QTRY_COMPARE(f.ctx.history.UndoCount(), size_t{3});

    // Each take is one step; taking the last back shows its row again.
    f.window->History().Undo();
    QTRY_COMPARE(t->rowCount(), 1);
    QVERIFY(SimBand(f.backend, 21) != savedBand);
  }

  // After edits of every kind, no menu text and no comparison row shows a dotted parameter name
  // or a raw band field, in either language.
  void TextsNameSettingsNotKeys() {
    // The internal lambda reports any raw band field such as "gain=", or any image record name,
    // found in a text; an empty result means the text names settings only.
    Connected f;
    QTRY_VERIFY(f.backend.Sync().Idle());
    const QString path = f.dir.filePath(QStringLiteral("before.mode"));
    QVERIFY(WriteModeFile(f.ctx, path.toStdString()).Ok());
    const auto internal = [](const QString& text) -> QString {
      for (const char* raw : {"gain=", "freq=", "q=", "type="})
        if (text.contains(QLatin1String(raw))) return QString::fromLatin1(raw);
      for (const ImageRecordSpec& r : ImageRecords())
        if (text.contains(QString::fromStdString(r.name))) return QString::fromStdString(r.name);
      return {};
    };
    EditHistoryUi& history = f.window->History();
    // Seven edits of different kinds, each expected to add exactly one undo step, which the
    // QTRY_COMPARE below checks after each edit.
    const std::function<void()> edits[] = {
        [&] { SetParameter(f.ctx, 10, 18, 12.5); },  // output 6 delay time
        [&] { SetParameter(f.ctx, 1, 14, 30); },
        [&] { SendEqBand(f.ctx, 0, 3, 1, 1000, 6.0f, 1.41f); },
        [&] { MoveCompressor(f.ctx, 2, CompressorSetting::Attack, 7); },
        [&] { SetParameter(f.ctx, 4, 23, 3); },
        [&] { SetParameter(f.ctx, 14, 0, 300.0); },
        [&] { WritePitch(f.ctx, 2); },
    };
    size_t steps = 0;
    for (const auto& edit : edits) {
      edit();
      ++steps;
      QTRY_COMPARE(f.ctx.history.UndoCount(), steps);
      // Toggling twice checks the text in both languages and leaves the window in the language it
      // started in.
      for (int n = 0; n < 2; ++n) {
        f.window->ToggleLanguage();
        const QString text = history.UndoAction()->text();
        QVERIFY2(internal(text).isEmpty(), qPrintable(text));
      }
    }
    QCOMPARE(history.UndoAction()->text(), QString::fromUtf8("撤销: 音调"));
    // Once in English, all seven steps are undone, so the next redo names the first edit, output
    // 6's delay. Two redos later the third edit is next: bank 0 band 3 appears as "Mic A EQ band
    // 4".
    f.window->ToggleLanguage();
    for (size_t n = 0; n < steps; ++n) history.Undo();
    QTRY_COMPARE(history.RedoAction()->text(), QStringLiteral("Redo: output 6 delay time"));
    history.Redo();
    history.Redo();
    QTRY_COMPARE(history.RedoAction()->text(), QStringLiteral("Redo: Mic A EQ band 4"));
    for (size_t n = 2; n < steps; ++n) history.Redo();
    QTRY_COMPARE(f.ctx.history.UndoCount(), steps);

    f.dialogs.files = {path};
    history.CompareAction()->trigger();
    CompareWindow* w = history.Compare();
    QVERIFY(w && w->Table()->rowCount() >= 6);
    for (int n = 0; n < 2; ++n) {
      f.window->ToggleLanguage();
      // Refresh rebuilds the rows after each language switch, so the names checked are in the
      // language just chosen.
      w->Refresh();
      QTableWidget* t = w->Table();
      for (int row = 0; row < t->rowCount(); ++row)
        for (int c = 0; c < CompareWindow::kTakeColumn; ++c) {
          const QString text = t->item(row, c)->text();
          QVERIFY2(internal(text).isEmpty(), qPrintable(text + " has " + internal(text)));
        }
    }

    // A move in the room, and a crossover retyped on a linked pair (the band, its sections and
    // the second output's copy in one gesture), are named for what the user moved.
    ApplyObjectPosition(f.ctx, 0, 1.0f, -1.0f);
    QTRY_COMPARE(history.UndoAction()->text(), QStringLiteral("Undo: surround room"));
    // BeginGesture and EndGesture wrap eight band writes, across banks 7 and 8 and bands 9 to 12,
    // into a single step. That step is named after its first write: bank 7 band 9 is shown as "CH1
    // EQ band 10 type".
    f.ctx.history.BeginGesture();
    for (int bank : {7, 8})
      for (int band = 9; band <= 12; ++band) SendEqBand(f.ctx, bank, band, 3, 16000, 0, 1.414f);
    f.ctx.history.EndGesture();
    QTRY_COMPARE(history.UndoAction()->text(), QStringLiteral("Undo: CH1 EQ band 10 type"));
    f.window->ToggleLanguage();
    QCOMPARE(history.UndoAction()->text(), QString::fromUtf8("撤销: 通道1均衡 频段10 类型"));
    // Undoing the crossover gesture removes it as one step, which leaves the room move as the next
    // undo.
    history.Undo();
    QTRY_COMPARE(history.UndoAction()->text(), QString::fromUtf8("撤销: 环绕声场"));
  }
};

// Registers the test class under the given name through the test support macro.
DSP_GUI_TEST(EditHistoryTest, "edit_history_test");
#include "edit_history_test.moc"
