// The same compressor gestures on the compressor, output and record pages, against a processor
// whose records hold fractional times: each page sends the same record, only the moved setting's
// word computed anew and the others exactly as the processor holds them. The expected words are
// worked out here from the float encoding, not taken from the console.
#include <QLabel>
#include <QSlider>
#include <QtTest>
#include <bit>
#include <cmath>

#include "app/main_window.h"
#include "gui_test_support.h"
#include "pages/compressor_page.h"
#include "pages/output_page.h"
#include "pages/record_page.h"
#include "protocol/param_keys.h"
#include "protocol/param_table.h"
#include "sound_test_support.h"

using namespace dsp;
using namespace dsp::gui;
using namespace dsp::gui::test;

namespace {

uint32_t Word(double v) {
  return std::bit_cast<uint32_t>(static_cast<float>(v));
}
uint32_t Coefficient(double ms) {
  return Word(1.0 - std::exp(-1.0 / (ms * 48.0)));
}

// Threshold -12.5 dB, ratio 4 (1 - 1/4), 20, 0.05, attack 2.5 ms, release 250.5 ms.
const std::vector<uint32_t> kHeld = {
    Word(-12.5), 0, Word(0.75), Word(20.0), Word(0.05), Coefficient(2.5), Coefficient(250.5)};

void HoldFractionalRecord(ConsoleFixture& f, ParamKey key) {
  std::vector<uint8_t> bytes;
  for (uint32_t w : kHeld)
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<uint8_t>(w >> shift));
  f.ctx.model.WriteImage(FindImageRecord(key)->WireOffset(), bytes);
  f.ctx.model.ImageToModel();
}

// The gestures, in order: the slider, its new position, the word it changes and that word.
struct Move {
  CompressorSetting setting;
  int position;
  size_t word;
  uint32_t value;
};
const Move kMoves[] = {{CompressorSetting::Threshold, -20, 0, Word(-20.0)},
                       {CompressorSetting::Ratio, 25, 2, Word(1.0 - 1.0 / 2.5)},
                       {CompressorSetting::Attack, 7, 5, Coefficient(7)},
                       {CompressorSetting::Release, 300, 6, Coefficient(300)}};

// The value bytes of each write to key, as hex, after every move.
template <typename Page, typename SliderOf, typename TextOf>
QStringList RunGestures(int dialogId, ParamKey key, SliderOf slider, TextOf text) {
  PageRig rig(kEnglish);
  HoldFractionalRecord(rig.f, key);
  auto* page = rig.Show<Page>(dialogId);
  if (!page) return {"page not shown"};
  // Every page tells the held values alike.
  const QStringList held = {text(page, CompressorSetting::Threshold)->text(),
                            text(page, CompressorSetting::Ratio)->text(),
                            text(page, CompressorSetting::Attack)->text(),
                            text(page, CompressorSetting::Release)->text()};
  QStringList sent = {held.join(' ')};
  const QString prefix = QString::asprintf("09 00 %02X %02X 07 ", key.group, key.index);
  for (const Move& m : kMoves) {
    slider(page, m.setting)->setValue(m.position);
    const QStringList writes = rig.TakeSent(prefix.trimmed());
    sent << (writes.size() == 1 ? writes[0].mid(prefix.size()) : writes.join(" | "));
  }
  return sent;
}

}  // namespace

class CompressorMovesTest : public QObject {
  Q_OBJECT
 private slots:
  void SameGestureSameBytesOnEveryPage() {
    QStringList expected = {QStringLiteral("-12.5dB 4.0:1 2.5ms 250.5ms")};
    std::vector<uint32_t> words = kHeld;
    for (const Move& m : kMoves) {
      words[m.word] = m.value;
      const std::string hex = dsp::test::ParamWriteHex(0, 0, words);
      expected << QString::fromStdString(hex).mid(15);  // without "09 00 00 00 07 "
    }
    const QStringList compressor = RunGestures<CCompDlg>(
        page::kCompressor, key::Output(0).comp,
        [](CCompDlg* p, CompressorSetting s) { return p->Slider(s); },
        [](CCompDlg* p, CompressorSetting s) { return p->Value(s); });
    const QStringList output = RunGestures<CDialogOutput>(
        page::kOutput, key::Output(0).comp,
        [](CDialogOutput* p, CompressorSetting s) { return p->CompressorSlider(s); },
        [](CDialogOutput* p, CompressorSetting s) { return p->CompressorValue(s); });
    const QStringList record = RunGestures<CDialogRec>(
        page::kRecord, key::kRecord.comp,
        [](CDialogRec* p, CompressorSetting s) { return p->CompressorSlider(static_cast<int>(s)); },
        [](CDialogRec* p, CompressorSetting s) { return p->CompressorText(static_cast<int>(s)); });
    QCOMPARE(compressor, expected);
    QCOMPARE(output, expected);
    QCOMPARE(record, expected);
  }
};

DSP_GUI_TEST(CompressorMovesTest, "compressor_moves_test");
#include "compressor_moves_test.moc"
