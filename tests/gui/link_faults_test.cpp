// What the console tells the user when the processor or a file lets it down: a full read with
// lost replies, the processor's error replies, preset files that are not files.
#include <sys/stat.h>

#include <QtTest>
#include <thread>

#include "app/main_window.h"
#include "gui_test_support.h"
#include "link/hidapi_backend.h"
#include "protocol/param_table.h"
#include "protocol/write_path.h"

using namespace dsp;
using namespace dsp::gui;
using namespace dsp::gui::test;

namespace {

// The processor's image: every byte differs from the console's defaults.
DeviceImage ForeignImage() {
  DeviceImage image = DefaultImage();
  for (auto& b : image) b ^= 0xA5;
  return image;
}

// Connects over the simulated USB link and runs the connection's full read to its end.
struct Connected : ConsoleFixture {
  explicit Connected(const dspsim::SimFaults& faults = {}) {
    backend.sim.SetImage(ForeignImage());
    backend.sim.SetFaults(faults);
    backend.usbPresent = true;
    window = &Start();
    backend.ConnectUsb();
    WindowProbe::ConnectionTail(*window, 100);
  }
  bool ReadEnded() {
    if (!QTest::qWaitFor([&] { return backend.Sync().Completed() >= 1 && backend.Sync().Idle(); },
                         20000))
      return false;
    QCoreApplication::processEvents();  // the end-of-transfer message
    return true;
  }
  QStringList Messages(const QString& startingWith) const {
    QStringList texts;
    for (const auto& m : dialogs.messages)
      if (m.text.startsWith(startingWith)) texts << m.caption + "|" + m.text;
    return texts;
  }
  MainWindow* window = nullptr;
};

}  // namespace

class LinkFaultsTest : public QObject {
  Q_OBJECT
 private slots:
  void IncompleteReadSaysSoAndShowsNoHalfImage() {
    dspsim::SimFaults faults;
    faults.dropBlocks = (uint64_t{1} << 7) | (uint64_t{1} << 62);
    Connected f(faults);
    QVERIFY(f.ReadEnded());
    QCOMPARE(f.Messages(QString::fromUtf8("读取不完整")),
             QStringList{QString::fromUtf8(
                 "错误|读取不完整：2 个数据块（共 63 个）没有收到，当前显示的不是机器的设置。")});
    QCOMPARE(f.ctx.model.Image(), DefaultImage());

    // A complete read says nothing and shows the processor's setting.
    Connected whole;
    QVERIFY(whole.ReadEnded());
    QVERIFY(whole.Messages(QString::fromUtf8("读取不完整")).isEmpty());
    QCOMPARE(whole.ctx.model.Image(), ForeignImage());
  }

  // The level poll (timer 3) runs while the connection's read is under way: it must send
  // nothing until the read has ended, then poll as usual.
  void NoLevelPollWhileTheReadRuns() {
    ConsoleFixture f;
    dspsim::SimFaults slow;
    slow.latency = std::chrono::milliseconds(25);  // about two seconds for the whole read
    f.backend.sim.SetFaults(slow);
    f.backend.usbPresent = true;
    MainWindow& w = f.Start();
    f.app->SetPeakPolling(true);
    f.backend.ConnectUsb();
    WindowProbe::ConnectionTail(w, 100);
    QTRY_VERIFY_WITH_TIMEOUT(f.backend.Sync().Idle(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(f.backend.sim.CountOf(cmd::kAskStatus) > 0, 5000);
    const QStringList sent = f.Sent();
    const auto lastOfRead = sent.indexOf(QStringLiteral("62"));
    QVERIFY(lastOfRead > 60);
    for (qsizetype n = 0; n < lastOfRead; ++n)
      QVERIFY2(sent[n] != QStringLiteral("0E"), qPrintable(QString::number(n)));
  }

  void ProcessorErrorBoxOncePerRun() {
    Connected f;
    QVERIFY(f.ReadEnded());
    dspsim::SimFaults faults;
    faults.errorReply = 0x05;
    f.backend.sim.SetFaults(faults);
    const QString box = QString::fromUtf8("Error|参数错误,代码0x:05,指令1:0x09,指令2:0x00 ");
    SetParameter(f.ctx, 1, 14, 40);
    QTRY_COMPARE(f.Messages(QString::fromUtf8("参数错误")), QStringList{box});
    // Later refusals, even with other codes, show nothing more in this run.
    faults.errorReply = 0x07;
    f.backend.sim.SetFaults(faults);
    const auto refused = f.ctx.replies.Refusals();
    SetParameter(f.ctx, 1, 14, 41);
    SetParameter(f.ctx, 1, 14, 42);
    QTRY_COMPARE(f.ctx.replies.Refusals(), refused + 2);
    QCoreApplication::processEvents();
    QCOMPARE(f.Messages(QString::fromUtf8("参数错误")), QStringList{box});
  }

  // A processor this user may not open: the link reports it from its own thread, and the console
  // shows the remedy, the rule's path and the commands that load it.
  void UsbPermissionIsToldWithTheRemedy() {
    ConsoleFixture f;
    f.Start();
    std::thread link([&f] {
      f.ctx.Events().LinkProblemFound(LinkProblem::UsbPermission,
                                      UsbPermissionText("/dev/hidraw5", "Permission denied"));
    });
    link.join();
    QTRY_COMPARE(f.dialogs.messages.size(), size_t{1});
    const QString text = f.dialogs.messages[0].text;
    for (const char* part :
         {"/dev/hidraw5", "/usr/lib/udev/rules.d/60-dsp-console.rules",
          "udevadm control --reload-rules", "udevadm trigger", "plug the processor in again"})
      QVERIFY2(text.contains(QLatin1String(part)), part);
  }

  // Recent entries and the load command name the file and what is wrong with it; only a file
  // of another version gets the version notice. None of them blocks the window.
  void RefusedPresetFilesAreNamed() {
    Connected f;
    QVERIFY(f.ReadEnded());
    const QString folder = f.dir.filePath("folder.mode");
    QVERIFY(QDir().mkpath(folder));
    const QString fifo = f.dir.filePath("fifo.mode");
    QCOMPARE(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    const QString big = f.dir.filePath("big.mode");
    {
      QFile file(big);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write(QByteArray(70000, '\x14'));
    }
    const QString old = f.dir.filePath("old.mode");
    {
      QFile file(old);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write(QByteArray("\x11\0\0\0", 4) + QByteArray(3574, '\0'));
    }
    const struct {
      QString path, box;
    } cases[] = {
        {folder, "Can't open file|Can't open file:\n" + folder + "\nis a folder"},
        {fifo, "Can't open file|Can't open file:\n" + fifo + "\nis a FIFO, not a regular file"},
        {big,
         "Can't open file|Can't open file:\n" + big + "\nfile too large (more than 65536 bytes)"},
        {old, QString::fromUtf8("信息|模式文件版本不支持!")},
    };
    for (const auto& c : cases) {
      for (bool recent : {true, false}) {
        f.dialogs.messages.clear();
        if (recent) {
          f.app->OpenMruFile(c.path);
        } else {
          f.dialogs.files = {c.path};
          f.window->LoadFile();
        }
        QCOMPARE(f.dialogs.messages.size(), size_t{1});
        QCOMPARE(f.dialogs.messages[0].caption + "|" + f.dialogs.messages[0].text, c.box);
      }
    }
    QCOMPARE(f.backend.sim.CountOf(cmd::kImageWriteEnd), 0u);
  }
};

DSP_GUI_TEST(LinkFaultsTest, "link_faults_test");
#include "link_faults_test.moc"
