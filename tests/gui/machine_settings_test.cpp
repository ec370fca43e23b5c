// The machine settings window and the About box.
#include "protocol/machine_settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QtTest>

#include "app/about_box.h"
#include "app/machine_settings_dialog.h"
#include "app/main_window.h"
#include "gui_test_support.h"
#include "i18n/dialog_ids.h"
#include "tool_test_support.h"

using namespace dsp;
using namespace dsp::gui;
using namespace dsp::gui::test;
namespace ids = dsp::dlg::machine;

namespace {
// Builds a console whose settings record is held in both its edit copy and its processor copy,
// then opens the machine settings window on it. Each test reads the window's controls through C
// and reads the two copies through Edit and Processor.
struct Machine {
  ConsoleFixture f;
  CSetDlg* dlg = nullptr;

  // The order matters here. The identity's model and the record are set before the window opens,
  // so the window fills from them. With connect false the USB link stays down. Only the identity's
  // model name is replaced; the rest of the identity is kept.
  explicit Machine(MachineSettingsRecord record, std::string model = "QM482", bool connect = true) {
    f.Start();
    if (connect) {
      f.backend.usbPresent = true;
      f.backend.ConnectUsb();
    }
    Identity id = f.ctx.identity.Get();
    id.modelName = std::move(model);
    f.ctx.identity.Set(id);
    f.ctx.machineSettings.Set({record, record});
    dlg = qobject_cast<CSetDlg*>(f.app->OpenSecondary(SecondaryKind::MachineSettings));
  }
  template <typename W>
  W* C(int id) const {
    return Control<W>(dlg, id);
  }
  // The copy the window edits. Processor is the copy last applied, and only Apply and the close
  // box bring the two copies together again.
  MachineSettingsRecord Edit() const { return f.ctx.machineSettings.Get().edit; }
  MachineSettingsRecord Processor() const { return f.ctx.machineSettings.Get().processor; }
};

// Every byte is 0 except the two maxima, bytes 5 and 6, which start at 99; the listed values are
// then written over these. For example, Record({{3, 60}}) gives byte 3 = 60, bytes 5 and 6 = 99,
// and all other bytes 0.
MachineSettingsRecord Record(std::initializer_list<std::pair<int, uint8_t>> bytes) {
  MachineSettingsRecord r{};
  r[5] = r[6] = 99;
  for (auto [i, v] : bytes) r[static_cast<size_t>(i)] = v;
  return r;
}
}  // namespace

class MachineSettingsTest : public QObject {
  Q_OBJECT
 private slots:
  void FillsFromTheProcessorCopy() {
    // Bytes 0 to 2 at 1 choose saving by mode. Bytes 3 and 5 give a microphone start-up volume of
    // 60 under a maximum of 80. Byte 4 at 0 leaves the music start-up volume off, with byte 6 as
    // its maximum of 70. Byte 7 locks the panel, byte 8 at 0x10 sets the mode lock only, and byte
    // 11 picks start mode M3.
    Machine m(Record({{0, 1},
                      {1, 1},
                      {2, 1},
                      {3, 60},
                      {5, 80},
                      {6, 70},
                      {7, 1},
                      {8, 0x10},
                      {11, 3},
                      {12, 0x31}}));
    QVERIFY(m.C<QCheckBox>(ids::kMicStartEnable)->isChecked());
    QCOMPARE(m.C<QSlider>(CSetDlg::kMicStartSlider)->value(), 60);
    QCOMPARE(m.C<QSlider>(CSetDlg::kMicStartSlider)->maximum(), 80);
    QCOMPARE(m.C<QLabel>(CSetDlg::kMicStartValue)->text(), QStringLiteral("60"));
    // A start-up byte of 0 means the start-up volume is off: its slider is disabled and its label
    // reads invalid.
    QVERIFY(!m.C<QCheckBox>(ids::kMusicStartEnable)->isChecked());
    QVERIFY(!m.C<QSlider>(CSetDlg::kMusicStartSlider)->isEnabled());
    QCOMPARE(m.C<QLabel>(CSetDlg::kMusicStartValue)->text(), QString::fromUtf8("无效"));
    QCOMPARE(m.C<QSlider>(CSetDlg::kMusicStartSlider)->maximum(), 70);
    QCOMPARE(m.C<QLabel>(CSetDlg::kMusicMaxValue)->text(), QStringLiteral("70"));
    QVERIFY(m.C<QCheckBox>(ids::kLockPanel)->isChecked());
    QVERIFY(m.C<QCheckBox>(CSetDlg::kLockMode)->isChecked());
    QVERIFY(!m.C<QCheckBox>(CSetDlg::kLockVolume)->isChecked());
    // The mode lock stays hidden even while it is checked.
    QVERIFY(m.C<QCheckBox>(CSetDlg::kLockMode)->isHidden());
    QCOMPARE(m.C<QComboBox>(CSetDlg::kStartMode)->currentText(), QStringLiteral("M3"));
    QVERIFY(m.C<QRadioButton>(ids::kSaveByMode)->isChecked());
    // Byte 12 = 0x31: muted, and routing code 3 checks no radio.
    QVERIFY(m.C<QCheckBox>(ids::kHdmiMute)->isChecked());
    for (int id : {ids::kRouteSide, ids::kRouteBack, ids::kRouteBoth}) {
      QVERIFY(!m.C<QRadioButton>(id)->isChecked());
    }
    QVERIFY(!m.C<QGroupBox>(CSetDlg::kHdmiGroup)->isHidden());
    QVERIFY(m.f.Sent().isEmpty());  // filling writes nothing
  }

  void HdmiGroupHiddenForModelsWithoutHdmi_data() {
    QTest::addColumn<QString>("model");
    QTest::addColumn<bool>("hidden");
    QTest::newRow("QM482") << "QM482" << false;
    // The model match ignores case, and a name that merely shares letters with a model without
    // HDMI still keeps the group.
    QTest::newRow("kx07 any case") << "kx07" << true;
    QTest::newRow("LT680MB") << "LT680MB" << true;
    QTest::newRow("QM5160 is another model") << "QM5160" << false;
  }
  void HdmiGroupHiddenForModelsWithoutHdmi() {
    QFETCH(QString, model);
    QFETCH(bool, hidden);
    Machine m(Record({}), model.toStdString());
    QCOMPARE(m.C<QGroupBox>(CSetDlg::kHdmiGroup)->isHidden(), hidden);
  }

  // Lowering the maximum below the start-up volume drags the start-up slider and the live volume.
  void MaximumClampsTheStartSlider() {
    Machine m(Record({{3, 60}}));
    // A maximum of 40 under a start-up volume of 60 sets both byte 5 and byte 3 to 40, and writes
    // the live microphone volume (1, 14) exactly once.
    m.C<QSlider>(CSetDlg::kMicMaxSlider)->setValue(40);
    QCOMPARE(m.Edit()[5], 40);
    QCOMPARE(m.Edit()[3], 40);
    QCOMPARE(m.C<QSlider>(CSetDlg::kMicStartSlider)->value(), 40);
    QCOMPARE(m.C<QSlider>(CSetDlg::kMicStartSlider)->maximum(), 40);
    QCOMPARE(m.C<QLabel>(CSetDlg::kMicStartValue)->text(), QStringLiteral("40"));
    QCOMPARE(m.f.Sent(), QStringList{"09 00 01 0E 01 3E CC CC D0"});  // (1, 14) = 0.4 + 1e-7
    QCOMPARE(m.f.ctx.model.ModelInt({1, 14}), 40);
    // Raising it again leaves the start-up volume where it is.
    m.C<QSlider>(CSetDlg::kMicMaxSlider)->setValue(90);
    QCOMPARE(m.Edit()[3], 40);
    // This is still the single write from the clamp: raising the maximum sends nothing.
    QCOMPARE(m.f.Sent().size(), 1);
    QCOMPARE(m.Processor()[5], 99);  // only the edit copy changes before Apply
  }

  void StartSlidersMoveTheLiveVolumes_data() {
    QTest::addColumn<int>("slider");
    QTest::addColumn<int>("byte");
    QTest::addColumn<int>("group");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("write");  // 33 % as the float 0.33 + 1e-7
    // Group and index name the live volume each slider drives, sent as 09 00, group, index, 01 and
    // then the float. The microphone drives (1, 14) and the music drives (4, 12), where 12 is
    // 0x0C.
    QTest::newRow("mic") << CSetDlg::kMicStartSlider << 3 << 1 << 14
                         << "09 00 01 0E 01 3E A8 F5 C6";
    QTest::newRow("music") << CSetDlg::kMusicStartSlider << 4 << 4 << 12
                           << "09 00 04 0C 01 3E A8 F5 C6";
  }
  void StartSlidersMoveTheLiveVolumes() {
    QFETCH(int, slider);
    QFETCH(int, byte);
    QFETCH(int, group);
    QFETCH(int, index);
    QFETCH(QString, write);
    Machine m(Record({{3, 10}, {4, 10}}));
    // Moving a start-up slider changes the edit byte and writes the live volume straight away,
    // without waiting for Apply.
    m.C<QSlider>(slider)->setValue(33);
    QCOMPARE(int(m.Edit()[static_cast<size_t>(byte)]), 33);
    QCOMPARE(m.f.Sent(), QStringList{write});
    QCOMPARE(m.f.ctx.model.ModelInt({static_cast<uint8_t>(group), static_cast<uint8_t>(index)}),
             33);
  }

  // Unchecking "Enable" writes 0; checking again takes the live volume, not the old byte.
  void EnableTakesTheLiveVolume() {
    Machine m(Record({{3, 60}}));
    auto* enable = m.C<QCheckBox>(ids::kMicStartEnable);
    // Unchecking the box sets byte 3 to 0 and disables the slider, and sends nothing.
    enable->click();
    QCOMPARE(m.Edit()[3], 0);
    QCOMPARE(m.C<QLabel>(CSetDlg::kMicStartValue)->text(), QString::fromUtf8("无效"));
    QVERIFY(!m.C<QSlider>(CSetDlg::kMicStartSlider)->isEnabled());
    // Changes the live volume in the model only, so re-checking has a value other than the old
    // byte 60 to pick up.
    m.f.ctx.model.SetModelValue({1, 14}, ModelCell::Int(55));
    enable->click();
    QCOMPARE(m.Edit()[3], 55);
    QCOMPARE(m.C<QSlider>(CSetDlg::kMicStartSlider)->value(), 55);
    QCOMPARE(m.C<QLabel>(CSetDlg::kMicStartValue)->text(), QStringLiteral("55"));
    QVERIFY(m.f.Sent().isEmpty());
  }

  // Re-ticked with a live volume above the maximum: the byte takes the live volume itself, only
  // the slider stops at the maximum. Maximum 40 (0x28), live 55 (0x37).
  void EnableKeepsALiveVolumeAboveTheMaximum_data() {
    QTest::addColumn<int>("enable");
    QTest::addColumn<int>("byte");
    QTest::addColumn<int>("slider");
    QTest::addColumn<int>("label");
    QTest::addColumn<int>("group");
    QTest::addColumn<int>("index");
    QTest::newRow("mic") << ids::kMicStartEnable << 3 << CSetDlg::kMicStartSlider
                         << CSetDlg::kMicStartValue << 1 << 14;
    QTest::newRow("music") << ids::kMusicStartEnable << 4 << CSetDlg::kMusicStartSlider
                           << CSetDlg::kMusicStartValue << 4 << 12;
  }
  void EnableKeepsALiveVolumeAboveTheMaximum() {
    QFETCH(int, enable);
    QFETCH(int, byte);
    QFETCH(int, slider);
    QFETCH(int, label);
    QFETCH(int, group);
    QFETCH(int, index);
    // Both maxima are set to 40, so each row has a live volume of 55 above its own maximum.
    Machine m(Record({{5, 0x28}, {6, 0x28}}));
    m.f.ctx.model.SetModelValue({static_cast<uint8_t>(group), static_cast<uint8_t>(index)},
                                ModelCell::Int(55));
    m.C<QCheckBox>(enable)->click();
    QCOMPARE(int(m.Edit()[static_cast<size_t>(byte)]), 0x37);
    QCOMPARE(m.C<QSlider>(slider)->value(), 40);
    QCOMPARE(m.C<QLabel>(label)->text(), QStringLiteral("55"));
    QVERIFY(m.f.Sent().isEmpty());  // the live volume is already 55: nothing to send
    m.C<QPushButton>(ids::kApply)->click();
    // The Apply frame is command 91 followed by the record, so byte n is token 1 + n; for the
    // microphone, byte 3 is token 4.
    QCOMPARE(m.f.Sent().back().split(' ').at(1 + byte), QStringLiteral("37"));
  }

  // Each remaining control edits its bits of the edit copy.
  void ControlsEditTheirBytes() {
    // Byte 8 at 0x44 shows that the lock bits are set and cleared without touching the other bits.
    // Byte 12 at 0x21 starts muted with routing code 2.
    Machine m(Record({{7, 1}, {8, 0x44}, {12, 0x21}}));
    // Clicking by mode first makes the following by-power click clear bytes that were just set,
    // rather than bytes that were already 0.
    m.C<QRadioButton>(ids::kSaveByMode)->click();
    m.C<QRadioButton>(ids::kSaveByPower)->click();
    QCOMPARE(m.Edit()[0] | m.Edit()[1] | m.Edit()[2], 0);
    m.C<QRadioButton>(ids::kSaveByMode)->click();
    QCOMPARE(m.Edit()[0] & m.Edit()[1] & m.Edit()[2], 1);
    m.C<QCheckBox>(CSetDlg::kLockVolume)->click();
    // The volume lock sets bits 0x83, and a second click clears exactly those bits.
    QCOMPARE(m.Edit()[8], 0x44 | 0x83);
    m.C<QCheckBox>(CSetDlg::kLockVolume)->click();
    QCOMPARE(m.Edit()[8], 0x44);
    m.C<QCheckBox>(CSetDlg::kLockMode)->click();
    // The mode lock is bit 0x10.
    QCOMPARE(m.Edit()[8], 0x54);
    m.C<QCheckBox>(ids::kLockPanel)->click();
    QCOMPARE(m.Edit()[7], 0);
    // Byte 12 holds the mute in bit 0x01 and the routing code in the high nibble. Unmuting clears
    // 0x01, and choosing the back route writes code 1 while leaving the mute bit alone.
    m.C<QCheckBox>(ids::kHdmiMute)->click();
    QCOMPARE(m.Edit()[12], 0x20);
    m.C<QRadioButton>(ids::kRouteBack)->click();
    QCOMPARE(m.Edit()[12], 0x10);
    m.C<QCheckBox>(ids::kHdmiMute)->click();
    QCOMPARE(m.Edit()[12], 0x11);
    auto* mode = m.C<QComboBox>(CSetDlg::kStartMode);
    // setCurrentIndex does not emit activated, so the signal is raised by hand. The combo box
    // index goes into byte 11 unchanged.
    mode->setCurrentIndex(4);
    emit mode->activated(4);
    QCOMPARE(m.Edit()[11], 4);
  }

  // Apply sends the whole edit copy and confirms; Cancel keeps the edits for the next Apply; the
  // close box throws them away.
  void ApplyCancelAndCloseBox() {
    Machine m(Record({{3, 20}}));
    m.C<QCheckBox>(ids::kLockPanel)->click();
    // Cancel closes the window but keeps the panel-lock edit in the edit copy.
    m.C<QPushButton>(ids::kCancel)->click();
    QTRY_VERIFY(!m.f.app->Secondary(SecondaryKind::MachineSettings));
    QCOMPARE(m.Edit()[7], 1);
    QCOMPARE(m.Processor()[7], 0);
    // Reopening the window shows the kept edit, and Apply then sends it.
    m.dlg = qobject_cast<CSetDlg*>(m.f.app->OpenSecondary(SecondaryKind::MachineSettings));
    m.C<QPushButton>(ids::kApply)->click();
    const MachineSettingsRecord sent = m.Edit();
    QCOMPARE(m.Processor(), sent);
    // Command 91 and the 14 bytes: start-up volume 20 (byte 3), maxima 99 (5, 6), panel locked (7).
    QCOMPARE(m.f.Sent(), QStringList{"91 00 00 00 14 00 63 63 01 00 00 00 00 00 00"});
    QCOMPARE(m.f.app->InfoText(), QString::fromUtf8("机器设置已生效!"));
    QVERIFY(m.f.app->Secondary(SecondaryKind::MachineSettings));  // stays open
    m.C<QCheckBox>(ids::kHdmiMute)->click();
    QVERIFY(m.Edit() != m.Processor());
    // Closing through the close box, unlike Cancel, resets the edit copy to the processor copy.
    m.dlg->close();
    QCOMPARE(m.Edit(), m.Processor());
  }

  void SwitchesLanguageWhileOpen() {
    ConsoleFixture f;
    // The app is rebuilt with SourceTables() before Start, so the window started next runs on that
    // app.
    f.app = std::make_unique<ConsoleApp>(f.ctx, *f.settings, f.dialogs, f.backend, SourceTables());
    MainWindow& w = f.Start();
    auto* dlg = f.app->OpenSecondary(SecondaryKind::MachineSettings);
    QCOMPARE(dlg->windowTitle(), QString::fromUtf8("机器设置"));
    QCOMPARE(Control<QLabel>(dlg, CSetDlg::kMusicStartValue)->text(), QString::fromUtf8("无效"));
    // Texts already on screen, including the value label's invalid text, change language without
    // the window being reopened.
    w.ToggleLanguage();
    QCOMPARE(dlg->windowTitle(), QStringLiteral("Machine Set"));
    QCOMPARE(Control<QRadioButton>(dlg, ids::kSaveByPower)->text(), QStringLiteral("By power"));
    QCOMPARE(Control<QLabel>(dlg, CSetDlg::kMusicStartValue)->text(), QStringLiteral("Invalid"));
  }

  void F7OpensTheWindowOnce() {
    ConsoleFixture f;
    MainWindow& w = f.Start();
    // The window opens when the key is released. A second release finds it already open and does
    // not bring up a second copy.
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_F7, Qt::NoModifier);
    QApplication::sendEvent(&w, &up);
    CSetDlg* first = qobject_cast<CSetDlg*>(f.app->Secondary(SecondaryKind::MachineSettings));
    QVERIFY(first);
    QApplication::sendEvent(&w, &up);
    QCOMPARE(f.app->Secondary(SecondaryKind::MachineSettings), first);
  }

  void HardwareNames_data() {
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("name");
    // Position picks the chip slot: 0 for the microphone, 1 for music, and 2 to 5 for CH12 to
    // CH78. Codes past a slot's table, or below 0, give unknown.
    QTest::newRow("mic 4") << 0 << 4 << "CS5381";
    QTest::newRow("mic 5") << 0 << 5 << QString::fromUtf8("未知");
    QTest::newRow("music 3") << 1 << 3 << "AK5720";
    QTest::newRow("music past the table") << 1 << 4 << QString::fromUtf8("未知");
    QTest::newRow("ch78 3") << 5 << 3 << QString::fromUtf8("耳放板");
    QTest::newRow("ch12 negative") << 2 << -1 << QString::fromUtf8("未知");
  }
  void HardwareNames() {
    QFETCH(int, position);
    QFETCH(int, code);
    QFETCH(QString, name);
    QCOMPARE(HardwareName(position, code), name);
  }

  void AboutShowsIdentityAndRevealsPeak_data() {
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("mcu");
    // The command version reads 01 for identity version 20 and 00 for version 17.
    QTest::newRow("version 20") << 20 << "MCU Ver:2019-05-01 CMD Ver:01";
    QTest::newRow("version 17") << 17 << "MCU Ver:2019-05-01 CMD Ver:00";
  }
  void AboutShowsIdentityAndRevealsPeak() {
    QFETCH(int, version);
    QFETCH(QString, mcu);
    ConsoleFixture f;
    f.Start();
    f.backend.usbPresent = true;
    f.backend.ConnectUsb();
    f.ctx.identity.Set({version, "QM482", "2019-05-01", "2019-06-02", {}});
    // There are six codes, one per slot. Code 9 for CH56 is past its table and shows as unknown.
    f.app->Shared().hardwareCodes = {1, 2, 3, 4, 9, 1};
    CAboutDlg box(*f.app, nullptr);
    QCOMPARE(box.Mcu()->text(), mcu);
    QCOMPARE(box.Dsp()->text(), QStringLiteral("DSP Ver:2019-06-02"));
    QCOMPARE(box.Module()->text(), QStringLiteral("Module:QM482"));
    QCOMPARE(box.Hardware()->text(),
             QString::fromUtf8(
                 "MIC:AK5358\nMusic:PCM4202\nCH12:耳放板\nCH34:PCM1794\nCH56:未知\nCH78:AK4396 "));
    // In English nothing Chinese is left.
    f.app->SetLanguage(kEnglish);
    CAboutDlg english(*f.app, nullptr);
    QCOMPARE(english.Hardware()->text(),
             QStringLiteral("MIC:AK5358\nMusic:PCM4202\nCH12:Headphone amplifier board\n"
                            "CH34:PCM1794\nCH56:Unknown\nCH78:AK4396 "));
    QVERIFY(!box.Mcu()->isHidden());
    QVERIFY(box.Module()->isHidden() && box.Peak()->isHidden());
    // Ctrl+F11 without Shift reveals nothing; only Ctrl+Shift+F11 shows the module line and the
    // level meter button.
    QKeyEvent plain(QEvent::KeyRelease, Qt::Key_F11, Qt::ControlModifier);
    QApplication::sendEvent(&box, &plain);
    QVERIFY(box.Module()->isHidden());
    QKeyEvent reveal(QEvent::KeyRelease, Qt::Key_F11, Qt::ControlModifier | Qt::ShiftModifier);
    QApplication::sendEvent(box.Peak(), &reveal);
    QVERIFY(!box.Module()->isHidden() && !box.Peak()->isHidden());
    // Clicking the revealed button turns level polling on.
    QVERIFY(!f.app->Shared().peakPolling);
    box.Peak()->click();
    QVERIFY(f.app->Shared().peakPolling);
  }

  // With level polling off the chips are unknown, and the box says why and what turns them on.
  void AboutSaysWhyTheChipsAreUnknown() {
    ConsoleFixture f;
    f.settings->SetLanguage(kEnglish);
    f.Start();
    f.backend.usbPresent = true;
    f.backend.ConnectUsb();
    {
      // Each box is built in its own scope, so it reads the settings as they stand at that point.
      CAboutDlg box(*f.app, nullptr);
      QVERIFY(!box.ChipsHint()->isHidden());
      QVERIFY(box.ChipsHint()->text().contains(QStringLiteral("\"Level meters\"")));
    }
    f.app->SetPeakPolling(true);
    {
      CAboutDlg box(*f.app, nullptr);
      QVERIFY(box.ChipsHint()->isHidden());
    }
    // Chips read before polling was switched off again need no explanation.
    f.app->SetPeakPolling(false);
    // The chip codes are nonzero while polling is off, so the chips are known and no hint is
    // needed.
    f.app->Shared().hardwareCodes = {1, 2, 1, 1, 2, 4};
    CAboutDlg box(*f.app, nullptr);
    QVERIFY(box.ChipsHint()->isHidden());
  }

  void AboutKeepsItsTemplateWhenDisconnected() {
    ConsoleFixture f;
    f.Start();
    CAboutDlg box(*f.app, nullptr);
    // With no identity read, the labels keep their bare templates and stay hidden.
    QCOMPARE(box.Mcu()->text(), QStringLiteral("MCU Ver:"));
    QVERIFY(box.Mcu()->isHidden() && box.Dsp()->isHidden() && box.Hardware()->isHidden());
    QVERIFY(box.ChipsHint()->isHidden());
  }
};

DSP_GUI_TEST(MachineSettingsTest, "machine_settings_test");
#include "machine_settings_test.moc"
