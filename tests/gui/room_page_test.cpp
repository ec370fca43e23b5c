// The surround room page in a console on the simulator: Locate boxes, level sliders, room size,
// typed, stepped and dragged positions, Center and Reset, checked on the packets the processor
// received.
#include "pages/room_page.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QtTest>

#include "app/main_window.h"
#include "gui_test_support.h"
#include "panel_test_support.h"
#include "protocol/param_keys.h"
#include "protocol/write_path.h"
#include "sound_test_support.h"
#include "widgets/output_tabs.h"
#include "widgets/up_down.h"

using namespace dsp;
using namespace dsp::gui;
using namespace dsp::gui::test;
using dsp::test::ParamWriteHex;

namespace {

constexpr uint32_t kUnity = 0x3F800000;
const QString kRoomWrite = QStringLiteral("85 05 6E 14 ");
const QString kLevelWrite = QStringLiteral("85 05 4E 20 ");

struct RoomRig : PageRig {
  RoomRig() {
    page = Show<CSSVCDlg>(page::kRoom);
    window->resize(1040, 700);
    window->show();
    // Panel picks need the laid-out panel.
    QTRY_VERIFY(page->Panel()->width() > 300);
    TakeSent();
  }
  // The 20 room bytes of the last room write among the packets.
  static QStringList RoomBytes(const QStringList& sent) {
    for (qsizetype i = sent.size() - 1; i >= 0; --i)
      if (sent[i].startsWith(kRoomWrite)) return sent[i].mid(kRoomWrite.size()).split(' ');
    return {};
  }
  void Type(int o, int axis, const QString& text) {
    QLineEdit* e = page->PositionEdit(o, axis);
    e->setText(text);
    emit e->returnPressed();
  }
  void Modify(const QString& width, const QString& length) {
    page->SizeEdit(0)->setText(width);
    page->SizeEdit(1)->setText(length);
    page->ModifyButton()->click();
  }
  QString Edits(int o) const {
    return page->PositionEdit(o, 0)->text() + " " + page->PositionEdit(o, 1)->text();
  }
  QPoint Pixel(int o) const {
    return {page->Panel()->ObjectAt(o).px, page->Panel()->ObjectAt(o).py};
  }

  CSSVCDlg* page = nullptr;
};

}  // namespace

class RoomPageTest : public QObject {
  Q_OBJECT
 private slots:
  void ShowsTheDefaultRoom() {
    RoomRig rig;
    QVERIFY(rig.page != nullptr);
    QVERIFY(!rig.page->HasEqualizer());
    QCOMPARE(rig.page->Tabs()->Pressed(), OutputTabRow::kLocationTab);
    QCOMPARE(rig.page->SizeEdit(0)->text(), QStringLiteral("4m"));
    QCOMPARE(rig.page->SizeSpin(1)->Position(), 4);
    QCOMPARE(rig.Edits(0), QStringLiteral("+0.0m +0.0m"));
    QCOMPARE(rig.Edits(4), QStringLiteral("-1.0m -1.0m"));
    QCOMPARE(rig.page->PositionSpin(7, 0)->Position(), -5);
    QCOMPARE(rig.page->PositionSpin(1, 0)->Minimum(), -20);
    QCOMPARE(rig.page->PositionSpin(1, 1)->Maximum(), 20);
    QCOMPARE(rig.page->Panel()->ObjectAt(7).x, -0.5f);
    // Output 1 carries CH-R by default; every level starts at 100 %.
    QCOMPARE(rig.page->ChannelLabel(1)->text(), QString::fromUtf8("(前置右)"));
    QCOMPARE(rig.page->LevelText(8)->text(), QStringLiteral("100%"));
    QVERIFY(rig.TakeSent().isEmpty());
  }

  void LocateBoxSendsTheChannelTypeAndStaysAlone() {
    RoomRig rig;
    SetParameter(rig.f.ctx, key::Output(2).type, 5);
    rig.TakeSent();
    rig.page->LocateBox(1)->click();
    rig.page->LocateBox(3)->click();
    QCOMPARE(rig.TakeSent().mid(2), QStringList({"85 05 86 01 05", "09 00 04 26 01 00 00 00 05"}));
    for (int c = 1; c <= 8; ++c) QCOMPARE(rig.page->LocateBox(c)->isChecked(), c == 3);

    // Connected, a refresh finds the first output of the located type again.
    SetParameter(rig.f.ctx, key::Output(0).type, 5);
    rig.page->Refresh();
    for (int c = 1; c <= 8; ++c) QCOMPARE(rig.page->LocateBox(c)->isChecked(), c == 1);
    QCOMPARE(rig.page->ChannelLabel(1)->text(), QString::fromUtf8("(中置)"));

    rig.page->LocateBox(1)->click();
    QCOMPARE(rig.TakeSent().mid(1), QStringList({"85 05 86 01 08", "09 00 04 26 01 00 00 00 08"}));
    for (int c = 1; c <= 8; ++c) QVERIFY(!rig.page->LocateBox(c)->isChecked());
  }

  void LevelSliderWritesItsOutput() {
    RoomRig rig;
    rig.page->LevelSlider(2)->setValue(250);
    QCOMPARE(rig.TakeSent(), QStringList({"09 00 06 18 01 40 20 00 00"}));
    QCOMPARE(rig.page->LevelText(2)->text(), QStringLiteral("250%"));
    // A model value beyond the slider still shows as it is.
    rig.f.ctx.model.SetModelValue(key::Output(0).roomLevel, ModelCell::Int(700));
    rig.page->Refresh();
    QCOMPARE(rig.page->LevelSlider(1)->value(), 500);
    QCOMPARE(rig.page->LevelText(1)->text(), QStringLiteral("700%"));
    QVERIFY(rig.TakeSent().isEmpty());
  }

  void WheelGoesToTheFocusedSlider() {
    RoomRig rig;
    QApplication::setActiveWindow(rig.window);
    QSlider* slider = rig.page->LevelSlider(3);
    slider->setFocus();
    QTRY_VERIFY(slider->hasFocus());
    Wheel(rig.page->Panel(), 240, {50, 50});  // two notches away from the user, over the panel
    QCOMPARE(slider->value(), 102);
    QCOMPARE(rig.TakeSent().size(), 1);
  }

  void ModifyLimitsTheRoomSize() {
    struct Case {
      QString width, length;
      QString shownWidth, shownLength;
      int w, l;
    } cases[] = {{"12", "abc", "10m", "1m", 10, 1},
                 {"6m", " 3", "6m", "3m", 6, 3},
                 {"0", "-4", "1m", "1m", 1, 1}};
    for (const Case& c : cases) {
      RoomRig rig;
      rig.Modify(c.width, c.length);
      QCOMPARE(rig.page->SizeEdit(0)->text(), c.shownWidth);
      QCOMPARE(rig.page->SizeEdit(1)->text(), c.shownLength);
      QCOMPARE(rig.page->SizeSpin(0)->Position(), c.w);
      QCOMPARE(rig.page->Panel()->RoomLength(), float(c.l));
      QCOMPARE(rig.page->PositionSpin(3, 0)->Maximum(), 5 * c.w);
      QCOMPARE(rig.page->PositionSpin(3, 1)->Minimum(), -5 * c.l);
      const QStringList sent = rig.TakeSent();
      QCOMPARE(sent.size(), 1);  // the room bytes only: positions and levels stay
      QCOMPARE(RoomRig::RoomBytes(sent).mid(0, 4),
               QStringList(
                   {QString::asprintf("%02X", c.w), QString::asprintf("%02X", c.l), "80", "80"}));
    }
  }

  void SizeArrowsStepWithinTheirRange() {
    RoomRig rig;
    rig.page->SizeSpin(0)->Step(+1);
    QCOMPARE(rig.page->SizeEdit(0)->text(), QStringLiteral("5m"));
    QCOMPARE(RoomRig::RoomBytes(rig.TakeSent()).mid(0, 2), QStringList({"05", "04"}));
    rig.Modify("10", "1");
    rig.page->SizeSpin(0)->Step(+1);
    rig.page->SizeSpin(1)->Step(-1);
    QCOMPARE(rig.page->SizeEdit(0)->text() + rig.page->SizeEdit(1)->text(),
             QStringLiteral("10m1m"));
  }

  void TypedPositionsCorrectTheirOutput() {
    RoomRig rig;
    rig.Type(1, 0, QStringLiteral("0"));
    rig.TakeSent();
    // Speaker 1 back to (-1.0, 1.0) with the listener at the centre: -1.2426406 dB on CH-L,
    // which output 2 carries.
    rig.Type(1, 0, QStringLiteral("-1.0m"));
    const QStringList sent = rig.TakeSent();
    QCOMPARE(sent.size(), 3);
    QVERIFY(sent[0].startsWith(kRoomWrite));
    QCOMPARE(RoomRig::RoomBytes(sent).mid(4, 2), QStringList({"8A", "0A"}));
    QCOMPARE(sent[1].mid(kLevelWrite.size() + 12, 11), QStringLiteral("BF 9F 0E D9"));
    QCOMPARE(sent[2].toStdString(),
             ParamWriteHex(
                 6, 29, {0x3F5DDFF1, 0x3F6468EE, 0x3F7EFF25, 0xBFFF7EF1, 0x3F5DDFF1, 0x3F6468EE}));
    QCOMPARE(rig.Edits(1), QStringLiteral("-1.0m +1.0m"));

    // Typed values stop at half the room; a text without a number reads 0.
    struct Case {
      QString x, y, shown;
      int spinX, spinY;
    } cases[] = {{"9", "-2.25m", "+2.0m -2.0m", 20, -20},
                 {"abc", "0.35", "+0.0m +0.3m", 0, 3},
                 {"+1.26", "-0.04", "+1.3m -0.0m", 12, 0}};
    for (const Case& c : cases) {
      rig.page->PositionEdit(2, 0)->setText(c.x);
      rig.Type(2, 1, c.y);
      QCOMPARE(rig.Edits(2), c.shown);
      QCOMPARE(rig.page->PositionSpin(2, 0)->Position(), c.spinX);
      QCOMPARE(rig.page->PositionSpin(2, 1)->Position(), c.spinY);
    }
  }

  // A room that is not square: X stops at half the width, Y at half the length, typed or stepped.
  // Speaker 2's bytes are 6 and 7 of the room settings (tenths, bit 7 for negative).
  void PositionLimitsFollowEachAxisOfTheRoom() {
    struct Case {
      QString width, length, x, y, shown;
      QStringList bytes;
    } cases[] = {{"2", "8", "9", "3.5", "+1.0m +3.5m", {"0A", "23"}},
                 {"2", "8", "-0.5", "-9", "-0.5m -4.0m", {"85", "A8"}},
                 {"8", "2", "3.5", "3", "+3.5m +1.0m", {"23", "0A"}},
                 {"8", "2", "-9", "-0.7", "-4.0m -0.7m", {"A8", "87"}}};
    for (const Case& c : cases) {
      RoomRig rig;
      rig.Modify(c.width, c.length);
      rig.TakeSent();
      rig.page->PositionEdit(2, 0)->setText(c.x);
      rig.Type(2, 1, c.y);
      const QString room = c.width + "m x " + c.length + "m, typed " + c.x + ", " + c.y;
      QVERIFY2(rig.Edits(2) == c.shown,
               qPrintable(room + ": shows " + rig.Edits(2) + ", expected " + c.shown));
      QVERIFY2(RoomRig::RoomBytes(rig.TakeSent()).mid(6, 2) == c.bytes,
               qPrintable(room + ": wrong position bytes sent"));
    }
    // The arrows of a long room step on past half its width.
    RoomRig rig;
    rig.Modify("2", "8");
    rig.page->PositionEdit(2, 0)->setText("0");
    rig.Type(2, 1, "3.5");
    rig.page->PositionSpin(2, 1)->Step(+1);
    QCOMPARE(rig.Edits(2), QStringLiteral("+0.0m +3.6m"));
  }

  void ListenerMovesEveryLevel() {
    RoomRig rig;
    rig.Type(0, 0, QStringLiteral("1"));
    const QStringList sent = rig.TakeSent();
    QCOMPARE(sent.size(), 17);  // the room bytes, then a level and a block for each speaker
    QVERIFY(sent[0].startsWith(kRoomWrite));
    QCOMPARE(RoomRig::RoomBytes(sent).mid(2, 2), QStringList({"0A", "80"}));
    for (int k = 1; k <= 8; ++k) QVERIFY(sent[2 * k - 1].startsWith(kLevelWrite));

    rig.page->CenterButton()->click();
    QCOMPARE(rig.Edits(0), QStringLiteral("+0.0m +0.0m"));
    QCOMPARE(rig.page->PositionSpin(0, 0)->Position(), 0);
    const QStringList centred = rig.TakeSent();
    QCOMPARE(centred.size(), 17);
    QCOMPARE(RoomRig::RoomBytes(centred).mid(2, 2), QStringList({"80", "80"}));
  }

  void PositionArrowsStepByTenths() {
    RoomRig rig;
    rig.page->PositionSpin(7, 0)->Step(+1);
    QCOMPARE(rig.Edits(7), QStringLiteral("-0.4m +0.0m"));
    QCOMPARE(RoomRig::RoomBytes(rig.TakeSent()).mid(16, 2), QStringList({"84", "80"}));
    // The arrows stop at five tenths per metre of room.
    rig.Modify("1", "1");
    rig.page->PositionSpin(3, 1)->SetPosition(5);
    rig.page->PositionSpin(3, 1)->Step(+1);
    QCOMPARE(rig.Edits(3), QStringLiteral("+0.5m +0.5m"));
  }

  void PanelPicksAndDragsUpdateTheRows() {
    RoomRig rig;
    CSSVolumePanel* panel = rig.page->Panel();
    // Speaker 3 onto the listener's spot: a click there picks the listener, which corrects all
    // eight speakers; a click on a speaker alone corrects one.
    rig.Type(3, 0, QStringLiteral("0"));
    rig.Type(3, 1, QStringLiteral("0"));
    rig.TakeSent();
    Press(panel, Qt::LeftButton, rig.Pixel(0));
    Release(panel, Qt::LeftButton, rig.Pixel(0));
    QCOMPARE(rig.TakeSent().size(), 17);
    Press(panel, Qt::LeftButton, rig.Pixel(5));
    Release(panel, Qt::LeftButton, rig.Pixel(5));
    QCOMPARE(rig.TakeSent().size(), 3);

    // A drag past the corner stops at the plot's edge, about half the room away.
    Press(panel, Qt::LeftButton, rig.Pixel(1));
    Move(panel, {-1000, -1000}, Qt::LeftButton);
    Release(panel, Qt::LeftButton, {-1000, -1000});
    QCOMPARE(rig.Edits(1), QStringLiteral("-2.0m +2.0m"));
    QCOMPARE(rig.page->PositionSpin(1, 0)->Position(),
             static_cast<int>(panel->ObjectAt(1).x * 10.0f));
    const QStringList sent = rig.TakeSent();
    QCOMPARE(sent.size(), 6);  // pick and move: the level first, then the room bytes, each time
    QVERIFY(sent[0].startsWith(kLevelWrite));
    QCOMPARE(RoomRig::RoomBytes(sent).mid(4, 2), QStringList({"94", "14"}));
  }

  void ResetSendsLevelsBlocksThenTheDefaultRoom() {
    RoomRig rig;
    rig.Type(1, 0, QStringLiteral("2"));
    rig.Modify("7", "5");
    rig.page->LevelSlider(1)->setValue(300);
    rig.TakeSent();
    rig.page->ResetButton()->click();
    const QStringList sent = rig.TakeSent();
    QCOMPARE(sent.size(), 17);
    const QString zeros = QStringList(32, QStringLiteral("00")).join(' ');
    for (int i = 0; i < 8; ++i) {
      QVERIFY(sent[2 * i].startsWith(kLevelWrite));
      QCOMPARE(sent[2 * i + 1].toStdString(),
               ParamWriteHex(5 + i, 29, {kUnity, kUnity, 0x3F7EFF25, 0xBFFF7EF1, kUnity, kUnity}));
    }
    QCOMPARE(sent[14], kLevelWrite + zeros);
    QCOMPARE(
        sent[16],
        QStringLiteral("85 05 6E 14 04 04 80 80 8A 0A 80 0A 0A 0A 8A 8A 80 8A 0A 8A 85 80 05 80"));
    QCOMPARE(rig.page->SizeEdit(0)->text(), QStringLiteral("4m"));
    QCOMPARE(rig.Edits(1), QStringLiteral("-1.0m +1.0m"));
    QCOMPARE(rig.page->PositionSpin(1, 0)->Maximum(), 20);
    QCOMPARE(rig.page->LevelSlider(1)->value(), 300);  // channel levels stay
  }

  void LanguageRelabelsTheChannels() {
    RoomRig rig;
    rig.page->LevelSlider(4)->setValue(42);
    rig.window->ToggleLanguage();
    auto* page = qobject_cast<CSSVCDlg*>(rig.window->CurrentPage());
    QCOMPARE(page, rig.page);
    QCOMPARE(page->ChannelLabel(1)->text(), QStringLiteral("(CH-R)"));
    QCOMPARE(page->ChannelLabel(5)->text(), QStringLiteral("(CH-CEN)"));
    QCOMPARE(page->LocateBox(1)->text(), QStringLiteral("Locate"));
    QCOMPARE(page->LevelText(4)->text(), QStringLiteral("42%"));
    QCOMPARE(page->ModifyButton()->text(), QStringLiteral("Modify"));
    rig.window->ToggleLanguage();
    QCOMPARE(page->ChannelLabel(1)->text(), QString::fromUtf8("(前置右)"));
    QCOMPARE(page->ResetButton()->text(), QString::fromUtf8("复位"));
  }
};

DSP_GUI_TEST(RoomPageTest, "room_page_test");
#include "room_page_test.moc"
