// dspctl eq fit: one bank's bands fitted to a measured response, reported, and sent.
#include <cmath>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

#include "commands.h"
#include "eq/eq_banks.h"
#include "eq/response_fit.h"

namespace dspctl {

namespace {

const char kFitHelp[] =
    "usage: dspctl [--host H[:P] | --usb] eq fit MEASUREMENT [--target FILE | --house "
    "BASS[,TILT]]\n"
    "         [--range LO-HI] [--smooth 1/N] [--max-boost DB] --bank N [--bands K] [--dry-run]\n"
    "         [--json]\n\n"
    "Fits the ordinary bands of bank N (never a channel bank's crossover band or its sections)\n"
    "to a measured response: REW's \"Export measurement as text\", .frd/.txt columns or CSV with\n"
    "a header naming the frequency and SPL/dB/raw columns (AutoEq's CSV included). The target is\n"
    "flat, a house curve (a low shelf of BASS dB below about 100 Hz and a tilt of TILT dB per\n"
    "decade above 1 kHz) or a target file in the same formats, aligned in level to the\n"
    "measurement. Defaults: range 20-20000 Hz, 1/12-octave smoothing, +6 dB maximum boost, every\n"
    "ordinary band. Prints the bands and the error before and after (RMS and largest, dB). With\n"
    "--host or --usb (and without --dry-run) the bands are then written to the processor; exit\n"
    "1 unless every write was acknowledged.\n";

// Every option is kept as raw text and parsed in Fit, so an error can quote the word as typed. An
// option left unset leaves the ResponseFitSettings default in place.
struct FitArgs {
  std::string path;
  std::optional<std::string> target, house, range, smooth, maxBoost, bank, bands;
  bool dryRun = false, json = false;
};

double Decimal(const std::string& text, const std::string& what) {
  const auto v = ParseDecimal(text);
  if (!v) Usage("bad " + what + ": " + text);
  return *v;
}

const char* TypeName(int type) {
  // Any type other than the two shelves prints as PEQ.
  return type == dsp::kEqLowShelf ? "LS" : type == dsp::kEqHighShelf ? "HS" : "PEQ";
}

std::string Fixed(double v, const char* format) {
  char buf[48];
  // snprintf truncates rather than writing past buf if a value needs more than the 48 bytes.
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

void PrintText(const dsp::ResponseFitResult& r, const FitArgs& a, size_t points, int smoothing,
               double maxBoost, const dsp::HouseCurve& house) {
  // The path is user text and goes through TerminalText. A smoothing of 0 means the measurement
  // was fitted as read.
  std::cout << "Measurement: " << TerminalText(a.path) << ", " << points << " points, "
            << Fixed(r.low, "%.0f") << "-" << Fixed(r.high, "%.0f") << " Hz, "
            << (smoothing > 0 ? "1/" + std::to_string(smoothing) + "-octave smoothing"
                              : std::string("no smoothing"))
            << "\n";
  std::cout << "Target: "
            << (a.target  ? TerminalText(*a.target)
                : a.house ? "house curve, bass " + Fixed(house.bassDb, "%+.1f") + " dB, tilt " +
                                Fixed(house.tiltDbPerDecade, "%+.1f") + " dB per decade"
                          : std::string("flat"))
            << ", level offset " << Fixed(r.levelOffset, "%+.1f") << " dB\n";
  const dsp::EqBankInfo& info = dsp::BankInfo(r.bank);
  // r.fitted can be less than r.bands.size(); every band from index fitted onward is marked (flat)
  // below.
  std::cout << "Bank: " << info.titleEn << ", " << r.fitted << " of " << r.bands.size()
            << " bands fitted, maximum boost " << Fixed(maxBoost, "%+.1f") << " dB\n";
  for (size_t n = 0; n < r.bands.size(); ++n) {
    const dsp::FittedBand& b = r.bands[n];
    std::cout << "Band " << n + 1 << ": " << TypeName(b.type) << " " << b.frequency << " Hz "
              << Fixed(b.gain, "%+.1f") << " dB Q " << Fixed(b.q, "%.3f")
              << (static_cast<int>(n) >= r.fitted ? " (flat)" : "") << "\n";
  }
  std::cout << "Before: " << Fixed(r.rmsBefore, "%.2f") << " dB RMS, largest "
            << Fixed(r.maxBefore, "%.2f") << " dB at " << Fixed(r.maxBeforeFrequency, "%.0f")
            << " Hz\n";
  std::cout << "After: " << Fixed(r.rmsAfter, "%.2f") << " dB RMS, largest "
            << Fixed(r.maxAfter, "%.2f") << " dB at " << Fixed(r.maxAfterFrequency, "%.0f")
            << " Hz\n";
}

void PrintJson(const dsp::ResponseFitResult& r) {
  // The whole JSON document is built in one string and written with a single <<.
  std::string out = "{\n  \"bank\": " + std::to_string(r.bank) +
                    ",\n  \"fitted\": " + std::to_string(r.fitted) + ",\n  \"bands\": [";
  for (size_t i = 0; i < r.bands.size(); ++i) {
    const dsp::FittedBand& b = r.bands[i];
    out += std::string(i ? "," : "") + "\n    {\"type\":" + std::to_string(b.type) +
           ",\"frequency\":" + std::to_string(b.frequency) + ",\"gain\":" + Num(b.gain, "%.1f") +
           ",\"q\":" + Num(b.q, "%.3f") + "}";
  }
  out += "\n  ],\n  \"rangeLow\": " + Num(r.low, "%.1f") +
         ",\n  \"rangeHigh\": " + Num(r.high, "%.1f") +
         ",\n  \"levelOffset\": " + Num(r.levelOffset, "%.4f") +
         ",\n  \"rmsBefore\": " + Num(r.rmsBefore, "%.4f") +
         ",\n  \"maxBefore\": " + Num(r.maxBefore, "%.4f") +
         ",\n  \"maxBeforeFrequency\": " + Num(r.maxBeforeFrequency, "%.1f") +
         ",\n  \"rmsAfter\": " + Num(r.rmsAfter, "%.4f") +
         ",\n  \"maxAfter\": " + Num(r.maxAfter, "%.4f") +
         ",\n  \"maxAfterFrequency\": " + Num(r.maxAfterFrequency, "%.1f") + "\n}\n";
  std::cout << out;
}

std::vector<dsp::ResponsePoint> ReadResponse(const std::string& path, int minPoints) {
  const dsp::ResponseFileResult r = dsp::ReadResponseFile(path, minPoints);
  // Any error from ReadResponseFile ends the command with exit 1 and a line naming the path.
  if (!r.Ok()) Fail(TerminalText(path) + ": " + r.error);
  return r.points;
}

int Fit(const FitArgs& a, const GlobalOptions& global) {
  // All options are checked before any file is read, so a usage error (exit 2) comes first
  // whenever it applies.
  if (!a.bank) Usage("eq fit needs --bank N (0..15)");
  const auto bank = ParseInteger(*a.bank);
  if (!bank || *bank < 0 || *bank >= dsp::kBankCount) Usage("bad bank: " + *a.bank + " (0..15)");
  if (a.target && a.house) Usage("--target and --house exclude each other");
  dsp::ResponseFitSettings s;
  s.bank = static_cast<int>(*bank);
  if (a.bands) {
    const auto k = ParseInteger(*a.bands);
    // The upper bound comes from the bank: --bands 0, or more than ImportableBandCount(bank), is
    // refused.
    const int most = dsp::ImportableBandCount(s.bank);
    if (!k || *k < 1 || *k > most)
      Usage("bad band count: " + *a.bands + " (1.." + std::to_string(most) + " for this bank)");
    s.bands = static_cast<int>(*k);
  }
  if (a.range) {
    // The search starts at position 1, so a dash in the first position is never taken as the
    // separator; "100-5000" gives 100 and 5000.
    const size_t dash = a.range->find('-', 1);
    if (dash == std::string::npos) Usage("bad range: " + *a.range + " (LO-HI in Hz)");
    s.low = Decimal(a.range->substr(0, dash), "range");
    s.high = Decimal(a.range->substr(dash + 1), "range");
    if (!(s.low >= 20 && s.high <= 20000 && s.low < s.high))
      Usage("bad range: " + *a.range + " (20 <= LO < HI <= 20000)");
  }
  if (a.smooth) {
    const std::string& t = *a.smooth;
    // "none" gives 0 and "1/12" gives 12. Any word without the 1/ prefix, such as "12", gives
    // nullopt. The check below then refuses 1/0 while keeping none.
    const auto n = t == "none"             ? std::optional<long long>(0)
                   : t.rfind("1/", 0) == 0 ? ParseInteger(t.substr(2))
                                           : std::nullopt;
    if (!n || *n < 0 || *n > 96 || (t != "none" && *n == 0))
      Usage("bad smoothing: " + t + " (1/N with N from 1 to 96, or none)");
    s.smoothing = static_cast<int>(*n);
  }
  if (a.maxBoost) {
    s.maxBoost = Decimal(*a.maxBoost, "maximum boost");
    if (!(s.maxBoost >= 0 && s.maxBoost <= 15))
      Usage("bad maximum boost: " + *a.maxBoost + " (0..15 dB)");
  }
  dsp::FitTarget target;
  if (a.house) {
    // Without a comma, substr(0, npos) takes the whole word as the bass and the tilt keeps its
    // default. "3,-1" gives bass 3 dB and tilt -1 dB per decade.
    const size_t comma = a.house->find(',');
    target.house.bassDb = Decimal(a.house->substr(0, comma), "house curve");
    if (comma != std::string::npos)
      target.house.tiltDbPerDecade = Decimal(a.house->substr(comma + 1), "house curve");
    if (std::fabs(target.house.bassDb) > 20 || std::fabs(target.house.tiltDbPerDecade) > 20)
      Usage("bad house curve: " + *a.house + " (bass and tilt within +-20 dB)");
  }

  // The measurement is read before the target, so its error is the one reported when both files
  // are bad.
  const std::vector<dsp::ResponsePoint> measurement =
      ReadResponse(a.path, dsp::kMinMeasurementPoints);
  if (a.target) target.points = ReadResponse(*a.target, dsp::kMinTargetPoints);
  const dsp::ResponseFitResult r = dsp::FitResponse(measurement, target, s);
  if (!r.Ok()) Fail(TerminalText(a.path) + ": " + r.error);
  if (a.json)
    PrintJson(r);
  else
    PrintText(r, a, measurement.size(), s.smoothing, s.maxBoost, target.house);
  // Flushed before any write to the processor, so the report is already out if sending then fails.
  std::cout << std::flush;
  // Bands are written only when a link is named and --dry-run is absent; otherwise the report
  // alone ends the command with exit 0.
  if (a.dryRun || (!global.host && !global.usb)) return kExitOk;
  SendBandsAcknowledged(global, r.bank, r.bands);
  return kExitOk;
}

}  // namespace

void AddEqFit(CommandTree& tree, CLI::App* eq) {
  // One FitArgs is shared by the callback and every option binding; the parser fills it before Fit
  // runs.
  auto a = std::make_shared<FitArgs>();
  CLI::App* c = tree.Add(eq, "fit", "fit one bank's bands to a measured response", kFitHelp,
                         [a](const GlobalOptions& g) { return Fit(*a, g); });
  AddArgument(c, "MEASUREMENT", a->path, "REW text export, .frd/.txt or CSV with a header");
  AddValue(c, "--target", a->target, "FILE", "target response in the same formats");
  AddValue(c, "--house", a->house, "BASS[,TILT]",
           "house curve: bass lift in dB, tilt in dB per decade above 1 kHz");
  AddValue(c, "--range", a->range, "LO-HI", "frequencies fitted, Hz (default 20-20000)");
  AddValue(c, "--smooth", a->smooth, "1/N", "smoothing of the measurement (default 1/12)");
  AddValue(c, "--max-boost", a->maxBoost, "DB", "largest boost of the bands (default 6)");
  AddValue(c, "--bank", a->bank, "N", "the equalizer bank (0..15); required");
  AddValue(c, "--bands", a->bands, "K", "bands to fit (default: every ordinary band)");
  AddFlag(c, "--dry-run", a->dryRun, "report only, write nothing to the processor");
  AddFlag(c, "--json", a->json, "print the result as JSON");
}

}  // namespace dspctl
