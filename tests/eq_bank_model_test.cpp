#include "eq/eq_bank_model.h"

#include <gtest/gtest.h>

#include "eq/eq_banks.h"
#include "sound_test_support.h"

namespace dsp {
namespace {

EqBankModel ChannelBank(int code = 7) {
  EqBankModel m;
  m.SetPlotWidth(512);
  m.SetupBank(code);
  return m;
}

TEST(EqBankModel, SetupBankShapes) {
  struct Case {
    int code, count;
    float first, last;
  } cases[] = {{0, 15, 25, 16000}, {3, 7, 50, 3200}, {6, 10, 31, 16000},
               {9, 13, 31, 16000}, {15, 5, 50, 800}, {40, 13, 31, 16000}};
  for (const Case& c : cases) {
    EqBankModel m;
    m.SetupBank(c.code);
    ASSERT_EQ(m.BandCount(), c.count) << c.code;
    EXPECT_EQ(m.Band(0).frequency, c.first);
    EXPECT_EQ(m.Band(c.count - 1).frequency, c.last);
    EXPECT_EQ(m.Band(c.count - 1).index, c.count - 1);
    EXPECT_EQ(m.Band(0).q, 1.41f);
    EXPECT_EQ(m.Band(9).sectionCount, IsChannelBank(c.code) ? 3 : 0) << c.code;
  }
  EqBankModel m = ChannelBank();
  EXPECT_EQ(m.PickableBandCount(), 10);
  EXPECT_EQ(m.Band(9).sections, (std::array<int32_t, 3>{10, 11, 12}));
  m.SetupSevenBands();
  EXPECT_EQ(m.BandCount(), 7);
  EXPECT_EQ(m.BankCode(), 7);
  EXPECT_EQ(m.Band(6).frequency, 2000);
  EXPECT_EQ(m.Band(9).sectionCount, 0);
}

// The panel's rules for type, gain and Q, applied one after another to one band.
TEST(EqBankModel, TypeGainAndQRules) {
  struct Step {
    enum { Type, Gain, Q } op;
    float value;
    int type;
    float gain, q;
  } steps[] = {
      {Step::Gain, 20, 1, 15, 1.41f},  // clamped to +15
      {Step::Q, 45, 1, 15, 30},        // peaking Q up to 30
      {Step::Q, 1e-8f, 1, 15, 30},     // ignored
      {Step::Q, 0.01f, 1, 15, 0.1f},
      {Step::Type, 2, 2, 0, 0.7f},  // a low-pass drops its gain, Q 0.7
      {Step::Gain, 5, 2, 0, 0.7f},  // and cannot take one
      {Step::Q, 5, 2, 0, 2},        // Q up to 2 for other types
      {Step::Type, 4, 4, 0, 0.7f},
      {Step::Gain, -9, 4, -9, 0.7f},    // shelves keep gain
      {Step::Type, 1, 1, -9, 1.41f},    // back to peaking: Q 1.41, gain kept
      {Step::Type, 18, 18, -9, 1.41f},  // sections keep what they had ...
      {Step::Gain, 3, 18, 0, 1.41f},    // ... but take no gain
      {Step::Gain, -40, 18, 0, 1.41f},
  };
  EqBankModel m = ChannelBank(0);
  int n = 0;
  for (const Step& s : steps) {
    if (s.op == Step::Type) m.SetBandType(3, static_cast<int>(s.value));
    if (s.op == Step::Gain) m.SetBandGain(3, s.value);
    if (s.op == Step::Q) m.SetBandQ(3, s.value);
    EXPECT_EQ(m.Band(3).type, s.type) << "step " << n;
    EXPECT_FLOAT_EQ(m.Band(3).gain, s.gain) << "step " << n;
    EXPECT_FLOAT_EQ(m.Band(3).q, s.q) << "step " << n;
    ++n;
  }
}

TEST(EqBankModel, OffBandKeepsCurveAndIsNotSummed) {
  EqBankModel m = ChannelBank(15);
  m.SetBandGain(2, 6);
  const EqCurve withBand = m.SumBankCurve();
  const float peak = m.Band(2).curve[300];
  m.SetBandType(2, kEqOff);
  m.SetBandGain(2, -6);
  EXPECT_EQ(m.Band(2).curve[300], peak);
  const EqCurve without = m.SumBankCurve();
  for (int i = 0; i < kCurvePoints; ++i)
    ASSERT_NEAR(without[i], withBand[i] - m.Band(2).curve[i], 1e-4);
}

TEST(EqBankModel, CurvesWaitForAPlot) {
  EqBankModel m;
  m.SetupBank(0);
  m.SetBandGain(5, 9);
  EXPECT_EQ(m.Band(5).curve[200], 0.0f);
  m.SetPlotWidth(400);
  EXPECT_GT(m.Band(5).curve[200], 1.0f);
}

TEST(EqBankModel, CrossoverFollowsItsBand) {
  EqBankModel m = ChannelBank();
  // A fresh crossover band is type 1 (odd): the slopes come out as the high-pass family.
  m.ApplyCrossoverSlope(9, 3);
  EXPECT_EQ(m.Band(9).type, 19);
  EXPECT_EQ(m.Band(10).type, 21);
  EXPECT_EQ(m.Band(11).type, 19);
  EXPECT_EQ(m.Band(12).type, 21);
  int kind = 0;
  EXPECT_EQ(m.ClassifyBand(9, kind), 3);
  EXPECT_EQ(kind, kCrossoverKindHighPass);

  m.SetBandFrequency(9, 250);
  for (int s = 10; s <= 12; ++s) EXPECT_EQ(m.Band(s).frequency, 250) << s;
  // Section curves moved too: the cascade is -6.02 dB (two Butterworth pairs, LR48) at 250 Hz.
  const EqCurve area = m.BandAreaCurve(9);
  const FrequencyGrid& g = m.Grid();
  int k = 0;
  while (g.frequency[k + 1] < 250) ++k;
  EXPECT_NEAR(area[k], -6.0, 0.3);

  // Codes out of range act as 0; picking LP from the menu gives the 24 dB Butterworth.
  m.SetCrossoverType(9, 2);
  EXPECT_EQ(m.ClassifyBand(9, kind), 9);
  EXPECT_EQ(kind, kCrossoverKindLowPass);
  m.ApplyCrossoverSlope(9, 12);
  EXPECT_EQ(m.ClassifyBand(9, kind), 0);
  EXPECT_EQ(m.Band(9).type, 10);  // LP family kept (18 is even)
  m.ApplyCrossoverSlope(9, -1);
  EXPECT_EQ(m.Band(10).type, 10);
  m.SetCrossoverType(9, 4);
  EXPECT_EQ(m.ClassifyBand(9, kind), 12);
  EXPECT_EQ(kind, kCrossoverKindLowShelf);

  // A band without sections ignores slopes and takes a picked type as it is.
  m.ApplyCrossoverSlope(3, 0);
  EXPECT_EQ(m.Band(3).type, 1);
  m.SetCrossoverType(3, 3);
  EXPECT_EQ(m.Band(3).type, 3);
}

TEST(EqBankModel, HandlesAndPicking) {
  EqBankModel m = ChannelBank();
  const PlotRect plot{36, 18, 36 + 600, 18 + 300};
  m.SetBandGain(5, 7.5f);
  m.PlaceHandles(plot);
  const EqBand& b = m.Band(5);
  EXPECT_NEAR(b.handleY, 75, 1e-4);  // +7.5 dB is a quarter down the plot
  EXPECT_NEAR(b.handleX, FrequencyToX(plot, 1000) - 36, 1e-3);
  struct Case {
    double dx, radius;
    bool onlyActive;
    int want;
  } cases[] = {{9, 10, true, 5}, {12, 10, true, -1}, {12, 16, false, 5}, {16, 16, false, -1}};
  for (const Case& c : cases)
    EXPECT_EQ(m.PickBand(b.handleX + c.dx, b.handleY, c.radius, c.onlyActive), c.want) << c.dx;
  // The sections sit on the crossover band's handle: only band 9 can be picked, the hover
  // finds the last of them.
  const EqBand& x = m.Band(9);
  EXPECT_EQ(m.PickBand(x.handleX, x.handleY, 16, false), 9);
  EXPECT_EQ(m.HoverBand(x.handleX, x.handleY, 16), 12);
  m.SetBandType(5, kEqOff);
  EXPECT_EQ(m.PickBand(b.handleX, b.handleY, 10, true), -1);
  EXPECT_EQ(m.PickBand(b.handleX, b.handleY, 16, false), 5);
}

TEST(EqBankModel, PointerWheelAndKeys) {
  EqBankModel m = ChannelBank(0);
  constexpr double W = 600, H = 300;
  m.DragBand(4, 300, H / 4 + 7, 7, W, H);  // y - grab offset = H/4
  EXPECT_FLOAT_EQ(m.Band(4).gain, 7.5f);
  m.DragBand(4, W + 50, 0, 0, W, H);
  EXPECT_FLOAT_EQ(m.Band(4).frequency, 20000);
  EXPECT_FLOAT_EQ(m.Band(4).gain, 15);
  m.DragBand(4, -20, 2 * H, 0, W, H);
  EXPECT_FLOAT_EQ(m.Band(4).frequency, 20);
  EXPECT_FLOAT_EQ(m.Band(4).gain, -15);

  const float q = m.Band(4).q;
  m.DragBandQ(4, 12);
  EXPECT_NEAR(m.Band(4).q, q + 1.0f, 1e-5);
  m.SetBandType(5, kEqLowPass);  // Q 0.7
  m.DragBand(5, 300, 10, 0, W, H);
  EXPECT_EQ(m.Band(5).gain, 0);  // a low-pass has no gain to drag
  m.DragBandQ(5, 80);
  EXPECT_FLOAT_EQ(m.Band(5).q, 1.7f);
  m.DragBandQ(5, 80);
  EXPECT_FLOAT_EQ(m.Band(5).q, 2.0f);
  EXPECT_FALSE(m.WheelBand(5, 120));
  EXPECT_TRUE(m.WheelBand(4, -120));
  EXPECT_FLOAT_EQ(m.Band(4).gain, -15);  // already at the limit

  struct Case {
    float frequency;
    EqBankModel::Key key;
    bool fine;
    float want;
  } cases[] = {{1000, EqBankModel::Key::Right, false, 1005},
               {1000.5f, EqBankModel::Key::Left, false, 990.5f},
               {50, EqBankModel::Key::Right, true, 53},
               {10001, EqBankModel::Key::Right, false, 10101},
               {21, EqBankModel::Key::Left, false, 20}};
  for (const Case& c : cases) {
    m.MutableBand(6).frequency = c.frequency;
    m.KeyBand(6, c.key, c.fine);
    EXPECT_FLOAT_EQ(m.Band(6).frequency, c.want) << c.frequency;
  }
  m.KeyBand(6, EqBankModel::Key::Up, false);
  m.KeyBand(6, EqBankModel::Key::Up, true);
  EXPECT_NEAR(m.Band(6).gain, 0.3f, 1e-6);
  m.KeyBand(6, EqBankModel::Key::Minus, false);
  EXPECT_NEAR(m.Band(6).q, 1.31f, 1e-6);
}

TEST(EqBankModel, LoadsAndSendsThroughTheBank) {
  test::UsbRig rig;
  EqBankModel m = ChannelBank(8);
  m.ApplyCrossoverSlope(9, 1);  // HP LR24: 13, 13, 1, 1
  m.SetBandFrequency(9, 80);
  m.SendBand(rig.ctx, 9);
  EXPECT_EQ(rig.Sent().size(), 8u);  // band and three sections, coefficients + record each
  EqBankModel other;
  other.SetupBank(8);
  other.LoadFromFilterMemory(rig.ctx);
  for (int b = 9; b <= 12; ++b) {
    EXPECT_EQ(other.Band(b).type, m.Band(b).type) << b;
    EXPECT_EQ(other.Band(b).frequency, 80) << b;
  }
}

}  // namespace
}  // namespace dsp
