// Every page driven against a processor whose setting is far from the factory one: fractional
// compressor times, a linked pair with different settings, a crossover on band 10 whose sections
// were stored with gains, a moved room, a delay in channel mode. The image is written here byte by
// byte from the documented layout (floats, sample counts, band records, room bytes), the console
// reads it over the whole-image read, and each page is checked on what its controls show and on
// the packets a few gestures send. Controls are found by their dialog control ids, so the tables
// hold what a user sees and the processor receives, not how a page is built.
#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSlider>
#include <QTableWidget>
#include <QtTest>
#include <algorithm>
#include <cmath>
#include <functional>

#include "app/main_window.h"
#include "app/tool_window_util.h"
#include "gui_test_support.h"
#include "pages/effects_page.h"
#include "pages/music_page.h"
#include "pages/output_page.h"
#include "protocol/filter_memory.h"
#include "protocol/param_keys.h"
#include "protocol/param_table.h"
#include "protocol/wire.h"
#include "sound_test_support.h"
#include "widgets/band_editor.h"
#include "widgets/eq_panel.h"
#include "widgets/eq_section.h"
#include "widgets/output_tabs.h"
#include "widgets/up_down.h"

using namespace dsp;
using namespace dsp::gui;
using namespace dsp::gui::test;
using dsp::test::Bits;

namespace {

// ---- the processor's setting, from the documented layout ----

void PutWords(DeviceImage& image, ParamKey key, std::initializer_list<uint32_t> words) {
  const ImageRecordSpec* spec = FindImageRecord(key);
  QVERIFY(spec && words.size() <= spec->count);
  size_t at = spec->WireOffset();
  for (uint32_t w : words) {
    WriteBe32(&image[at], w);
    at += 4;
  }
}
// Percent values travel as (float) v / 100 with 1e-7 added in double; 0 as four zero bytes.
uint32_t Percent(int v) {
  return v == 0 ? 0 : Bits(static_cast<double>(static_cast<float>(v) / 100.0f) + 1e-7);
}
uint32_t TimeCoefficient(double ms) {
  return Bits(1.0 - std::exp(-1.0 / (ms * 48.0)));
}
struct Compressor {
  double thresholdDb, ratio, attackMs, releaseMs;
};
std::vector<uint32_t> CompressorWords(const Compressor& c) {
  return {Bits(c.thresholdDb),
          0,
          Bits(1.0 - 1.0 / c.ratio),
          Bits(20.0),
          Bits(0.05),
          TimeCoefficient(c.attackMs),
          TimeCoefficient(c.releaseMs)};
}
void PutCompressor(DeviceImage& image, ParamKey key, const Compressor& c) {
  const std::vector<uint32_t> w = CompressorWords(c);
  PutWords(image, key, {w[0], w[1], w[2], w[3], w[4], w[5], w[6]});
}
// Band record: gain code (dB + 15) x 10, frequency, Q x 1000, type; output bank 7 + i starts at
// 483 + 105 i.
int OutputBandOffset(int output, int band) {
  return 483 + 105 * output + 7 * band;
}
void PutBand(DeviceImage& image, int offset, double gainDb, int hz, int q1000, int type) {
  const int gain = static_cast<int>(std::lround((gainDb + 15) * 10));
  const uint8_t record[7] = {uint8_t(gain >> 8),  uint8_t(gain),  uint8_t(hz >> 8), uint8_t(hz),
                             uint8_t(q1000 >> 8), uint8_t(q1000), uint8_t(type)};
  std::copy(std::begin(record), std::end(record), image.begin() + offset);
}

const Compressor kOut0Comp{-12, 4, 2.3, 37.2};  // fractional times
const Compressor kOut1Comp{-20, 2, 10, 200};
const Compressor kRecordComp{-6, 3, 20, 500};
// Room: 6 m x 5 m, listener at (0.3, -0.2), speaker 1 (L) moved to (-1.5, 2.0), the others where
// the factory puts them.
const uint8_t kRoomBytes[20] = {0x06, 0x05, 0x03, 0x82, 0x8F, 0x14, 0x00, 0x0A, 0x0A, 0x0A,
                                0x8A, 0x8A, 0x00, 0x8A, 0x0A, 0x8A, 0x85, 0x00, 0x05, 0x00};

DeviceImage FieldImage() {
  DeviceImage image = DefaultImage();
  // Output 0 (CH-R) and output 1 (CH-L): the front pair, linked, with different settings.
  const int mix0[4] = {37, 12, 5, 80};
  for (int m = 0; m < 4; ++m) PutWords(image, key::Output(0).Mix()[m], {Percent(mix0[m])});
  PutWords(image, key::Output(1).mixMic, {Percent(64)});
  PutCompressor(image, key::Output(0).comp, kOut0Comp);
  PutCompressor(image, key::Output(1).comp, kOut1Comp);
  PutWords(image, key::Output(0).delayTime, {600});  // 12.5 ms as samples at 48 kHz
  // A 24 dB Butterworth low-pass at 120 Hz on band 10 of output 0, its sections stored with
  // gains of +2.0, -1.5 and +0.5 dB.
  PutBand(image, OutputBandOffset(0, 9), 0, 120, 707, 18);
  PutBand(image, OutputBandOffset(0, 10), 2.0, 120, 707, 20);
  PutBand(image, OutputBandOffset(0, 11), -1.5, 120, 1410, 1);
  PutBand(image, OutputBandOffset(0, 12), 0.5, 120, 1410, 1);
  // Output 2: channel delay (mode words 1.0, 0.0), 12.5 ms, crossover records at 1200/1700 Hz.
  PutWords(image, key::Output(2).delayMode, {Bits(1.0), Bits(0.0)});
  PutWords(image, key::Output(2).delayTime, {600});
  PutWords(image, key::Output(2).delayOff, {0});
  PutBand(image, OutputBandOffset(2, 13), 0, 1200, 707, 1);
  PutBand(image, OutputBandOffset(2, 14), 0, 1700, 707, 1);
  // Room levels of outputs 3 (120%) and 8 (7%), Locate on CH-CEN (output 4 carries it).
  PutWords(image, key::Output(2).roomLevel, {Percent(120)});
  PutWords(image, key::Output(7).roomLevel, {Percent(7)});
  std::copy(std::begin(kRoomBytes), std::end(kRoomBytes), image.begin() + 1390);
  image[1414] = 5;
  // Microphone port 1: volume 42, noise gate 20 (ten-thousandths); channel A's reverb pre-delay
  // 37.6 ms (1805 samples) and echo time 210 ms (10080); band 4 of Mic A EQ (offset 21) a
  // +6.0 dB peak at 1000 Hz.
  PutWords(image, {1, 4}, {Percent(42)});
  PutWords(image, {1, 8}, {FloatBits(20 / 10000.0f)});
  PutWords(image, {3, 9}, {1805});
  PutWords(image, {2, 11}, {10080});
  PutBand(image, 21, 6.0, 1000, 1410, 1);
  // Effect equalizers: band 3 of the reverb EQ of channel A (bank 4, from 308) a -3.5 dB peak at
  // 2500 Hz, Q 2; band 7 of the echo EQ of channel B (bank 3, from 259) +4.5 dB at 8000 Hz, Q 0.7,
  // and that EQ bypassed.
  PutBand(image, 308 + 7 * 2, -3.5, 2500, 2000, 1);
  PutBand(image, 259 + 7 * 6, 4.5, 8000, 700, 1);
  PutWords(image, {2, 0x15}, {1});
  // The record output: its mix, level and compressor.
  const int mixRec[4] = {21, 0, 64, 99};
  for (int m = 0; m < 4; ++m) PutWords(image, key::kRecord.Mix()[m], {Percent(mixRec[m])});
  PutWords(image, key::kRecord.level, {Percent(73)});
  PutWords(image, key::kRecord.compOff, {0});
  PutCompressor(image, key::kRecord.comp, kRecordComp);
  return image;
}

// Type, gain, frequency and Q of a band list row, as the list shows them.
QString BandRow(const QTableWidget* list, int row) {
  QStringList cells;
  for (int c = 1; c <= 4; ++c) cells << (list->item(row, c) ? list->item(row, c)->text() : "?");
  return cells.join(' ');
}

// ---- the console after a whole-image read of that setting ----

struct FieldConsole : ConsoleFixture {
  explicit FieldConsole(int language = kEnglish) : ConsoleFixture({}, EventBoundTiming()) {
    backend.sim.SetImage(FieldImage());
    settings->SetLanguage(language);
    backend.usbPresent = true;
    window = &Start();
    backend.ConnectUsb();
    WindowProbe::ConnectionTail(*window, 100);
  }
  // The page, once the read has ended and the console shows its result; null when it never ends.
  QWidget* Show(int dialog, int argument = 0) {
    const bool read = QTest::qWaitFor(
        [&] {
          return backend.Sync().Completed() >= 1 && backend.Sync().Idle() && !app->OpenSyncDialog();
        },
        20000);
    if (!read) return nullptr;
    QWidget* page = window->ShowPage(dialog, argument);
    taken = Sent().size();
    return page;
  }
  QStringList TakeSent() {
    const QStringList all = Sent();
    const QStringList fresh = all.mid(taken);
    taken = all.size();
    return fresh;
  }
  MainWindow* window = nullptr;
  qsizetype taken = 0;
};

// What control id shows: a text, a check state ("checked"/"clear"), a slider, spin or drop-down
// position.
QString Shown(const QWidget* page, int id) {
  QWidget* w = ControlById(page, id);
  if (!w) return QStringLiteral("<no control %1>").arg(id);
  if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
  if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
  if (auto* b = qobject_cast<QAbstractButton*>(w))
    return b->isChecked() ? QStringLiteral("checked") : QStringLiteral("clear");
  if (auto* s = qobject_cast<QAbstractSlider*>(w)) return QString::number(s->value());
  if (auto* c = qobject_cast<QComboBox*>(w)) return QString::number(c->currentIndex());
  if (auto* u = qobject_cast<UpDownControl*>(w)) return QString::number(u->Position());
  return QStringLiteral("<control %1 of an unknown kind>").arg(id);
}

struct Expect {
  int id;
  const char* want;
};
void CheckShown(const QWidget* page, std::initializer_list<Expect> table, const char* where) {
  for (const Expect& s : table) {
    const QString got = Shown(page, s.id);
    QVERIFY2(got == QString::fromUtf8(s.want),
             qPrintable(QStringLiteral("%1: control %2 shows '%3', expected '%4'")
                            .arg(where)
                            .arg(s.id)
                            .arg(got, QString::fromUtf8(s.want))));
  }
}

// A gesture on one control: a slider moved, a box clicked, a drop-down item picked, a text
// entered.
enum class Act { Slide, Click, Pick, Enter };
struct Gesture {
  const char* name;
  int id;
  Act act;
  QString value;
  QStringList want;  // the packets, in order
};
void Perform(QWidget* page, const Gesture& g) {
  QWidget* w = ControlById(page, g.id);
  QVERIFY2(w, qPrintable(QStringLiteral("%1: no control %2").arg(g.name).arg(g.id)));
  switch (g.act) {
    case Act::Slide:
      qobject_cast<QAbstractSlider*>(w)->setValue(g.value.toInt());
      break;
    case Act::Click:
      qobject_cast<QAbstractButton*>(w)->click();
      break;
    case Act::Pick: {
      auto* c = qobject_cast<QComboBox*>(w);
      c->setCurrentIndex(g.value.toInt());
      emit c->activated(g.value.toInt());
      break;
    }
    case Act::Enter: {
      auto* e = qobject_cast<QLineEdit*>(w);
      e->setFocus();
      e->setText(g.value);
      emit e->returnPressed();
      break;
    }
  }
}
void Drive(FieldConsole& f, QWidget* page, const std::vector<Gesture>& gestures) {
  for (const Gesture& g : gestures) {
    f.TakeSent();
    Perform(page, g);
    const QStringList sent = f.TakeSent();
    QVERIFY2(sent == g.want, qPrintable(QStringLiteral("%1 sent\n  %2\nexpected\n  %3")
                                            .arg(QString::fromUtf8(g.name), sent.join("\n  "),
                                                 g.want.join("\n  "))));
  }
}

QString Hex(std::initializer_list<uint8_t> head, const std::vector<uint32_t>& words) {
  std::vector<uint8_t> b(head);
  for (uint32_t w : words) {
    b.resize(b.size() + 4);
    WriteBe32(&b[b.size() - 4], w);
  }
  return QString::fromStdString(HexBytes(b));
}
QString Param(int group, int index, const std::vector<uint32_t>& words) {
  return Hex({0x09, 0x00, uint8_t(group), uint8_t(index), uint8_t(words.size())}, words);
}
// A compressor record as a page writes it: the times as whole milliseconds where the page cuts
// them.
QString CompressorWrite(int group, const Compressor& c) {
  return Param(group, 27, CompressorWords(c));
}

// A parameter write of words near the expected ones: word w may differ by slack[w] units in the
// last place (values computed here in another order, or read back from the processor's form).
bool WordsNear(const QString& packet, int group, int index, const std::vector<uint32_t>& want,
               const std::vector<int>& slack, QString& why) {
  const QString head = Hex({0x09, 0x00, uint8_t(group), uint8_t(index), uint8_t(want.size())}, {});
  if (!packet.startsWith(head)) {
    why = "not a write of " + QString::number(want.size()) + " words to (" +
          QString::number(group) + ", " + QString::number(index) + "): " + packet;
    return false;
  }
  const QStringList bytes = packet.mid(head.size() + 1).split(' ');
  if (bytes.size() != 4 * static_cast<qsizetype>(want.size())) {
    why = "wrong length: " + packet;
    return false;
  }
  for (size_t w = 0; w < want.size(); ++w) {
    uint32_t got = 0;
    for (size_t k = 0; k < 4; ++k) got = got << 8 | bytes[qsizetype(4 * w + k)].toUInt(nullptr, 16);
    if (std::llabs(static_cast<long long>(got) - static_cast<long long>(want[w])) > slack[w]) {
      why = QStringLiteral("value %1 is %2, expected %3")
                .arg(w + 1)
                .arg(got, 8, 16, QChar('0'))
                .arg(want[w], 8, 16, QChar('0'));
      return false;
    }
  }
  return true;
}

// A written compressor record; the two time coefficients may be a few units off, since a time
// read back from its coefficient comes back a hair off and pages may write it as read.
bool CompressorRecordNear(const QString& packet, int group, int index, const Compressor& c,
                          QString& why) {
  return WordsNear(packet, group, index, CompressorWords(c), {0, 0, 0, 0, 0, 4, 4}, why);
}

// A peaking band's coefficient words, -a1, -a2, b0, b1, b2 at 48 kHz, from the Audio EQ
// Cookbook's peaking filter, narrowed to floats.
std::vector<uint32_t> PeakingWords(double hz, double gainDb, double q) {
  const double a = std::pow(10.0, gainDb / 40), w0 = 2 * M_PI * hz / 48000;
  const double alpha = std::sin(w0) / (2 * q), cosw = std::cos(w0), a0 = 1 + alpha / a;
  return {FloatBits(static_cast<float>(2 * cosw / a0)),
          FloatBits(static_cast<float>(-(1 - alpha / a) / a0)),
          FloatBits(static_cast<float>((1 + alpha * a) / a0)),
          FloatBits(static_cast<float>(-2 * cosw / a0)),
          FloatBits(static_cast<float>((1 - alpha * a) / a0))};
}

// One compressor slider moved: the one record written.
void CheckCompressorGesture(FieldConsole& f, QWidget* page, const Gesture& g, int group, int index,
                            const Compressor& want) {
  f.TakeSent();
  Perform(page, g);
  const QStringList sent = f.TakeSent();
  QVERIFY2(sent.size() == 1, qPrintable(QStringLiteral("%1 sent %2 packets: %3")
                                            .arg(QString::fromUtf8(g.name))
                                            .arg(sent.size())
                                            .arg(sent.join(" | "))));
  QString why;
  QVERIFY2(CompressorRecordNear(sent[0], group, index, want, why),
           qPrintable(QString::fromUtf8(g.name) + ": " + why));
}

}  // namespace

class PageDriveTest : public QObject {
  Q_OBJECT
 private slots:
  void OutputPageShowsTheReadAndWritesTheLinkedPair() {
    FieldConsole f;
    QWidget* page = f.Show(page::kOutput, 0);
    QVERIFY(page);
    CheckShown(page,
               {{1041, "37"},
                {1127, "37%"},
                {1128, "12%"},
                {1129, "5%"},
                {1130, "80%"},
                {1225, "-12dB"},
                {1226, "4.0:1"},
                {1227, "2.3ms"},
                {1228, "37.2ms"},
                {1019, "125"},
                {1038, "12.5ms 4.3m"},  // 12.5 ms of sound at 343 m/s
                {1217, "1"},            // CH-R
                {1218, "0"},            // CH-L
                {1062, "checked"}},
               "output 1");
    // Band 10 is the crossover: a low-pass at 120 Hz, flat, its Q fixed by the Butterworth slope.
    auto* out = qobject_cast<CDialogOutput*>(page);
    QVERIFY(out);
    QTableWidget* list = out->Equalizer()->Editor()->List();
    QCOMPARE(BandRow(list, 9), QStringLiteral("LP +0.0dB 120Hz fixed"));

    // Output 2 (the tab "CH 2") shows its own values.
    out->Tabs()->Click(1072);
    CheckShown(page,
               {{1127, "64%"}, {1225, "-20dB"}, {1226, "2.0:1"}, {1227, "10ms"}, {1228, "200ms"}},
               "output 2");

    out->Tabs()->Click(1069);  // "CH 1"
    // The front pair gets every write but mute; the compressor keeps output 1's ratio and its
    // fractional times exactly as the processor holds them.
    const Compressor moved{-30, 4, 2.3, 37.2};
    Drive(f, page,
          {{"direct volume 50",
            1041,
            Act::Slide,
            "50",
            {Param(5, 20, {Percent(50)}), Param(6, 20, {Percent(50)})}},
           {"threshold -30",
            1015,
            Act::Slide,
            "-30",
            {CompressorWrite(5, moved), CompressorWrite(6, moved)}},
           {"mute CH 2", 1047, Act::Click, "", {Param(6, 26, {0})}},
           {"delay 20.0 ms", 1019, Act::Slide, "200", {Param(5, 18, {960}), Param(6, 18, {960})}}});

    // The crossover box offers band 10's slope; another slope rewrites band 10 and its
    // sections on both front banks at 120 Hz with the sections flat (gain code 00 96).
    CEqPanel* panel = out->Equalizer()->Panel();
    panel->Select(9);
    emit panel->BandPicked(9);
    QCOMPARE(Shown(page, 1134), QStringLiteral("9"));  // "Butterworth 24dB"
    f.TakeSent();
    auto* box = qobject_cast<QComboBox*>(ControlById(page, 1134));
    box->setCurrentIndex(0);
    emit box->activated(0);  // "LinkwitzRiely 12dB"
    const QStringList records = f.TakeSent().filter(QRegularExpression("^85 "));
    QCOMPARE(records.size(), 8);
    for (int output : {0, 1})
      for (int band = 9; band <= 12; ++band) {
        const int at = OutputBandOffset(output, band);
        const QString want = QStringLiteral("85 %1 %2 07 00 96 00 78")
                                 .arg(at >> 8, 2, 16, QChar('0'))
                                 .arg(at & 0xFF, 2, 16, QChar('0'))
                                 .toUpper();
        QVERIFY2(std::any_of(records.begin(), records.end(),
                             [&](const QString& r) { return r.startsWith(want); }),
                 qPrintable(QStringLiteral("output %1 band %2: no flat record at 120 Hz: %3")
                                .arg(output + 1)
                                .arg(band + 1)
                                .arg(records.join(" | "))));
      }
  }

  void MusicPageShowsThePortsEffectsAndBands() {
    FieldConsole f;
    QWidget* page = f.Show(page::kMusic, 0);
    QVERIFY(page);
    CheckShown(page, {{1056, "42"}, {1160, "42"}, {1052, "20"}, {1152, "20"}}, "Mic CH A");
    auto* music = qobject_cast<CDialogMusic*>(page);
    QVERIFY(music);
    QTableWidget* effects = music->EffectList();
    QCOMPARE(effects->item(1, 2)->text(), QStringLiteral("37ms"));   // reverb pre-delay
    QCOMPARE(effects->item(5, 2)->text(), QStringLiteral("210ms"));  // echo time
    QCOMPARE(BandRow(music->Editor()->List(), 3), QStringLiteral("PEQ +6.0dB 1000Hz 1.41"));
    Drive(f, page,
          {{"port 1 volume 55", 1056, Act::Slide, "55", {Param(1, 4, {Percent(55)})}},
           {"port 1 gate 30", 1052, Act::Slide, "30", {Param(1, 8, {FloatBits(30 / 10000.0f)})}}});
  }

  void EffectsPageShowsEachBankAndWritesBandsAndBypass() {
    FieldConsole f;
    auto* page = qobject_cast<CDialogEfx*>(f.Show(page::kEffects, 0));  // reverb EQ, channel A
    QVERIFY(page);
    QTableWidget* list = page->Equalizer()->Editor()->List();
    QCOMPARE(BandRow(list, 2), QStringLiteral("PEQ -3.5dB 2500Hz 2.00"));
    QVERIFY(!page->BypassChecked());
    // A gain typed into the list: band 3's record at 322 (0x142), gain code (-1 + 15) x 10 = 140.
    f.TakeSent();
    // Its coefficients go to (3, 0 + 2), then the record to the filter memory.
    list->item(2, 2)->setText(QStringLiteral("-1.0dB"));
    const QStringList gain = f.TakeSent();
    QCOMPARE(gain.size(), 2);
    QString why;
    QVERIFY2(WordsNear(gain[0], 3, 2, PeakingWords(2500, -1.0, 2.0), {2, 2, 2, 2, 2}, why),
             qPrintable(why));
    QCOMPARE(gain[1], QStringLiteral("85 01 42 07 00 8C 09 C4 07 D0 01"));
    QCOMPARE(BandRow(list, 2), QStringLiteral("PEQ -1.0dB 2500Hz 2.00"));

    f.window->ShowPage(page::kEffects, 3);  // echo EQ, channel B: the same page, switched
    QCOMPARE(BandRow(list, 6), QStringLiteral("PEQ +4.5dB 8000Hz 0.70"));
    QVERIFY(page->BypassChecked());
    f.TakeSent();
    page->ToggleBypass();
    QCOMPARE(f.TakeSent(), QStringList({Param(2, 0x15, {0})}));
    // Band 7's frequency typed: coefficients to (2, 14 + 6), the record at 259 + 42 = 301
    // (0x12D) with 6300 Hz = 0x189C.
    list->item(6, 3)->setText(QStringLiteral("6300Hz"));
    const QStringList frequency = f.TakeSent();
    QCOMPARE(frequency.size(), 2);
    QVERIFY2(WordsNear(frequency[0], 2, 20, PeakingWords(6300, 4.5, 0.7), {2, 2, 2, 2, 2}, why),
             qPrintable(why));
    QCOMPARE(frequency[1], QStringLiteral("85 01 2D 07 00 C3 18 9C 02 BC 01"));
  }

  void CompressorPageShowsEachChannelAndWritesIt() {
    FieldConsole f;
    QWidget* page = f.Show(page::kCompressor);
    QVERIFY(page);
    CheckShown(page, {{1038, "-12dB"}, {1039, "4.0:1"}, {1040, "2.3ms"}, {1041, "37.2ms"}}, "CH 1");
    Perform(page, {"channel CH 2", 1134, Act::Pick, "1", {}});
    CheckShown(page,
               {{1014, "-20"}, {1038, "-20dB"}, {1039, "2.0:1"}, {1040, "10ms"}, {1041, "200ms"}},
               "CH 2");
    // This page writes the chosen output only, whatever the links.
    CheckCompressorGesture(f, page, {"ratio 2.5", 1015, Act::Slide, "25", {}}, 6, 27,
                           {-20, 2.5, 10, 200});
    QCOMPARE(Shown(page, 1039), QStringLiteral("2.5:1"));
  }

  void RecordPageShowsTheReadAndWritesGroup13() {
    FieldConsole f;
    QWidget* page = f.Show(page::kRecord);
    QVERIFY(page);
    CheckShown(page,
               {{1041, "21"},
                {1127, "21%"},
                {1128, "0%"},
                {1129, "64%"},
                {1130, "99%"},
                {1045, "73"},
                {1131, "73%"},
                {1081, "checked"},
                {1225, "-6dB"},
                {1226, "3.0:1"},
                {1227, "20ms"},
                {1228, "500ms"}},
               "record");
    Drive(f, page,
          {{"record level 80", 1045, Act::Slide, "80", {Param(13, 12, {Percent(80)})}},
           {"music 0", 1044, Act::Slide, "0", {Param(13, 9, {Percent(0)})}},
           {"compressor off", 1081, Act::Click, "", {Param(13, 11, {1})}}});
    CheckCompressorGesture(f, page, {"threshold -40", 1015, Act::Slide, "-40", {}}, 13, 10,
                           {-40, 3, 20, 500});
  }

  void RoomPageShowsTheMovedRoomAndCorrectsFromIt() {
    FieldConsole f;
    QWidget* page = f.Show(page::kRoom);
    QVERIFY(page);
    CheckShown(page,
               {{1038, "6m"},
                {1039, "5m"},
                {1242, "6"},
                {1230, "+0.3m"},
                {1049, "-0.2m"},
                {1050, "-1.5m"},
                {1051, "+2.0m"},
                {1246, "-15"},
                {1247, "20"},
                {1043, "120"},
                {1133, "120%"},
                {1138, "7%"},
                {1235, "checked"},
                {1231, "clear"}},
               "room");
    // Center: the room bytes with the listener at 0 (0x80), then a level and a block per speaker.
    // Speaker 1 now lies 2.5 m away: 3 - 7.5 = -4.5 dB, sent to output 2 (CH-L, group 6).
    const float level = -4.5f;
    const float g = static_cast<float>(std::pow(10.0, level / 20.0));
    const float sq = static_cast<float>(static_cast<double>(level) * level);
    const float sum = 0.0022594517f * sq + 0.7999020f * level;
    const float h = static_cast<float>(std::pow(10.0, sum / 20.0));
    const QString block =
        Param(6, 29, {Bits(g), Bits(h), 0x3F7EFF25, 0xBFFF7EF1, Bits(g), Bits(h)});
    f.TakeSent();
    Perform(page, {"center", 1238, Act::Click, "", {}});
    const QStringList sent = f.TakeSent();
    QVERIFY(!sent.isEmpty());
    QCOMPARE(sent[0], QStringLiteral("85 05 6E 14 06 05 80 80 8F 14 80 0A 0A 0A 8A 8A 80 8A 0A 8A "
                                     "85 80 05 80"));
    QVERIFY2(sent.contains(block), qPrintable("no " + block + " in\n  " + sent.join("\n  ")));
    CheckShown(page, {{1230, "+0.0m"}, {1049, "+0.0m"}, {1050, "-1.5m"}}, "after Center");

    Drive(f, page,
          {{"level of CH 2 to 250", 1042, Act::Slide, "250", {Param(6, 24, {Percent(250)})}}});
    QCOMPARE(Shown(page, 1132), QStringLiteral("250%"));
  }

  void DelayPageShowsChannelModeAndWritesTheRow() {
    FieldConsole f;
    QWidget* page = f.Show(page::kDelay);
    QVERIFY(page);
    CheckShown(page,
               {{1040, "12.5ms"},
                {1244, "125"},
                {1295, "checked"},
                {1195, "checked"},
                {1194, "clear"},
                {1016, "7"},
                {1010, "1200Hz"},
                {1038, "12.5ms"}},
               "delay");
    Drive(f, page,
          {{"CH 3 delay 20", 1040, Act::Enter, "20", {Param(7, 18, {960}), Param(8, 18, {960})}},
           {"CH 1 delay 1.5", 1038, Act::Enter, "0.5", {Param(5, 18, {72}), Param(6, 18, {72})}}});
  }
};

DSP_GUI_TEST(PageDriveTest, "page_drive_test");
#include "page_drive_test.moc"
