// Mode slots and .mode files from the ribbon: questions, check marks, the pending slot.
#include <sys/stat.h>

#include <QAction>
#include <QFile>
#include <QtTest>

#include "app/edit_history_ui.h"
#include "app/main_window.h"
#include "gui_test_support.h"
#include "presets/mode_file.h"
#include "protocol/write_path.h"
#include "util/file_io.h"

using namespace dsp;
using namespace dsp::gui;
using namespace dsp::gui::test;

namespace {
using Connected = ConnectedConsole;
}  // namespace

class ModesTest : public QObject {
  Q_OBJECT
 private slots:
  // An unchanged setting loads slot 1 without a question: one load command goes out.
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

  // After Yes, slot 3 becomes current, the mode text reads M4, and both the input and the output
  // ribbons move the check mark in their load and save lists to index 3.
  void SaveModeMovesTheCheckMark() {
    Connected f;
    f.dialogs.answers = {Answer::Yes};
    f.window->SaveMode(3);
    QCOMPARE(f.backend.sim.CurrentSlot(), 3);
    QCOMPARE(f.window->ModeText(), QString::fromUtf8("当前模式:M4"));
    for (int category : {kInput, kOutput}) {
      const RibbonProbe::Controls& c = RibbonProbe::Category(*f.window, category);
      QVERIFY(c.loadItems[3]->isChecked() && c.saveItems[3]->isChecked());
      QVERIFY(!c.loadItems[0]->isChecked());
    }
    // The info text arrives later, so the test waits for it.
    QTRY_COMPARE(f.app->InfoText(), QString::fromUtf8("正在储存模式四,请稍等"));
  }

  void FactoryRecallIsCurrentAtOnce() {
    Connected f;
    f.ctx.parametersChanged = true;
    // Asked first, naming the memory; No sends nothing.
    const auto recalls = f.backend.sim.CountOf(0x06);
    f.window->FactoryRecall(2);
    QCOMPARE(f.dialogs.questions.size(), size_t{1});
    QVERIFY2(f.dialogs.questions[0].text.contains(QStringLiteral("M3")),
             qPrintable(f.dialogs.questions[0].text));
    QCOMPARE(f.backend.sim.CountOf(0x06), recalls);
    f.dialogs.answers.push_back(Answer::Yes);
    f.window->FactoryRecall(2);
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
  // The file is written first and must head the recent list. The current mode is set to 1 so that
  // a file with no slot is seen to leave it there. For example, m3.mode asks a question naming M3,
  // selects one slot and makes slot 2 current.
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
    const auto writes = f.backend.sim.CountOf(cmd::kImageWriteEnd);
    if (slot >= 0) {
      // Asked first, naming the memory: No loads nothing.
      f.dialogs.files = {path};
      f.window->LoadFile();
      QCOMPARE(f.dialogs.questions.size(), size_t{1});
      QVERIFY2(f.dialogs.questions[0].text.contains(QString::fromUtf8("M%1").arg(slot + 1)),
               qPrintable(f.dialogs.questions[0].text));
      QCOMPARE(f.backend.sim.CountOf(cmd::kImageWriteEnd), writes);
      f.dialogs.answers.push_back(Answer::Yes);
    }
    f.dialogs.files = {path};
    f.window->LoadFile();
    QTRY_VERIFY(f.backend.Sync().Idle());
    // Lets queued updates run after the link goes idle, before the pending slot and the current
    // mode are read; the pending slot must be back at -1 either way.
    QCoreApplication::processEvents();
    QCOMPARE(f.ctx.pendingStoreSlot.load(), -1);
    QCOMPARE(f.backend.sim.CountOf(cmd::kSelectSlot), selects + (slot >= 0 ? 1u : 0u));
    QCOMPARE(f.ctx.currentMode.load(), slot >= 0 ? slot : 1);
    if (slot >= 0) {
      QTRY_COMPARE(f.window->FileNotice(),
                   QString::fromUtf8("已载入文件并保存到机器模式 M%1").arg(slot + 1));
    } else {
      QVERIFY(f.dialogs.questions.empty());
    }
  }

  // The file dialogs name mode files in the console's language.
  void FileFilterFollowsTheLanguage() {
    // Each dialog records its filter even when cancelled; the console starts in Chinese, and
    // ToggleLanguage switches it to English.
    Connected f;
    f.window->SaveFile();  // cancelled
    f.window->LoadFile();  // cancelled
    QCOMPARE(f.dialogs.filters, QStringList(2, QString::fromUtf8("模式文件 (*.mode)")));
    f.window->ToggleLanguage();
    f.window->LoadFile();
    QCOMPARE(f.dialogs.filters.back(), QStringLiteral("Mode Files (*.mode)"));
  }

  // The name gives M2 and the question is answered Yes, but the contents are refused; the pending
  // slot stays at index 1.
  void RefusedFileKeepsThePendingSlot() {
    Connected f;
    const QString path = f.dir.filePath("m2 broken.mode");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not a mode file");
    file.close();
    f.dialogs.files = {path};
    f.dialogs.answers.push_back(Answer::Yes);
    f.window->LoadFile();
    QCOMPARE(f.dialogs.messages.back().text,
             QString::fromUtf8("文件已损坏或不是模式文件:\n") + path);
    QCOMPARE(f.dialogs.messages.back().caption, QString::fromUtf8("信息"));
    QCOMPARE(f.ctx.pendingStoreSlot.load(), 1);
  }

  // A preset of another version and a file that never was one are told apart, in both
  // languages, on both ways a file is opened; neither reaches the processor.
  void RefusedFilesSayWhy_data() {
    QTest::addColumn<int>("language");
    QTest::addColumn<QByteArray>("bytes");
    // Each row gives a language, the file's bytes and the expected box.
    QTest::addColumn<QString>("box");  // caption|text, %1 the file's path
    // Version word 21 (15 00 00 00), "QM482", then a zero image: a newer console's preset.
    QByteArray newer(kModeFileSize, '\0');
    newer.replace(0, 9, QByteArray("\x15\0\0\0QM482", 9));
    // Noise: its version word is CC 35 9E 07 read little-endian.
    QByteArray noise(kModeFileSize, '\0');
    for (int i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 151 + 7) & 0xFF);
    // A short PNG signature and header, nowhere near a mode file's size.
    const QByteArray picture("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    // Sixty bytes: a version word and zeros, with no image after them.
    const QByteArray headerOnly = QByteArray("\x14\0\0\0", 4) + QByteArray(56, '\0');
    const QString zhVersion = QString::fromUtf8("信息|模式文件版本不支持!");
    const QString enVersion = QStringLiteral("Info|Mode file version not support!");
    const QString zhDamaged = QString::fromUtf8("信息|文件已损坏或不是模式文件:\n%1");
    const QString enDamaged = QStringLiteral("Info|The file is damaged or is not a mode file:\n%1");
    QTest::newRow("newer, Chinese") << kChinese << newer << zhVersion;
    QTest::newRow("newer, English") << kEnglish << newer << enVersion;
    QTest::newRow("noise, Chinese") << kChinese << noise << zhDamaged;
    QTest::newRow("noise, English") << kEnglish << noise << enDamaged;
    QTest::newRow("picture, English") << kEnglish << picture << enDamaged;
    QTest::newRow("identity block only, Chinese") << kChinese << headerOnly << zhDamaged;
  }
  // Each file is opened both through Load File and as a recent entry, and each way must show
  // exactly one box. The model, the image write count and the file notice stay unchanged.
  void RefusedFilesSayWhy() {
    QFETCH(int, language);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, box);
    Connected f;
    // The fixture starts in Chinese; one toggle gives English.
    if (language == kEnglish) f.window->ToggleLanguage();
    const QString path = f.dir.filePath("preset.mode");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    const DeviceImage before = f.ctx.model.Image();
    for (bool recent : {false, true}) {
      f.dialogs.messages.clear();
      if (recent) {
        f.app->OpenMruFile(path);
      } else {
        f.dialogs.files = {path};
        f.window->LoadFile();
      }
      QCOMPARE(f.dialogs.messages.size(), size_t{1});
      QCOMPARE(f.dialogs.messages[0].caption + "|" + f.dialogs.messages[0].text, box.arg(path));
    }
    QVERIFY(f.ctx.model.Image() == before);
    QCOMPARE(f.backend.sim.CountOf(cmd::kImageWriteEnd), 0u);
    QCOMPARE(f.window->FileNotice(), QString());
  }

  // The comparison with a file refuses it as Load File does, always naming the file.
  void TheComparisonNamesARefusedFileAndWhy() {
    // This fixture is not connected, so the comparison is shown to refuse files without a
    // processor. The FIFO and the 100 MiB file (100 << 20 bytes, set by resize) are refused before
    // any content is read.
    ConsoleFixture f;
    f.settings->SetLanguage(kEnglish);
    MainWindow& window = f.Start();
    const auto path = [&](const char* name) { return f.dir.filePath(QString::fromLatin1(name)); };
    QVERIFY(::mkfifo(path("pipe.mode").toLocal8Bit().constData(), 0600) == 0);
    QFile big(path("big.mode"));
    QVERIFY(big.open(QIODevice::WriteOnly) && big.resize(100 << 20));
    big.close();
    // A whole file of command version 17, and one of bytes that mean nothing.
    std::vector<uint8_t> old(kModeFileSize, 0);
    old[0] = 17;
    std::vector<uint8_t> noise(kModeFileSize);
    uint32_t x = 2463534242u;
    for (uint8_t& b : noise) {
      // Xorshift with shifts 13, 17 and 5 from a fixed seed gives the same noise on every run.
      x ^= x << 13, x ^= x >> 17, x ^= x << 5;
      b = static_cast<uint8_t>(x);
    }
    noise[0] = 0xA5;  // whatever the generator gives, not a version word
    // The negation asserts that WriteFileAtomic reported no failure for either file.
    QVERIFY(!WriteFileAtomic(path("old.mode").toStdString(), old));
    QVERIFY(!WriteFileAtomic(path("noise.mode").toStdString(), noise));
    // old.mode appears twice, so the box must give both the general version message and the file's
    // version.
    const struct {
      const char* file;
      const char* reason;
    } cases[] = {{"pipe.mode", "FIFO"},
                 {"big.mode", "too large"},
                 {"old.mode", "Mode file version not support!"},
                 {"old.mode", "(file version 17)"},
                 {"noise.mode", "The file is damaged or is not a mode file"}};
    // Each comparison must show one box that names the full path and the reason.
    for (const auto& c : cases) {
      f.dialogs.messages.clear();
      f.dialogs.files = {path(c.file)};
      window.History().CompareAction()->trigger();
      QCOMPARE(f.dialogs.messages.size(), size_t{1});
      const QString text = f.dialogs.messages[0].text;
      QVERIFY2(text.contains(path(c.file)), qPrintable(text));
      QVERIFY2(text.contains(QString::fromLatin1(c.reason)), qPrintable(text));
    }
  }

  // Save File and Load File confirm in the status bar with the file's name; a load counts only
  // when the processor acknowledged every block.
  void FileCommandsConfirmInTheStatusBar() {
    // The save notice is immediate; the load notice waits for the write to finish, hence QTRY.
    Connected f;
    const QString path = f.dir.filePath("hall.mode");
    f.dialogs.files = {path};
    f.window->SaveFile();
    QCOMPARE(f.window->FileNotice(), QString::fromUtf8("已保存到文件 hall.mode"));
    f.dialogs.files = {path};
    f.window->LoadFile();
    QTRY_COMPARE(f.window->FileNotice(), QString::fromUtf8("已载入文件 hall.mode"));
    f.window->ToggleLanguage();
    f.dialogs.files = {path};
    f.window->SaveFile();
    QCOMPARE(f.window->FileNotice(), QStringLiteral("Saved to file hall.mode"));
    f.dialogs.files = {path};
    f.window->LoadFile();
    QTRY_COMPARE(f.window->FileNotice(), QStringLiteral("Loaded file hall.mode"));
    // A processor that refuses every write: the notice and a box say what is missing.
    dspsim::SimFaults refuse;
    // Every write now gets an error reply, so all 63 image blocks are refused; both the notice and
    // at least one box must say so.
    refuse.errorReply = 0x05;
    f.backend.sim.SetFaults(refuse);
    f.dialogs.messages.clear();
    f.dialogs.files = {path};
    f.window->LoadFile();
    const QString failed = QStringLiteral(
        "The file did not fully reach the processor: hall.mode (the processor refused 63 of 63 "
        "image blocks");
    QTRY_VERIFY(f.window->FileNotice().startsWith(failed));
    QVERIFY(std::any_of(f.dialogs.messages.begin(), f.dialogs.messages.end(),
                        [&](const auto& m) { return m.text.startsWith(failed); }));
  }

  // Without a link, Load File only sets the info text; Save Mode and Load Mode neither ask nor
  // open a file dialog.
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

  // A recent entry whose file is missing gets its own box and caption; a present one writes one
  // image but takes no slot from its name.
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
    // An M2 file refused after its question leaves no memory behind for the next write.
    const QString refused = f.dir.filePath("m2 empty.mode");
    QFile empty(refused);
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.close();
    f.dialogs.answers = {Answer::Yes};
    f.dialogs.files = {refused};
    f.window->LoadFile();
    QCOMPARE(f.dialogs.questions.size(), size_t{1});
    const auto stores = f.backend.sim.CountOf(cmd::kStoreSlot);
    const int mode = f.ctx.currentMode.load();
    f.app->OpenMruFile(path);
    QTRY_COMPARE(f.backend.sim.CountOf(cmd::kImageWriteEnd), writes + 2);
    QTRY_VERIFY(f.backend.Sync().Idle());
    QCOMPARE(f.backend.sim.CountOf(cmd::kStoreSlot), stores);
    QCOMPARE(f.ctx.currentMode.load(), mode);
  }
};

DSP_GUI_TEST(ModesTest, "modes_test");
#include "modes_test.moc"
