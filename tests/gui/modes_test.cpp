// Mode slots and .mode files from the ribbon: questions, check marks, the pending slot.
#include <QAction>
#include <QtTest>

#include "app/main_window.h"
#include "gui_test_support.h"
#include "protocol/write_path.h"

using namespace dsp;
using namespace dsp::gui;
using namespace dsp::gui::test;

namespace {
using Connected = ConnectedConsole;
}  // namespace

class ModesTest : public QObject {
  Q_OBJECT
 private slots:
  void LoadModeAsksOnlyWhenChanged() {
    Connected f;
    f.window->LoadMode(1);
    QVERIFY(f.dialogs.questions.empty());
    QCOMPARE(f.ctx.currentMode.load(), 1);
    QCOMPARE(f.backend.sim.CountOf(cmd::kLoadSlot), 1u);
    QTRY_VERIFY(f.backend.Sync().Idle());
    // Changed, and the answer is No: nothing moves.
    f.ctx.parametersChanged = true;
    f.window->LoadMode(3);
    QCOMPARE(f.dialogs.questions.size(), size_t{1});
    QCOMPARE(f.dialogs.questions[0].text, QString::fromUtf8("参数已更改，确定要直接载入模式四?"));
    QCOMPARE(f.ctx.currentMode.load(), 1);
    QCOMPARE(f.backend.sim.CountOf(cmd::kLoadSlot), 1u);
  }

  void SaveModeMovesTheCheckMark() {
    Connected f;
    f.dialogs.answers = {Answer::Yes};
    f.window->SaveMode(3);
    QCOMPARE(f.backend.sim.CurrentSlot(), 3);
    QCOMPARE(f.window->ModeText(), QString::fromUtf8("当前模式:M4"));
    for (auto& c : f.window->Ribbon().categories) {
      QVERIFY(c.loadItems[3]->isChecked() && c.saveItems[3]->isChecked());
      QVERIFY(!c.loadItems[0]->isChecked());
    }
    QTRY_COMPARE(f.app->InfoText(), QString::fromUtf8("正在储存模式四,请稍等"));
  }

  void FactoryRecallIsCurrentAtOnce() {
    Connected f;
    f.ctx.parametersChanged = true;
    f.window->FactoryRecall(2);
    QVERIFY(f.dialogs.questions.empty());  // never asks
    QCOMPARE(f.window->ModeText(), QString::fromUtf8("当前模式:M3"));
  }

  // A file whose name starts with m1..m4 (any case) is written, then stored in that slot.
  void FileNameChoosesTheSlot_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("slot");
    QTest::newRow("upper M1") << "M1 party.mode" << 0;
    QTest::newRow("m3") << "m3.mode" << 2;
    QTest::newRow("no slot") << "hall.mode" << -1;
    QTest::newRow("m5") << "m5.mode" << -1;
  }
  void FileNameChoosesTheSlot() {
    QFETCH(QString, name);
    QFETCH(int, slot);
    Connected f;
    const QString path = f.dir.filePath(name);
    f.dialogs.files = {path};
    f.window->SaveFile();
    QVERIFY(QFileInfo::exists(path));
    QCOMPARE(f.settings->RecentFiles().front(), path);
    f.ctx.currentMode = 1;
    const auto selects = f.backend.sim.CountOf(cmd::kSelectSlot);
    f.dialogs.files = {path};
    f.window->LoadFile();
    QTRY_VERIFY(f.backend.Sync().Idle());
    QCoreApplication::processEvents();
    QCOMPARE(f.ctx.pendingStoreSlot.load(), -1);
    QCOMPARE(f.backend.sim.CountOf(cmd::kSelectSlot), selects + (slot >= 0 ? 1u : 0u));
    QCOMPARE(f.ctx.currentMode.load(), slot >= 0 ? slot : 1);
  }

  void RefusedFileKeepsThePendingSlot() {
    Connected f;
    const QString path = f.dir.filePath("m2 broken.mode");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not a mode file");
    file.close();
    f.dialogs.files = {path};
    f.window->LoadFile();
    QCOMPARE(f.dialogs.messages.back().text, QStringLiteral("Mode file version not support!"));
    QCOMPARE(f.dialogs.messages.back().caption, QStringLiteral("Info"));
    QCOMPARE(f.ctx.pendingStoreSlot.load(), 1);
  }

  void FileCommandsNeedALink() {
    ConsoleFixture f;
    MainWindow& w = f.Start();
    w.LoadFile();
    QCOMPARE(f.app->InfoText(), QString::fromUtf8("请先连接设备!"));
    w.SaveMode(0);
    w.LoadMode(0);
    QVERIFY(f.dialogs.questions.empty());
    QCOMPARE(f.dialogs.fileDialogs, 0);
  }

  void RecentFileEntries() {
    Connected f;
    f.app->OpenMruFile(f.dir.filePath("gone.mode"));
    QCOMPARE(f.dialogs.messages.back().text, QString::fromUtf8("文件不存在！"));
    QCOMPARE(f.dialogs.messages.back().caption, QString::fromUtf8("文件打开错误"));
    const QString path = f.dir.filePath("m4.mode");
    f.dialogs.files = {path};
    f.window->SaveFile();
    const auto writes = f.backend.sim.CountOf(cmd::kImageWriteEnd);
    f.app->OpenMruFile(path);
    QTRY_VERIFY(f.backend.Sync().Idle());
    QCOMPARE(f.backend.sim.CountOf(cmd::kImageWriteEnd), writes + 1);
    QCOMPARE(f.ctx.pendingStoreSlot.load(), -1);  // no slot from a recent entry's name
  }
};

DSP_GUI_TEST(ModesTest, "modes_test");
#include "modes_test.moc"
