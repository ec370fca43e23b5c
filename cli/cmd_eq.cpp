/*
 * Offline equalizer subcommands. design prints one band's biquad, and response evaluates that band
 * on the standard plot grid. send prints the commands that would write the band to a bank,
 * captured through CaptureAll instead of a link. Each subcommand fills a shared EqWords and parses
 * it with TakeBand. AddEq also hooks in the import and fit subcommands.
 */
#include <cmath>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

#include "commands.h"
#include "eq/eq_band.h"
#include "eq/eq_banks.h"
#include "eq/eq_filter.h"
#include "protocol/write_path.h"

namespace dspctl {

namespace {
const char kEqHelp[] =
    "usage: dspctl eq design TYPE FREQ GAIN Q\n"
    "       dspctl eq response TYPE FREQ GAIN Q\n"
    "       dspctl eq send BANK BAND TYPE FREQ GAIN Q\n"
    "       dspctl [--host H[:P] | --usb] eq import FILE --bank N [--dry-run] [--json]\n\n"
    "One band designed, plotted or encoded, or a room-correction filter file fitted to a bank.\n"
    "TYPE is the filter code (1 peaking, 2 LP, 3 HP, 4 low shelf, 5 high shelf, 6..21\n"
    "crossover sections, others all-pass); FREQ in Hz (0 < FREQ < 24000), GAIN in dB, Q > 0.\n";
const char kBandWords[] =
    "TYPE is the filter code (1 peaking, 2 LP, 3 HP, 4 low shelf, 5 high shelf, 6..21\n"
    "crossover sections, others all-pass); FREQ in Hz (0 < FREQ < 24000), GAIN in dB, Q > 0.\n";
const std::string kDesignHelp =
    std::string(
        "usage: dspctl eq design TYPE FREQ GAIN Q\n\n"
        "Prints the biquad of one band as 'b0 b1 b2 a1 a2' (%.9f each) for\n"
        "H(z) = (b0 + b1/z + b2/z^2) / (1 + a1/z + a2/z^2) at 48 kHz.\n") +
    kBandWords;
const std::string kResponseHelp =
    std::string(
        "usage: dspctl eq response TYPE FREQ GAIN Q\n\n"
        "Prints the band's magnitude on the 512-point plot grid (18..23000 Hz), one\n"
        "'frequency dB' line per point (%.3f %.6f).\n") +
    kBandWords;
const std::string kSendHelp =
    std::string(
        "usage: dspctl eq send BANK BAND TYPE FREQ GAIN Q\n\n"
        "Prints the two commands that write the band to bank BANK (0..15): the coefficient write\n"
        "and the filter-memory write, uppercase hex, one per line. FREQ is truncated to whole "
        "Hz.\n"
        "Nothing is sent: with --host or --usb it is a usage error (exit 2); `dspctl set` and\n"
        "`dspctl eq import` write to a processor.\n") +
    kBandWords;

// Records what the write path hands to a USB link and answers at once, as a processor would.
class CaptureAll final : public dsp::LinkTransport {
 public:
  explicit CaptureAll(dsp::ReplyEvent& reply) : reply_(reply) {}
  dsp::LinkKind Kind() const override { return dsp::LinkKind::Usb; }
  bool IsOpen() const override { return true; }
  int WritePacket(std::span<const uint8_t> bytes) override {
    sent.push_back(dsp::HexBytes(bytes));
    // Setting the event on every packet means a write that waits on ctx.replyEvent finds its
    // answer already there, so SendEqBand can run to the end with no processor.
    reply_.Set();
    return static_cast<int>(bytes.size());
  }
  std::vector<std::string> sent;

 private:
  dsp::ReplyEvent& reply_;
};

// lo and hi are inclusive and are printed in the error, for example "bad TYPE: 300 (0..255)".
long long TakeInteger(Args& args, const char* what, long long lo, long long hi) {
  if (args.empty()) Usage(std::string("missing ") + what);
  const auto v = ParseInteger(args.front());
  if (!v || *v < lo || *v > hi)
    Usage(std::string("bad ") + what + ": " + args.front() + " (" + std::to_string(lo) + ".." +
          std::to_string(hi) + ")");
  args.erase(args.begin());
  return *v;
}

double TakeDecimal(Args& args, const char* what) {
  if (args.empty()) Usage(std::string("missing ") + what);
  const auto v = ParseDecimal(args.front());
  if (!v) Usage(std::string("not a number: ") + args.front());
  args.erase(args.begin());
  return *v;
}

struct BandArgs {
  int type;
  double frequency, gain, q;
};

// Words are taken in the order TYPE FREQ GAIN Q, and each is checked right after it is read; any
// word left over is a usage error.
BandArgs TakeBand(Args& args) {
  BandArgs b;
  b.type = static_cast<int>(TakeInteger(args, "TYPE", 0, 255));
  b.frequency = TakeDecimal(args, "FREQ");
  // The upper bound is half of kEqSampleRate. The negated form refuses every value for which the
  // comparison fails.
  if (!(b.frequency > 0 && b.frequency < dsp::kEqSampleRate / 2))
    Usage("FREQ must lie between 0 and 24000 Hz");
  b.gain = TakeDecimal(args, "GAIN");
  if (std::fabs(b.gain) > 200) Usage("GAIN out of range (-200..200 dB)");
  b.q = TakeDecimal(args, "Q");
  if (!(b.q > 0 && b.q <= 1000)) Usage("Q must lie in (0, 1000]");
  if (!args.empty()) Usage("unexpected argument: " + args.front());
  return b;
}

// The words of a band, and of the bank and band it goes to.
struct EqWords {
  std::string bank, band, type, frequency, gain, q;
  // Returns a fresh copy of the four band words so each subcommand can consume its own list.
  Args Band() const { return {type, frequency, gain, q}; }
};

int Design(const EqWords& w) {
  Args args = w.Band();
  const BandArgs b = TakeBand(args);
  const dsp::Biquad c = dsp::DesignEqSection(b.type, b.frequency, b.gain, b.q);
  std::printf("%.9f %.9f %.9f %.9f %.9f\n", c.b0, c.b1, c.b2, c.a1, c.a2);
  return kExitOk;
}

int Response(const EqWords& w) {
  Args args = w.Band();
  const BandArgs b = TakeBand(args);
  const dsp::MagnitudeTerms terms(dsp::DesignEqSection(b.type, b.frequency, b.gain, b.q));
  const dsp::FrequencyGrid& grid = dsp::StandardGrid();
  for (int i = 0; i < dsp::kCurvePoints; ++i)
    std::printf("%.3f %.6f\n", double{grid.frequency[i]},
                double{static_cast<float>(terms.DbAtPhi(grid.phi[i]))});
  return kExitOk;
}

int Send(const EqWords& w, const GlobalOptions& global) {
  // A script that names a processor expects the band to arrive there.
  if (global.host || global.usb)
    Usage("eq send only prints the commands and sends nothing; drop --host/--usb");
  Args args{w.bank, w.band};
  const int bank = static_cast<int>(TakeInteger(args, "BANK", 0, dsp::kBankCount - 1));
  // The band bound depends on the bank, which is why the bank is read and checked first;
  // kBankRecords is only indexed with a bank already in 0..kBankCount-1.
  const int band = static_cast<int>(TakeInteger(args, "BAND", 0, dsp::kBankRecords[bank] - 1));
  args = w.Band();
  const BandArgs b = TakeBand(args);
  // Truncation can undo TakeBand's FREQ > 0 check: 0.5 becomes 0 and is refused on the next line.
  const int frequency = static_cast<int>(std::trunc(b.frequency));
  if (frequency < 1) Usage("FREQ must be at least 1 Hz");
  dsp::DspContext ctx;
  auto capture = std::make_shared<CaptureAll>(ctx.replyEvent);
  ctx.SetTransport(capture);
  // A false return ends with exit 2 and nothing printed, because the captured lines are written
  // only after SendEqBand succeeds.
  if (!dsp::SendEqBand(ctx, bank, band, b.type, frequency, static_cast<float>(b.gain),
                       static_cast<float>(b.q)))
    Usage("band refused");
  for (const std::string& line : capture->sent) std::cout << line << "\n";
  return kExitOk;
}

void AddBandWords(CLI::App* c, EqWords& w) {
  AddArgument(c, "TYPE", w.type, "filter code: 1 peaking, 2 LP, 3 HP, 4/5 low/high shelf, ...");
  AddArgument(c, "FREQ", w.frequency, "centre or corner frequency in Hz (0 < FREQ < 24000)");
  AddArgument(c, "GAIN", w.gain, "gain in dB");
  AddArgument(c, "Q", w.q, "quality factor (0 < Q <= 1000)");
}

void AddEq(CommandTree& tree) {
  CLI::App* eq =
      tree.Add(nullptr, "eq", "equalizer bands: design, response, send, import", kEqHelp);
  // One EqWords serves design, response and send; only the subcommand that was chosen gets its
  // fields filled.
  auto w = std::make_shared<EqWords>();
  AddBandWords(tree.Add(eq, "design", "the biquad coefficients of one band", kDesignHelp,
                        [w](const GlobalOptions&) { return Design(*w); }),
               *w);
  AddBandWords(tree.Add(eq, "response", "the magnitude of one band on the plot grid", kResponseHelp,
                        [w](const GlobalOptions&) { return Response(*w); }),
               *w);
  CLI::App* send = tree.Add(eq, "send", "the two commands that write one band", kSendHelp,
                            [w](const GlobalOptions& g) { return Send(*w, g); });
  AddArgument(send, "BANK", w->bank, "equalizer bank (0..15)");
  AddArgument(send, "BAND", w->band, "band of the bank, from 0");
  AddBandWords(send, *w);
  AddEqImport(tree, eq);
  AddEqFit(tree, eq);
}

}  // namespace

const CommandRegistration kEqRegistration("eq", AddEq);

}  // namespace dspctl
