// Remote learning: the key window, the progress window and the remote files.
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QtTest>
#include <thread>

#include "app/console_ribbon.h"
#include "app/main_window.h"
#include "gui_test_support.h"
#include "protocol/dispatcher.h"
#include "remote/ui/remote_dialog.h"
#include "tool_test_support.h"

using namespace dsp;
using namespace dsp::gui;
using namespace dsp::gui::test;

namespace {
// Opens the remote window from the ribbon on a started console, connected over USB unless told
// otherwise. dlg is null when no window opened, which is the case without a link.
struct Remote {
  ConsoleFixture f;
  CRemoteDlg* dlg = nullptr;
  // Passing false skips the USB connection, so the ribbon click must open no window.
  explicit Remote(bool connect = true) {
    f.Start();
    if (connect) {
      f.backend.usbPresent = true;
      f.backend.ConnectUsb();
    }
    // Tests press the keys themselves; the simulator's own key would come much later.
    f.backend.sim.SetLearnDelay(std::chrono::hours(1));
    RibbonProbe::Command(*f.app->Window(), kRemote)->click();
    dlg = qobject_cast<CRemoteDlg*>(f.app->Secondary(SecondaryKind::Remote));
  }
};
}  // namespace

class RemoteTest : public QObject {
  Q_OBJECT
 private slots:
  // Rows pair a key slot and a language (0 reads Chinese, 1 English) with the prompt text. Slots 0
  // and 26 expect an empty prompt.
  void PromptsKeepTheirTexts_data() {
    QTest::addColumn<int>("slot");
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("prompt");
    QTest::newRow("7 en") << 7 << 1 << "Learning key:Rgith";
    QTest::newRow("7 zh") << 7 << 0 << QString::fromUtf8("您正在学习的键：向右选择");
    QTest::newRow("11 zh") << 11 << 0 << QString::fromUtf8("您正在学习的键：返回/取消");
    QTest::newRow("24 en") << 24 << 1 << "Learning key:Original tone";
    QTest::newRow("0") << 0 << 1 << "";
    QTest::newRow("26") << 26 << 1 << "";
  }
  void PromptsKeepTheirTexts() {
    QFETCH(int, slot);
    QFETCH(int, language);
    QFETCH(QString, prompt);
    QCOMPARE(LearningPrompt(slot, language), prompt);
  }

  // Opening the window turns peak polling off. Deleting it restores the state polling had before
  // it opened, so the second round switches polling on first and expects it on again after the
  // delete.
  void OpensOnlyWithALinkAndStopsPolling() {
    {
      Remote r(false);
      QVERIFY(!r.dlg);
    }
    Remote r;
    QVERIFY(r.dlg);
    QVERIFY(!r.f.app->Shared().peakPolling);
    delete r.dlg;
    r.f.app->SetPeakPolling(true);
    r.f.app->OpenSecondary(SecondaryKind::Remote);
    QVERIFY(!r.f.app->Shared().peakPolling);
    delete r.f.app->Secondary(SecondaryKind::Remote);
    QVERIFY(r.f.app->Shared().peakPolling);  // back on as it was
  }

  // Slot 7: 60 07 goes out; the processor's 60 reply (on its reader thread) stores the code,
  // the window shows it and closes by itself.
  void LearnsAKey() {
    // KeyButton(7)->click() runs the learning window until it closes itself, so every check is
    // queued with singleShot(0) and runs inside that window's event loop. The captured values are
    // compared only after the click returns.
    Remote r;
    CRemoteStudyDlg* seen = nullptr;
    QString code, closing, prompt;
    bool cancelHidden = false;
    std::thread reader;
    QTimer::singleShot(0, [&] {
      seen = qobject_cast<CRemoteStudyDlg*>(r.f.app->Secondary(SecondaryKind::RemoteStudy));
      QVERIFY(seen);
      prompt = seen->Prompt();
      // The reply is dispatched from a separate thread, as the processor's reader thread would do.
      // It must be joined before the locals it captures go out of scope, and a joinable
      // std::thread being destroyed calls std::terminate.
      reader = std::thread([&] {
        // After dispatch, the test expects table entry 7 to hold 0x1C and entry 0 to hold 0x5A,
        // both bytes of this reply.
        const uint8_t reply[] = {0x00, 0x60, 0x5A, 0x07, 0x1C};
        DispatchReply(r.f.ctx, reply, sizeof reply);
      });
      // Looks at the window while it shows the code and before it closes itself.
      auto* watch = new QTimer(seen);
      QObject::connect(watch, &QTimer::timeout, [&, watch] {
        if (seen->Code().isEmpty()) return;
        code = seen->Code();
        closing = seen->Closing();
        cancelHidden = seen->CancelButton()->isHidden() && !seen->CloseButton()->isHidden();
        watch->stop();
      });
      watch->start(0);
    });
    r.dlg->KeyButton(7)->click();  // returns when the window has closed itself
    reader.join();
    // value(0) yields an empty string when nothing was sent, so a missing packet fails the
    // comparison instead of indexing out of range.
    QCOMPARE(r.f.Sent().value(0), QStringLiteral("60 07"));
    QCOMPARE(prompt, QString::fromUtf8("您正在学习的键：向右选择"));
    QCOMPARE(code, QStringLiteral("1C"));
    QCOMPARE(closing, QString::fromUtf8("窗口将自动关闭"));
    QVERIFY(cancelHidden);
    QCOMPARE(r.f.ctx.learnedKeys.Get()[7], 0x1C);
    QCOMPARE(r.f.ctx.learnedKeys.Get()[0], 0x5A);
    QVERIFY(!r.f.app->Secondary(SecondaryKind::RemoteStudy));
  }

  // Cancel sends 61 at once even while an earlier command still waits for its answer.
  void CancelStopsLearningWithoutWaiting() {
    // The test clears the reply event and sets a reply wait of an hour. Any send that waited for
    // the 60's answer would then hang, so the test passes only if 61 goes out at once.
    Remote r;
    QTimer::singleShot(0, [&] {
      auto* w = qobject_cast<CRemoteStudyDlg*>(r.f.app->Secondary(SecondaryKind::RemoteStudy));
      QVERIFY(w);
      r.f.ctx.replyEvent.Reset();  // the 60 is still unanswered
      r.f.ctx.timing.replyWait = std::chrono::hours(1);
      w->CancelButton()->click();
    });
    r.dlg->KeyButton(1)->click();
    QCOMPARE(r.f.Sent(), (QStringList{"60 01", "61"}));
    QVERIFY(!r.f.app->Secondary(SecondaryKind::RemoteStudy));
  }

  void ApplySendsTheTable() {
    Remote r;
    LearnedKeyTable t{};
    // Entry i holds i + 1, so the packet must begin "63 01 02 03" and end "1D 1E": the values 29
    // and 30, meaning the last of 30 entries.
    for (size_t i = 0; i < t.size(); ++i) t[i] = static_cast<uint8_t>(i + 1);
    r.f.ctx.learnedKeys.Set(t);
    r.dlg->Apply();
    QCOMPARE(r.f.Sent().size(), 1);
    QVERIFY(r.f.Sent()[0].startsWith("63 01 02 03"));
    QVERIFY(r.f.Sent()[0].endsWith("1D 1E"));
    // Each console language reads its own text.
    QCOMPARE(r.f.app->InfoText(), QString::fromUtf8("遥控器键码保存成功!"));
    // Repeating Apply after the language switch checks that the success text follows the console
    // language.
    r.f.app->SetLanguage(kEnglish);
    r.dlg->Apply();
    QCOMPARE(r.f.app->InfoText(), QStringLiteral("Save successed !"));
  }

  // The chosen name takes the .remo extension; a load writes the table to the processor, a save
  // does not.
  void SaveAndLoadFiles() {
    Remote r;
    QTemporaryDir dir;
    LearnedKeyTable t{};
    t[7] = 0x1C;
    t[29] = 0xEE;
    r.f.ctx.learnedKeys.Set(t);
    // Each queued path answers one file dialog in turn. An empty queue behaves as a cancelled
    // dialog.
    r.f.dialogs.files.push_back(dir.filePath("keys.txt"));
    r.dlg->SaveFile();
    QCOMPARE(r.f.app->InfoText(), QString::fromUtf8("保存遥控文件成功"));
    QFile saved(dir.filePath("keys.remo"));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    // The .remo file holds the 30 raw table bytes and nothing else.
    QCOMPARE(saved.readAll(), QByteArray(reinterpret_cast<const char*>(t.data()), 30));
    QVERIFY(!QFile::exists(dir.filePath("keys.txt")));
    QVERIFY(r.f.Sent().isEmpty());
    r.f.ctx.learnedKeys.Set({});
    r.f.dialogs.files.push_back(dir.filePath("keys.remo"));
    r.dlg->LoadFile();
    QCOMPARE(r.f.app->InfoText(), QString::fromUtf8("载入遥控文件成功"));
    QVERIFY(r.f.ctx.learnedKeys.Get() == t);
    QCOMPARE(r.f.Sent().size(), 1);
    // The load sends the table just like Apply does, and its first byte here is t[0], which is 0.
    QVERIFY(r.f.Sent()[0].startsWith("63 00"));
  }

  // Loading from a missing folder shows one message box and the failure text. Saving under a name
  // without an extension adds .remo before failing. A SaveFile with no queued answer changes
  // nothing. Once disconnected, LoadFile refuses before any file dialog opens, so fileDialogs must
  // not grow.
  void FileFailuresAndRefusals() {
    Remote r;
    r.f.dialogs.files.push_back("/nonexistent-folder/keys.remo");
    r.dlg->LoadFile();
    QCOMPARE(r.f.dialogs.messages.size(), size_t{1});
    QCOMPARE(r.f.dialogs.messages[0].caption, QStringLiteral("Can't write to file"));
    QCOMPARE(
        r.f.dialogs.messages[0].text,
        QStringLiteral(
            "Can't write to file:\n/nonexistent-folder/keys.remo\nProbaby it is write protected."));
    QCOMPARE(r.f.app->InfoText(), QString::fromUtf8("载入遥控文件失败"));
    r.f.dialogs.files.push_back("/nonexistent-folder/keys");
    r.dlg->SaveFile();
    QVERIFY(r.f.dialogs.messages[1].text.startsWith(
        "Errcode=2,Can't write to file:\n/nonexistent-folder/keys.remo"));
    QCOMPARE(r.f.app->InfoText(), QString::fromUtf8("保存遥控文件失败"));
    r.dlg->SaveFile();  // cancelled dialog: nothing happens
    QCOMPARE(r.f.dialogs.messages.size(), size_t{2});
    QVERIFY(r.f.Sent().isEmpty());
    r.f.backend.Disconnect(false);
    const int asked = r.f.dialogs.fileDialogs;
    r.dlg->LoadFile();
    QCOMPARE(r.f.app->InfoText(), QString::fromUtf8("请先连接机器再进行此操作!"));
    QCOMPARE(r.f.dialogs.fileDialogs, asked);
  }

  // The app is built with SourceTables before Start, and the window is opened directly rather than
  // from the ribbon. ToggleLanguage on the main window must relabel the already open window: its
  // title, its key buttons and its picture.
  void SwitchesLanguageWhileOpen() {
    ConsoleFixture f;
    f.app = std::make_unique<ConsoleApp>(f.ctx, *f.settings, f.dialogs, f.backend, SourceTables());
    MainWindow& w = f.Start();
    f.backend.usbPresent = true;
    f.backend.ConnectUsb();
    auto* dlg = qobject_cast<CRemoteDlg*>(f.app->OpenSecondary(SecondaryKind::Remote));
    QCOMPARE(dlg->KeyButton(7)->text(), QString::fromUtf8("向右选择"));
    w.ToggleLanguage();
    QCOMPARE(dlg->windowTitle(), QStringLiteral("Learn remoter control "));
    QCOMPARE(dlg->KeyButton(7)->text(), QStringLiteral("Right"));
    QCOMPARE(dlg->Picture()->Language(), 1);
  }
};

DSP_GUI_TEST(RemoteTest, "remote_test");
#include "remote_test.moc"
