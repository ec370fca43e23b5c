/*
 * Tests the import of equalizer filter files, in REW, Equalizer APO and AutoEq text formats, into
 * one bank's bands. ParseFilterFile, or ReadFilterFile from a path, turns bytes into a FilterFile
 * whose FileFilter entries hold an optional frequency, gain and Q plus a per-line problem.
 * FitFilterFile places them on the bank's bands, rounding and limiting values and resetting spare
 * bands to flat. FitReportLines renders each outcome in Chinese or English, ending with the
 * largest deviation. SendFittedBands writes the result through the same record path the band
 * editor uses.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "eq/eq_banks.h"
#include "eq/filter_fit.h"
#include "sound_test_support.h"

namespace dsp {
namespace {

// Binary mode hands the parser the exact bytes. A sample that cannot be opened gives an empty
// string, which the parser refuses as an empty file.
std::string SampleText(const std::string& name) {
  std::ifstream in(std::string(DSP_SOURCE_DIR) + "/tests/filters/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A parse failure is reported but the fit still runs, so a broken sample also shows in the band
// checks.
FitResult FitSample(const std::string& name, int bank) {
  const FilterFileResult parsed = ParseFilterFile(SampleText(name));
  EXPECT_TRUE(parsed.Ok()) << name << ": " << parsed.error;
  return FitFilterFile(parsed.file, bank);
}

// |H(e^jw)| in dB straight from the transfer function, independent of the closed form the
// curves use.
double DirectDb(const Biquad& c, double f) {
  // The same evaluation as the filter tests, here in double precision at kEqSampleRate.
  const std::complex<double> z1 = std::polar(1.0, -2 * M_PI * f / kEqSampleRate);
  const std::complex<double> h =
      (c.b0 + c.b1 * z1 + c.b2 * z1 * z1) / (1.0 + c.a1 * z1 + c.a2 * z1 * z1);
  return 20 * std::log10(std::abs(h));
}

// One sample file, the bank it is fitted to, the format it should be detected as and the bands it
// should yield in band order.
struct BankCase {
  const char* file;
  int bank;
  FilterFileFormat format;
  std::vector<FittedBand> bands;
  std::vector<std::string> report;  // every line but the last (the deviation)
};

TEST(FilterImport, SampleFilesGiveExactBandsAndReport) {
  // The REW case shows each rounding rule. Frequency rounds to whole Hz (63.8 to 64) and Q to
  // three decimals (0.67032 to 0.670). Gain is held to ±15 dB (18 to 15), and Q to at least 0.1
  // (0.05 to 0.100). Skipped filters take no band, so 7 of the 11 filters fill bands 1 to 7 and
  // bands 8 and 9 are reset to flat peaking at 0 dB, Q 1.41.
  const BankCase cases[] = {
      {"rew_two_lists.txt",
       7,
       FilterFileFormat::Rew,
       {{1, 64, -5.0f, 4.0f},
        {1, 120, -7.5f, 3.5f},
        {4, 45, 3.0f, 0.670f},
        {3, 26, 0.0f, 0.5f},
        {4, 300, -2.0f, 0.499f},
        {1, 1250, 1.5f, 2.0f},
        {1, 16000, 15.0f, 0.1f},
        {1, 4000, 0.0f, 1.41f},
        {1, 8000, 0.0f, 1.41f}},
       {"File: REW filter settings, 11 filters",
        "Bank: CH1 EQ, 9 bands: 7 imported, 2 reset to flat",
        "Filter 1 (line 10, PK): band 1: PEQ 64 Hz -5.0 dB Q 4.000, changed; frequency 63.8 Hz "
        "rounded to 64 Hz",
        "Filter 2 (line 11, PK): band 2: PEQ 120 Hz -7.5 dB Q 3.500, taken as is",
        "Filter 3 (line 12, LS): band 3: LS 45 Hz +3.0 dB Q 0.670, changed; no width given: shelf "
        "slope 0.9 gives Q 0.67032; Q 0.67032 rounded to 0.670",
        "Filter 4 (line 13, PK): skipped: switched off in the file",
        "Filter 5 (line 14, Notch): skipped: the processor has no notch filter",
        "Filter 6 (line 15, None): skipped: empty filter slot",
        "Filter 1 of list 2 (line 19, HP Q): band 4: HP 26 Hz Q 0.500, changed; frequency 25.5 Hz "
        "rounded to 26 Hz",
        "Filter 2 of list 2 (line 20, LS 6dB): band 5: LS 300 Hz -2.0 dB Q 0.499, changed; fixed 6 "
        "dB shelf made as the nearest second-order shelf (Q 0.49917); Q 0.49917 rounded to 0.499",
        "Filter 3 of list 2 (line 21, PK): band 6: PEQ 1250 Hz +1.5 dB Q 2.000, taken as is",
        "Filter 4 of list 2 (line 22, PK): band 7: PEQ 16000 Hz +15.0 dB Q 0.100, changed; gain 18 "
        "dB limited to +15.0 dB; Q 0.05 limited to 0.100",
        "Filter 5 of list 2 (line 23, LP1): skipped: a band cannot make a first-order filter"}},
      {"apo_config.txt",
       6,
       FilterFileFormat::EqualizerApo,
       {{1, 50, -6.0f, 2.5f},
        {4, 105, 4.0f, 0.707f},
        {5, 8000, -3.5f, 0.497f},
        {1, 2000, 2.0f, 1.414f},
        {3, 20, 0.0f, 0.707f},
        {2, 19500, 0.0f, 0.6f},
        {1, 2000, 0.0f, 1.41f},
        {1, 4000, 0.0f, 1.41f},
        {1, 8000, 0.0f, 1.41f},
        {1, 16000, 0.0f, 1.41f}},
       {"File: Equalizer APO, 9 filters", "Bank: Music EQ, 10 bands: 6 imported, 4 reset to flat",
        "Preamp -4.5 dB: no band of its own, not applied",
        "Filter 1 (line 3, PK): band 1: PEQ 50 Hz -6.0 dB Q 2.500, taken as is",
        "Filter 2 (line 4, PK): skipped: switched off in the file",
        "Filter 3 (line 5, LSC 12 dB): band 2: LS 105 Hz +4.0 dB Q 0.707, changed; slope 12 dB/oct "
        "gives Q 0.70711; Q 0.70711 rounded to 0.707",
        "Filter 4 (line 6, HSC 6 dB): band 3: HS 8000 Hz -3.5 dB Q 0.497, changed; slope 6 dB/oct "
        "gives Q 0.49747; Q 0.49747 rounded to 0.497",
        "Filter 5 (line 7, PK): band 4: PEQ 2000 Hz +2.0 dB Q 1.414, changed; BW 1 oct gives Q "
        "1.4142; Q 1.4142 rounded to 1.414",
        "Filter 6 (line 8, HP): band 5: HP 20 Hz Q 0.707, taken as is; no Q given: Butterworth Q "
        "0.707",
        "Filter 7 (line 9, LPQ): band 6: LP 19500 Hz Q 0.600, taken as is",
        "Filter (line 10, NO): skipped: the processor has no notch filter",
        "Filter 8 (line 11, BP): skipped: the processor has no band-pass filter",
        "Lines not understood and ignored: 1 (first: line 12)"}},
      {"autoeq_parametric.txt",
       2,
       FilterFileFormat::AutoEq,
       {{4, 105, 6.5f, 0.7f},
        {1, 154, -3.3f, 0.48f},
        {1, 1370, 2.4f, 1.33f},
        {1, 2988, -4.1f, 2.85f},
        {1, 5440, 3.6f, 4.33f},
        {1, 7213, -2.2f, 3.12f},
        {1, 9847, 1.8f, 1.59f}},
       {"File: AutoEq parametric EQ, 10 filters",
        "Bank: Echo A EQ, 7 bands: 7 imported, 0 reset to flat",
        "Preamp -6.2 dB: no band of its own, not applied",
        "Filter 1 (line 2, LSC): band 1: LS 105 Hz +6.5 dB Q 0.700, taken as is",
        "Filter 2 (line 3, PK): band 2: PEQ 154 Hz -3.3 dB Q 0.480, taken as is",
        "Filter 3 (line 4, PK): band 3: PEQ 1370 Hz +2.4 dB Q 1.330, taken as is",
        "Filter 4 (line 5, PK): band 4: PEQ 2988 Hz -4.1 dB Q 2.850, taken as is",
        "Filter 5 (line 6, PK): band 5: PEQ 5440 Hz +3.6 dB Q 4.330, taken as is",
        "Filter 6 (line 7, PK): band 6: PEQ 7213 Hz -2.2 dB Q 3.120, taken as is",
        "Filter 7 (line 8, PK): band 7: PEQ 9847 Hz +1.8 dB Q 1.590, taken as is",
        "Filter 8 (line 9, PK): not placed: all 7 bands of the bank are taken",
        "Filter 9 (line 10, PK): not placed: all 7 bands of the bank are taken",
        "Filter 10 (line 11, HSC): not placed: all 7 bands of the bank are taken"}},
  };
  for (const BankCase& c : cases) {
    SCOPED_TRACE(c.file);
    const FitResult r = FitSample(c.file, c.bank);
    EXPECT_EQ(r.format, c.format);
    // Stopping on a count mismatch keeps the loop from indexing past the shorter list.
    ASSERT_EQ(r.bands.size(), c.bands.size());
    for (size_t i = 0; i < c.bands.size(); ++i) {
      const FittedBand& got = r.bands[i];
      const FittedBand& want = c.bands[i];
      EXPECT_EQ(got.type, want.type) << "band " << i + 1;
      EXPECT_EQ(got.frequency, want.frequency) << "band " << i + 1;
      EXPECT_FLOAT_EQ(got.gain, want.gain) << "band " << i + 1;
      // What reaches the record: Q x 1000 exactly as the band editor would store it.
      EXPECT_EQ(EncodeBandRecord(got.type, got.frequency, got.gain, got.q).q1000,
                static_cast<int>(std::lround(want.q * 1000)))
          << "band " << i + 1;
    }
    // Language 1 gives the English lines; the deviation line depends on floating point and only
    // its opening words are checked.
    std::vector<std::string> lines = FitReportLines(r, 1);
    ASSERT_FALSE(lines.empty());
    // rfind with position 0 equal to 0 means the line starts with that text.
    EXPECT_EQ(lines.back().rfind("Largest deviation from the file's response: ", 0), 0u);
    lines.pop_back();
    EXPECT_EQ(lines, c.report);
  }
}

// Only a peaking band may be sharper than Q 2: shelves and passes stop there, whatever the file
// says, and the report says so. The record holds Q x 1000.
TEST(FilterImport, QAboveTwoIsLimitedForShelvesAndPasses) {
  const FilterFileResult parsed = ParseFilterFile(
      "Filter 1: ON LSQ Fc 100 Hz Gain 3 dB Q 3\n"
      "Filter 2: ON HSQ Fc 8000 Hz Gain -2 dB Q 2.5\n"
      "Filter 3: ON LPQ Fc 12000 Hz Q 4\n"
      "Filter 4: ON HPQ Fc 40 Hz Q 2.2\n"
      "Filter 5: ON PK Fc 1000 Hz Gain 1 dB Q 5\n"
      "Filter 6: ON HPQ Fc 30 Hz Q 2\n");
  ASSERT_TRUE(parsed.Ok()) << parsed.error;
  // Bank 6 has ten bands, more than the six filters, so every filter is placed in order and
  // r.bands[i] comes from filter i + 1.
  const FitResult r = FitFilterFile(parsed.file, 6);
  struct Want {
    int type, q1000;
    const char* note;  // the end of the report line
  } want[] = {
      {kEqLowShelf, 2000, "Q 3 limited to 2.000"}, {kEqHighShelf, 2000, "Q 2.5 limited to 2.000"},
      {kEqLowPass, 2000, "Q 4 limited to 2.000"},  {kEqHighPass, 2000, "Q 2.2 limited to 2.000"},
      {kEqPeaking, 5000, "Q 5.000, taken as is"},  {kEqHighPass, 2000, "Q 2.000, taken as is"}};
  // The bands reset to flat follow the six placed ones, so only the first six are compared.
  ASSERT_GE(r.bands.size(), std::size(want));
  const std::vector<std::string> lines = FitReportLines(r, 1);
  for (size_t i = 0; i < std::size(want); ++i) {
    SCOPED_TRACE("filter " + std::to_string(i + 1));
    const FittedBand& b = r.bands[i];
    EXPECT_EQ(b.type, want[i].type);
    EXPECT_EQ(EncodeBandRecord(b.type, b.frequency, b.gain, b.q).q1000, want[i].q1000)
        << "Q " << b.q << " reaches the record";
    // Lines are found by their opening words, because summary lines come before the per-filter
    // ones.
    const std::string prefix = "Filter " + std::to_string(i + 1) + " (";
    const auto line = std::find_if(lines.begin(), lines.end(),
                                   [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    ASSERT_NE(line, lines.end());
    EXPECT_NE(line->find(want[i].note), std::string::npos) << *line;
  }
}

TEST(FilterImport, ReportInChinese) {
  // Bank 15 offers five bands, so five of the ten AutoEq filters are placed; language 0 gives
  // Chinese.
  const FitResult r = FitSample("autoeq_parametric.txt", 15);
  const std::vector<std::string> lines = FitReportLines(r, 0);
  ASSERT_GE(lines.size(), 12u);
  EXPECT_EQ(lines[1], "均衡：录音均衡，5 段：导入 5 段，其余 0 段恢复为平直");
  EXPECT_EQ(lines[2], "前级增益 -6.2 dB：没有对应的段，未应用");
  EXPECT_EQ(lines[3], "滤波器 1（第 2 行，LSC）：第 1 段 低架 105 Hz +6.5 dB Q 0.700，原样采用");
  EXPECT_EQ(lines[8], "滤波器 6（第 7 行，PK）：未放入：均衡的 5 段已用完");
}

// The figure of the report against the responses evaluated directly from H(e^jw): the fitted
// bands as the band transfer designs them, the file's filters at their exact values.
TEST(FilterImport, DeviationMatchesDirectEvaluation) {
  struct Case {
    int bank;
    double atLeast, atMost;  // sanity bounds: a full fit is close, a truncated one is not
  } cases[] = {{0, 0.0, 0.05}, {2, 1.0, 10.0}};
  // Bank 2 has seven bands and leaves three filters out, which keeps the worst deviation at 1 dB
  // or more.
  const FilterFileResult parsed = ParseFilterFile(SampleText("autoeq_parametric.txt"));
  ASSERT_TRUE(parsed.Ok());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bank);
    const FitResult r = FitFilterFile(parsed.file, c.bank);
    double worst = 0, where = 0;
    // Cascaded sections add in dB, so the fitted sum minus the file's sum is the error at f. The
    // strict > keeps the first frequency of a tie, the one the exact check on deviationFrequency
    // expects.
    for (float f : StandardGrid().frequency) {
      double diff = 0;
      for (const FittedBand& b : r.bands)
        diff += DirectDb(DesignEqSection(b.type, b.frequency, b.gain, b.q), f);
      for (const FileFilter& x : parsed.file.filters) {
        // The AutoEq sample holds only PK, LSC and HSC filters, so anything but PK or LSC is
        // designed as a high shelf, type 5.
        const int type = x.typeText == "PK" ? 1 : x.typeText == "LSC" ? 4 : 5;
        // The file's own values are used unrounded; every optional is present in this sample.
        diff -= DirectDb(DesignEqSection(type, *x.frequency, *x.gain, *x.q), f);
      }
      if (std::fabs(diff) > worst) worst = std::fabs(diff), where = f;
    }
    EXPECT_NEAR(r.maxDeviationDb, worst, 1e-6);
    EXPECT_DOUBLE_EQ(r.deviationFrequency, where);
    EXPECT_GE(worst, c.atLeast);
    EXPECT_LE(worst, c.atMost);
  }
}

TEST(FilterImport, RefusedTexts) {
  // The length argument keeps the embedded zero bytes, which the constructor taking only a C
  // string would stop at.
  const std::string binary("\x14\x00\x00\x00QM482\x00\x01", 11);
  struct Case {
    std::string text;
    const char* error;
  } cases[] = {
      {"", "the file is empty"},
      {" \r\n\t\r\n", "the file is empty"},
      {"Freq(Hz),SPL(dB)\n20,75.3\n25,76.1\n", "not a filter file: no \"Filter\" lines"},
      {binary, "not a filter file: binary data"},
      {"Preamp: -3 dB\n", "no filters in the file, only a preamp"},
      {std::string(kMaxFilterFileBytes + 1, ' '),
       "too large for a filter file (1048577 bytes, at most 1048576)"},
  };
  for (const Case& c : cases) {
    const FilterFileResult r = ParseFilterFile(c.text);
    EXPECT_EQ(r.error, c.error) << c.text.substr(0, 40);
    // A refused text yields no filters at all.
    EXPECT_TRUE(r.file.filters.empty());
  }
}

TEST(FilterImport, ReadingRefusesHugeAndSpecialFilesUnread) {
  char dir[] = "/tmp/filter_import_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string huge = std::string(dir) + "/huge.txt";
  {
    // 100 MB that were never written: a reader that read before judging would take its time.
    const int fd = ::open(huge.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    // ftruncate makes a sparse file of 100 << 20 = 104857600 bytes; the message quotes that size,
    // so the limit is judged from the size.
    ASSERT_EQ(::ftruncate(fd, 100 << 20), 0);
    ::close(fd);
  }
  const std::string fifo = std::string(dir) + "/pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string path;
    std::string error;
  } cases[] = {
      {huge, "too large for a filter file (104857600 bytes, at most 1048576)"},
      {fifo, "not a regular file"},
      {dir, "not a regular file"},
      {std::string(dir) + "/missing.txt", "cannot open: No such file or directory"},
  };
  // The FIFO has no writer, so it must be refused by its type rather than opened and read.
  for (const Case& c : cases) EXPECT_EQ(ReadFilterFile(c.path).error, c.error) << c.path;
  const FilterFileResult sample =
      ReadFilterFile(std::string(DSP_SOURCE_DIR) + "/tests/filters/apo_config.txt");
  EXPECT_TRUE(sample.Ok()) << sample.error;
  // apo_config.txt parses to nine filters, the count its report line also gives.
  EXPECT_EQ(sample.file.filters.size(), 9u);
  ::unlink(huge.c_str());
  ::unlink(fifo.c_str());
  ::rmdir(dir);
}

TEST(FilterImport, LineVariants) {
  // The first two lines use UTF-8 no-break and narrow no-break spaces as thousands separators with
  // a comma as the decimal mark. Other lines use lower case, tabs and the word modal for a peaking
  // filter.
  struct Case {
    const char* line;
    FileFilterKind kind;
    double frequency, gain, q;  // NaN: absent
    const char* problem;
  } cases[] = {
      {"Filter 1: ON PK Fc 1\xc2\xa0"
       "000,5 Hz Gain -3,5 dB Q 1,25",
       FileFilterKind::Peaking, 1000.5, -3.5, 1.25, ""},
      {"Filter 2: ON PK Fc 1\xe2\x80\xaf"
       "000Hz Gain +2dB Q 1",
       FileFilterKind::Peaking, 1000, 2, 1, ""},
      {"filter 3 : on modal fc 40 hz gain -9 db q 8", FileFilterKind::Peaking, 40, -9, 8, ""},
      {"Filter 4:\tON\tLP\tFc\t80\tHz", FileFilterKind::LowPass, 80, NAN, NAN, ""},
      {"Filter 5: ON All pass Fc 500 Hz Q 0,7", FileFilterKind::AllPass, 500, NAN, 0.7, ""},
      {"Filter 6: ON L-T Fc 30 Hz", FileFilterKind::LinkwitzTransform, 30, NAN, NAN, ""},
      {"Filter 7: ON XY Fc 30 Hz", FileFilterKind::Unknown, 30, NAN, NAN, ""},
      {"Filter 8: ON PK Fc abc Hz Gain 1 dB Q 1", FileFilterKind::Peaking, NAN, NAN, NAN,
       "not a number after Fc: abc"},
      {"Filter 9: ON PK Fc 100 Hz Gain", FileFilterKind::Peaking, 100, NAN, NAN,
       "no number after Gain"},
      {"Filter 10: maybe PK Fc 100 Hz", FileFilterKind::Unknown, NAN, NAN, NAN,
       "no ON or OFF after the filter number"},
  };
  // A line with a bad value still parses: its problem text stays on the filter while the file as a
  // whole remains Ok.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const FilterFileResult r = ParseFilterFile(c.line);
    ASSERT_TRUE(r.Ok()) << r.error;
    ASSERT_EQ(r.file.filters.size(), 1u);
    const FileFilter& f = r.file.filters[0];
    EXPECT_EQ(f.kind, c.kind);
    EXPECT_EQ(f.problem, c.problem);
    // same reads NaN as an absent value and otherwise wants the value within 1e-12.
    const auto same = [](std::optional<double> got, double want) {
      return std::isnan(want) ? !got.has_value() : got && std::fabs(*got - want) < 1e-12;
    };
    EXPECT_TRUE(same(f.frequency, c.frequency));
    EXPECT_TRUE(same(f.gain, c.gain));
    EXPECT_TRUE(same(f.q, c.q));
  }
}

TEST(FilterImport, Utf16FileReadsLikeItsUtf8Twin) {
  const std::string utf8 = SampleText("autoeq_parametric.txt");
  // FF FE is the UTF-16 little-endian byte order mark, and each byte followed by a zero byte is
  // the UTF-16LE form of an ASCII character.
  std::string utf16 = "\xFF\xFE";
  for (char c : utf8) utf16 += std::string{c, '\0'};
  const FilterFileResult a = ParseFilterFile(utf8), b = ParseFilterFile(utf16);
  ASSERT_TRUE(b.Ok()) << b.error;
  // The check is equality of the fitted bands at bank 0, not of the parse results.
  EXPECT_EQ(FitFilterFile(b.file, 0).bands, FitFilterFile(a.file, 0).bands);
}

TEST(FilterImport, RecordQMatchesTheRoundedQ) {
  // Q runs from 0.100 to 29.997 in steps of 0.007, 4272 values. Each must reach the record as the
  // same Q x 1000 and be taken without a rounding note.
  for (int q1000 = 100; q1000 <= 30000; q1000 += 7) {
    FilterFile file;
    FileFilter f;
    f.kind = FileFilterKind::Peaking;
    f.frequency = 1000, f.gain = 1, f.q = q1000 / 1000.0;
    file.filters.push_back(f);
    const FitResult r = FitFilterFile(file, kRecordBank);
    ASSERT_EQ(EncodeBandRecord(1, 1000, 1, r.bands[0].q).q1000, q1000);
    ASSERT_EQ(r.lines[0].outcome, FitOutcome::Taken) << q1000;
  }
}

TEST(FilterImport, ChannelBankKeepsItsCrossover) {
  test::UsbRig rig;
  // Bank 8 is a channel bank with nine bands open to the fit, so nine of the ten AutoEq filters
  // are placed.
  const FitResult r = FitSample("autoeq_parametric.txt", 8);
  ASSERT_EQ(r.bands.size(), 9u);
  const FilterMemory before = rig.ctx.model.Filter();
  ASSERT_TRUE(SendFittedBands(rig.ctx, r));
  const std::vector<std::string> sent = rig.Sent();
  // Two messages per band, coefficients then record, for nine bands.
  ASSERT_EQ(sent.size(), 18u);
  // Key (6, 0..8) for the coefficients, records at 588 + 7n: never band 9 or its sections.
  for (int n = 0; n < 9; ++n) {
    EXPECT_EQ(sent[2 * n].substr(0, 14),
              HexBytes(std::vector<uint8_t>{0x09, 0x00, 0x06, static_cast<uint8_t>(n), 0x05}));
    const uint16_t at = static_cast<uint16_t>(588 + 7 * n);
    EXPECT_EQ(sent[2 * n + 1].substr(0, 8),
              HexBytes(std::vector<uint8_t>{0x85, static_cast<uint8_t>(at >> 8),
                                            static_cast<uint8_t>(at & 0xFF)}));
  }
  // Records 9 to 14, from 588 + 7 x 9 onward, hold the crossover and its sections and must keep
  // their bytes.
  const FilterMemory after = rig.ctx.model.Filter();
  for (int b = 9; b < 15; ++b)
    for (int i = 0; i < 7; ++i)
      EXPECT_EQ(after[588 + 7 * b + i], before[588 + 7 * b + i]) << "band " << b;
  // The filter's own record, decoded: band 1 is the AutoEq low shelf.
  const DecodedBand d = ReadEqBand(rig.ctx, 8, 0);
  EXPECT_EQ(d.type, 4);
  EXPECT_EQ(d.frequency, 105);
  EXPECT_FLOAT_EQ(d.gain, 6.5f);
  EXPECT_FLOAT_EQ(d.q, 0.7f);
}

}  // namespace
}  // namespace dsp
