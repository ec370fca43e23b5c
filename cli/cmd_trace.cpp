// Recordings of link traffic, told in words.
#include <iostream>
#include <sstream>

#include "commands.h"
#include "link/trace.h"

namespace dspctl {

namespace {
// Shared by "trace" and "trace show". Show below does what this text promises about --param, blank
// lines and the skipped-line count.
const char kTraceHelp[] =
    "usage: dspctl trace show FILE [--param NAME]\n\n"
    "Reads a recording (dspctl --record, dspconsole --record, the console's diagnostics) and\n"
    "prints one line per frame: the time in seconds, TX or RX, USB or TCP, and what the frame\n"
    "says: the command or reply, the parameter name and value of a parameter write, the block\n"
    "and offset of an image transfer, the processor's error replies. With --param only the\n"
    "writes of that parameter (by its dotted name). Lines that are not frames are skipped and\n"
    "counted on stderr.\n";
// Far bigger than ten minutes of traffic.
constexpr size_t kMaxRecording = 256u << 20;

// CLI11 fills this while it parses the line, and Show reads it only later, when the action runs.
struct ShowArgs {
  std::string path;
  std::optional<std::string> param;
};

int Show(const ShowArgs& a) {
  const std::optional<std::string>& param = a.param;
  // An unknown --param name is a usage error before the file is read, so a misspelt name is never
  // mistaken for a recording that has no writes of it.
  if (param && !dsp::FindParamByName(*param)) Usage("no parameter named " + *param);
  // Reading is bounded by kMaxRecording, which is 256 << 20 bytes (256 MiB).
  const std::vector<uint8_t> bytes = ReadFile(a.path, kMaxRecording);
  std::istringstream in(std::string(bytes.begin(), bytes.end()));
  std::string line;
  size_t skipped = 0;
  while (std::getline(in, line)) {
    const auto frame = dsp::ParseRecordedFrame(line);
    if (!frame) {
      // Lines holding only spaces, tabs and carriage returns are passed over without being
      // counted. Any other line that does not parse as a frame counts as skipped.
      if (line.find_first_not_of(" \t\r") != std::string::npos) ++skipped;
      continue;
    }
    const dsp::FrameMeaning meaning = dsp::DescribeFrame(*frame);
    // With --param, a frame is kept only when its meaning names exactly that dotted parameter.
    // Frames that name another parameter, or none, are dropped.
    if (param && meaning.parameter != *param) continue;
    std::cout << TerminalText(dsp::TraceLine(*frame, meaning)) << "\n";
  }
  // The count goes to stderr so that stdout holds only frame lines, and the exit code stays ok.
  if (skipped > 0) std::cerr << "dspctl: " << skipped << " lines were not frames\n";
  return kExitOk;
}

void AddTrace(CommandTree& tree) {
  CLI::App* trace = tree.Add(nullptr, "trace", "recordings of link traffic", kTraceHelp);
  // Shared so the action lambda keeps the struct alive after AddTrace returns. The option bindings
  // below hold references into *a.
  auto a = std::make_shared<ShowArgs>();
  CLI::App* show = tree.Add(trace, "show", "a recording, one line per frame", kTraceHelp,
                            [a](const GlobalOptions&) { return Show(*a); });
  AddArgument(show, "FILE", a->path, "the recording");
  AddValue(show, "--param", a->param, "NAME", "only the writes of this parameter");
}

}  // namespace

const CommandRegistration kTraceRegistration("trace", AddTrace);

}  // namespace dspctl
