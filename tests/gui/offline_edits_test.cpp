// Edits made while no processor is connected, when one connects: the console asks before the read
// that would replace them, and sends its own setting, reads the processor's or stays
// disconnected, as the user says. What reaches the processor is checked in the simulator.
#include <QLabel>
#include <QtTest>

#include "app/console_page.h"
#include "app/main_window.h"
#include "app/strip_slider.h"
#include "eq/eq_banks.h"
#include "gui_test_support.h"
#include "protocol/write_path.h"

using namespace dsp;
using namespace dsp::gui;
using namespace dsp::gui::test;

namespace {

constexpr int kEditedMic = 40;
constexpr int kEditedBand = 3;
constexpr int kEditedFrequency = 1000;

// The processor's setting as a full read would show it: decoded from its image, not from what
// the console sent.
struct ProcessorView {
  int mic = 0;
  DecodedBand band;
};
ProcessorView ViewOf(const SimBackend& backend) {
  DspContext decoded;
  decoded.model.SetImage(backend.sim.Image());
  decoded.ImageToModel();
  return {static_cast<int>(decoded.model.ModelInt(kStrips[kMic].value)),
          ReadEqBand(decoded, 0, kEditedBand)};
}

// A console started without a processor, holding two edits of different kinds: the master
// microphone volume (a parameter write) and an equalizer band (a filter memory write).
struct OfflineConsole : ConsoleFixture {
  explicit OfflineConsole(int language) : ConsoleFixture({}, EventBoundTiming()) {
    settings->SetLanguage(language);
    window = &Start();
    RibbonProbe::Category(*window, kInput).sliders[kMic]->setValue(kEditedMic);
    SendEqBand(ctx, 0, kEditedBand, 1, kEditedFrequency, 6.0f, 1.41f);
  }
  // The processor arrives on USB; returns once the connection's first transfer has ended.
  void Arrive() {
    backend.usbPresent = true;
    WindowProbe::OnUsbArrival(*window);
    QVERIFY(backend.Sync().WaitIdle(std::chrono::seconds(30)));
    QCoreApplication::processEvents();
  }
  int ConsoleMic() const { return static_cast<int>(ctx.model.ModelInt(kStrips[kMic].value)); }
  MainWindow* window = nullptr;
};

}  // namespace

class OfflineEditsTest : public QObject {
  Q_OBJECT
 private slots:
  void ConnectingAsksAndDoesWhatTheUserChose_data() {
    QTest::addColumn<int>("language");
    QTest::addColumn<int>("answer");
    QTest::newRow("send, English") << int{kEnglish} << int(Answer::Yes);
    QTest::newRow("send, Chinese") << int{kChinese} << int(Answer::Yes);
    QTest::newRow("read, English") << int{kEnglish} << int(Answer::No);
    QTest::newRow("read, Chinese") << int{kChinese} << int(Answer::No);
    QTest::newRow("cancel, English") << int{kEnglish} << int(Answer::Cancel);
    QTest::newRow("cancel, Chinese") << int{kChinese} << int(Answer::Cancel);
  }
  void ConnectingAsksAndDoesWhatTheUserChose() {
    QFETCH(int, language);
    QFETCH(int, answer);
    OfflineConsole f(language);
    const ProcessorView before = ViewOf(f.backend);
    QVERIFY(before.mic != kEditedMic);
    QVERIFY(before.band.frequency != kEditedFrequency);
    QVERIFY(!f.window->OfflineNotice()->isHidden());

    f.dialogs.answers.push_back(static_cast<Answer>(answer));
    f.Arrive();
    QCOMPARE(f.dialogs.questions.size(), size_t{1});
    QVERIFY(f.dialogs.questions[0].withCancel);
    const bool english = language == kEnglish;
    const QStringList choices =
        english ? QStringList{"Send the console's setting", "Read the processor's setting"}
                : QStringList{QString::fromUtf8("发送本机的设置"),
                              QString::fromUtf8("读取处理器的设置")};
    QCOMPARE(f.dialogs.choices[0], choices);
    QVERIFY(f.dialogs.questions[0].text.contains(english ? "discarded" : "放弃"));
    QVERIFY(f.dialogs.messages.empty());
    const ProcessorView after = ViewOf(f.backend);

    switch (static_cast<Answer>(answer)) {
      case Answer::Yes:
        // The processor holds the console's setting, edits included; nothing was read over it.
        QVERIFY(f.backend.Connected());
        QCOMPARE(after.mic, kEditedMic);
        QCOMPARE(after.band.frequency, kEditedFrequency);
        QCOMPARE(f.backend.sim.CountOf(cmd::kImageWrite), uint64_t{kImageBlockCount});
        QCOMPARE(f.backend.sim.CountOf(cmd::kImageRead), uint64_t{0});
        QCOMPARE(f.ConsoleMic(), kEditedMic);
        QVERIFY(f.window->FileNotice().contains(english ? "sent" : "已发送"));
        QVERIFY(f.window->OfflineNotice()->isHidden());
        break;
      case Answer::No:
        // The processor keeps its setting and the console shows it: the edits are gone.
        QVERIFY(f.backend.Connected());
        QCOMPARE(f.backend.sim.CountOf(cmd::kImageWrite), uint64_t{0});
        QCOMPARE(after.mic, before.mic);
        QCOMPARE(f.ConsoleMic(), before.mic);
        QCOMPARE(ReadEqBand(f.ctx, 0, kEditedBand).frequency, before.band.frequency);
        break;
      default:
        // Nothing was read or written; the console keeps its edits and asks again next time.
        QVERIFY(!f.backend.Connected());
        QCOMPARE(f.backend.sim.CountOf(cmd::kImageWrite), uint64_t{0});
        QCOMPARE(f.backend.sim.CountOf(cmd::kImageRead), uint64_t{0});
        QCOMPARE(f.backend.sim.CountOf(cmd::kParamWrite), uint64_t{0});
        QCOMPARE(after.mic, before.mic);
        QCOMPARE(f.ConsoleMic(), kEditedMic);
        QVERIFY(!f.window->OfflineNotice()->isHidden());
        f.dialogs.answers.push_back(Answer::Cancel);
        f.Arrive();
        QCOMPARE(f.dialogs.questions.size(), size_t{2});
        QVERIFY(!f.backend.Connected());
        // The processor is still plugged in: the menu connects it without a replug, and the
        // question comes again.
        f.dialogs.answers.push_back(Answer::Yes);
        RibbonProbe::UsbItem(*f.window)->trigger();
        QVERIFY(f.backend.Sync().WaitIdle(std::chrono::seconds(30)));
        QCoreApplication::processEvents();
        QCOMPARE(f.dialogs.questions.size(), size_t{3});
        QVERIFY(f.backend.Connected());
        QCOMPARE(ViewOf(f.backend).mic, kEditedMic);
        return;
    }
    // Settled either way: the next connection asks nothing.
    f.window->CloseLink(true);
    f.Arrive();
    QCOMPARE(f.dialogs.questions.size(), size_t{1});
  }

  // A send cut short or refused keeps the console's edits, says so, and leaves the console
  // disconnected so that the next connection asks again.
  void AFailedSendKeepsTheEditsAndSaysSo_data() {
    QTest::addColumn<int>("language");
    QTest::addColumn<int>("closeAfter");
    QTest::addColumn<int>("errorReply");
    QTest::addColumn<QString>("reason");
    // The link drops with the 20th command: the five identity queries, then 15 blocks, the last
    // of them unanswered.
    QTest::newRow("link lost, English") << int{kEnglish} << 20 << 0 << "only 15 of 63";
    QTest::newRow("link lost, Chinese")
        << int{kChinese} << 20 << 0 << QString::fromUtf8("中 14 个");
    QTest::newRow("refused, English") << int{kEnglish} << 0 << 0x05 << "refused 63 of 63";
  }
  void AFailedSendKeepsTheEditsAndSaysSo() {
    QFETCH(int, language);
    QFETCH(int, closeAfter);
    QFETCH(int, errorReply);
    QFETCH(QString, reason);
    OfflineConsole f(language);
    f.backend.linkCloseAfter = closeAfter;
    dspsim::SimFaults faults;
    faults.errorReply = errorReply;
    f.backend.sim.SetFaults(faults);
    f.dialogs.answers.push_back(Answer::Yes);
    f.Arrive();
    // A refusal also brings the processor's error box, once.
    QCOMPARE(f.dialogs.messages.size(), size_t{errorReply ? 2u : 1u});
    const QString text = f.dialogs.messages.back().text;
    QVERIFY2(text.contains(reason), qPrintable(text));
    QCOMPARE(f.window->FileNotice(), text);
    QVERIFY(!f.backend.Connected());
    QCOMPARE(f.ConsoleMic(), kEditedMic);
    QCOMPARE(ReadEqBand(f.ctx, 0, kEditedBand).frequency, kEditedFrequency);

    f.backend.linkCloseAfter = 0;
    f.backend.sim.SetFaults({});
    f.dialogs.answers.push_back(Answer::Yes);
    f.Arrive();
    QCOMPARE(f.dialogs.questions.size(), size_t{2});
    QVERIFY(f.backend.Connected());
    QCOMPARE(ViewOf(f.backend).mic, kEditedMic);
  }

  // Only edits count: opening every page, or editing while connected, leaves nothing to ask.
  // Asked for without a processor on USB, or with one connected already, the menu says so.
  void TheUsbItemSaysWhenThereIsNothingToConnect() {
    for (const int language : {kEnglish, kChinese}) {
      ConsoleFixture f;
      f.settings->SetLanguage(language);
      MainWindow& w = f.Start();
      f.backend.usbPresent = false;
      RibbonProbe::UsbItem(w)->trigger();
      QCOMPARE(f.app->InfoText(), language == kEnglish ? QStringLiteral("No USB processor found")
                                                       : QString::fromUtf8("未找到USB处理器"));
      QVERIFY(!f.backend.Connected());
      f.backend.usbPresent = true;
      QVERIFY(f.backend.ConnectUsb());
      RibbonProbe::UsbItem(w)->trigger();
      QCOMPARE(f.app->InfoText(), language == kEnglish
                                      ? QStringLiteral("A processor is already connected")
                                      : QString::fromUtf8("已连接处理器"));
      QCOMPARE(RibbonProbe::UsbItem(w)->text(), language == kEnglish
                                                    ? QStringLiteral("Connect USB processor")
                                                    : QString::fromUtf8("连接USB处理器"));
    }
  }

  void NoQuestionWithoutOfflineEdits() {
    ConsoleFixture f({}, EventBoundTiming());
    MainWindow& w = f.Start();
    for (const PageInfo& page : RegisteredPages()) w.ShowPage(page.id, 0);
    f.backend.usbPresent = true;
    WindowProbe::OnUsbArrival(w);
    QVERIFY(f.backend.Sync().WaitIdle(std::chrono::seconds(30)));
    QVERIFY(f.backend.Called("StartFullRead"));
    RibbonProbe::Category(w, kInput).sliders[kMic]->setValue(kEditedMic);
    w.CloseLink(true);
    WindowProbe::OnUsbArrival(w);
    QVERIFY(f.backend.Connected());
    QVERIFY(f.dialogs.questions.empty());
  }
};

DSP_GUI_TEST(OfflineEditsTest, "offline_edits_test");
#include "offline_edits_test.moc"
