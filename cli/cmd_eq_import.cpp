// dspctl eq import: a room-correction filter file fitted to one bank, reported, and sent.
#include <atomic>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

#include "commands.h"
#include "eq/eq_banks.h"
#include "eq/filter_fit.h"
#include "link_session.h"

namespace dspctl {

namespace {

// Each report line names the band a filter became or why it was skipped. The last line gives the
// largest deviation of the fitted bank from the file's response.
const char kImportHelp[] =
    "usage: dspctl [--host H[:P] | --usb] eq import FILE --bank N [--dry-run] [--json]\n\n"
    "Reads a room-correction filter file (REW filter settings, Equalizer APO or AutoEq\n"
    "ParametricEQ.txt, told apart by content), fits its filters to the ordinary bands of bank N\n"
    "and prints one report line per filter: the band it became and what changed, or why it was\n"
    "skipped, then the largest deviation of the fitted bank from the file's response. With\n"
    "--host or --usb (and without --dry-run) the bands are then written to the processor; exit\n"
    "1 unless every write was acknowledged. Files above 1 MiB are refused unread.\n";

// Remembers a refusal (error reply 0A).
class RefusalEvents final : public dsp::ConsoleEvents {
 public:
  // Console posts and sends are ignored here; only processor errors are recorded.
  void Post(dsp::ConsoleMessage, uintptr_t) override {}
  void Send(dsp::ConsoleMessage, uintptr_t) override {}
  // Only the code of the latest error is kept. The two trailing bytes are ignored. It is an atomic
  // because reader threads store it while the sending thread reads it.
  void ProcessorError(uint8_t code, uint8_t, uint8_t) override { errorCode = code; }
  // Zero means no refusal has been seen, which is how SendBandsAcknowledged tells a refusal apart.
  std::atomic<int> errorCode{0};
};

// Maps a fit outcome to its JSON word. NoRoom is reported as "not-placed", and a value outside the
// enum yields an empty string.
const char* OutcomeName(dsp::FitOutcome o) {
  switch (o) {
    case dsp::FitOutcome::Taken:
      return "taken";
    case dsp::FitOutcome::Changed:
      return "changed";
    case dsp::FitOutcome::Skipped:
      return "skipped";
    case dsp::FitOutcome::Off:
      return "off";
    case dsp::FitOutcome::NoRoom:
      return "not-placed";
  }
  return "";
}

// Gain is printed to one decimal and Q to three, so a Q of 0.7071 becomes "0.707". A non-finite
// gain or Q becomes null through Num.
std::string BandJson(const dsp::FittedBand& b) {
  return "{\"type\":" + std::to_string(b.type) + ",\"frequency\":" + std::to_string(b.frequency) +
         ",\"gain\":" + Num(b.gain, "%.1f") + ",\"q\":" + Num(b.q, "%.3f") + "}";
}

// Builds the whole JSON document in one string and writes it once. `lines` must be the output of
// FitReportLines for the same result, because each filter entry quotes its report line by index.
void PrintJson(const dsp::FitResult& r, const std::vector<std::string>& lines) {
  std::string out =
      "{\n  \"format\": " + JsonString(std::string(dsp::FilterFileFormatName(r.format))) +
      ",\n  \"bank\": " + std::to_string(r.bank) +
      ",\n  \"preamp\": " + (r.preamp ? Num(*r.preamp, "%.6g") : "null") +
      ",\n  \"imported\": " + std::to_string(r.imported) + ",\n  \"bands\": [";
  for (size_t i = 0; i < r.bands.size(); ++i)
    out += std::string(i ? "," : "") + "\n    " + BandJson(r.bands[i]);
  out += "\n  ],\n  \"filters\": [";
  // Report lines: header lines, then one per filter in file order.
  const size_t first = r.preamp ? 3 : 2;
  for (size_t i = 0; i < r.lines.size(); ++i) {
    const dsp::FitLine& l = r.lines[i];
    out += std::string(i ? "," : "") + "\n    {\"line\":" + std::to_string(l.line) +
           ",\"number\":" + std::to_string(l.number) + ",\"list\":" + std::to_string(l.list) +
           ",\"type\":" + JsonString(l.typeText) + ",\"outcome\":\"" + OutcomeName(l.outcome) +
           "\",\"band\":" + (l.band >= 0 ? std::to_string(l.band + 1) : "null") +
           ",\"report\":" + JsonString(lines[first + i]) + "}";
  }
  out += "\n  ],\n  \"maxDeviationDb\": " + Num(r.maxDeviationDb, "%.4f") +
         ",\n  \"deviationFrequency\": " + Num(r.deviationFrequency, "%.1f") + "\n}\n";
  std::cout << out;
}

struct ImportArgs {
  std::string path;
  std::optional<std::string> bank;
  bool dryRun = false, json = false;
};

// The bank is checked before the file is read, so a bad --bank costs no file work. It must parse
// as an integer from 0 up to kBankCount - 1.
int Import(const ImportArgs& a, const GlobalOptions& global) {
  const bool dryRun = a.dryRun, json = a.json;
  const std::string& path = a.path;
  if (!a.bank) Usage("eq import needs --bank N (0..15)");
  const std::string& bankWord = *a.bank;
  const auto bank = ParseInteger(bankWord);
  if (!bank || *bank < 0 || *bank >= dsp::kBankCount) Usage("bad bank: " + bankWord + " (0..15)");

  const dsp::FilterFileResult parsed = dsp::ReadFilterFile(path);
  // A read error is reported with the path in front.
  if (!parsed.Ok()) Fail(path + ": " + parsed.error);
  const dsp::FitResult fit = dsp::FitFilterFile(parsed.file, static_cast<int>(*bank));
  const std::vector<std::string> lines = dsp::FitReportLines(fit, 1);
  if (json) {
    PrintJson(fit, lines);
  } else {
    // The lines quote the file, which may hold terminal escape sequences.
    for (const std::string& line : lines) std::cout << TerminalText(line) << "\n";
  }
  // The report is flushed before any link is opened, so it is already printed when a later send
  // fails.
  std::cout << std::flush;
  // Without --host or --usb, or with --dry-run, the command only reports.
  if (dryRun || (!global.host && !global.usb)) return kExitOk;

  // This call returns only when every band was acknowledged; otherwise it ends through FailLink or
  // Fail. It writes to fit.bank, the bank recorded in the fit result.
  SendBandsAcknowledged(global, fit.bank, fit.bands);
  return kExitOk;
}

}  // namespace

std::string JsonString(const std::string& s) {
  std::string out = "\"";
  for (const char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c < 0x20 || c == 0x7F || c >= 0x80) {
      // Non-ASCII bytes of a file's type name need not be UTF-8: escape them as code points
      // of their byte value so the output stays valid JSON.
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04X", c);
      out += buf;
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

// Formats a number with a printf format. NaN and infinities become null so the JSON stays valid.
// Output longer than 39 characters is cut off by snprintf.
std::string Num(double v, const char* format) {
  if (!std::isfinite(v)) return "null";
  char buf[40];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

// Writes the bands one by one, in order, each to its index in the bank. Before each band it notes
// the count of dispatched replies. After sending, it needs the link still open, the reply event
// within replyWait, and at least two new replies. Any failure stops the whole run and reports how
// many bands were written before it.
void SendBandsAcknowledged(const GlobalOptions& global, int bank,
                           const std::vector<dsp::FittedBand>& bands) {
  // Outlives the session, whose reader threads report to it until the link is closed.
  RefusalEvents events;
  LinkSession session(global);
  // The recorder is attached after the identity exchange, so only errors during the band writes
  // reach it.
  session.AskIdentity();
  session.ctx.SetEvents(&events);
  for (size_t n = 0; n < bands.size(); ++n) {
    const dsp::FittedBand& b = bands[n];
    const uint64_t before = session.ctx.repliesDispatched.load();
    // Two acknowledged writes: the coefficients, then the band record.
    dsp::SendEqBand(session.ctx, bank, static_cast<int>(n), b.type, b.frequency, b.gain, b.q);
    if (!session.ctx.LinkOpen())
      session.FailLink("the link to the processor was lost at band " + std::to_string(n + 1));
    // Counters are compared as a difference from the count taken before this band, so earlier
    // replies are not counted. For example, 7 before and 9 after passes.
    if (!session.ctx.replyEvent.WaitFor(session.ctx.timing.replyWait) ||
        session.ctx.repliesDispatched.load() - before < 2) {
      // The failure at index n names band n + 1 and reports n bands written: a failure at index 2
      // reads "band 3; 2 of ...".
      session.FailLink("the processor did not acknowledge every write of band " +
                       std::to_string(n + 1) + "; " + std::to_string(n) + " of " +
                       std::to_string(bands.size()) + " bands were written");
    }
    session.ctx.replyEvent.Set();
    // Checked after every band, so a refusal stops the run at the band that caused it.
    if (const int code = events.errorCode) {
      char line[120];
      std::snprintf(
          line, sizeof line,
          "the processor refused band %zu (error code 0x%02X); %zu of %zu bands were written",
          n + 1, code, n, bands.size());
      Fail(line);
    }
  }
}

// One shared ImportArgs is bound to the parser options and captured by the callback. The parser
// fills it before the callback runs Import.
void AddEqImport(CommandTree& tree, CLI::App* eq) {
  auto a = std::make_shared<ImportArgs>();
  CLI::App* c = tree.Add(eq, "import", "fit a room-correction filter file to one bank", kImportHelp,
                         [a](const GlobalOptions& g) { return Import(*a, g); });
  AddArgument(c, "FILE", a->path, "REW filter settings, Equalizer APO or AutoEq ParametricEQ.txt");
  AddValue(c, "--bank", a->bank, "N", "the equalizer bank (0..15); required");
  AddFlag(c, "--dry-run", a->dryRun, "report only, write nothing to the processor");
  AddFlag(c, "--json", a->json, "print the report as JSON");
}

}  // namespace dspctl
