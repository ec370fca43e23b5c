// Recordings of link traffic, told in words.
#include <iostream>
#include <sstream>

#include "commands.h"
#include "link/trace.h"

namespace dspctl {

namespace {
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
}  // namespace

static int CmdTrace(Args& args, const GlobalOptions&) {
  const auto param = TakeOption(args, "--param");
  if (args.size() != 2 || args[0] != "show") Usage("trace needs: show FILE [--param NAME]");
  if (param && !dsp::FindParamByName(*param)) Usage("no parameter named " + *param);
  const std::vector<uint8_t> bytes = ReadFile(args[1], kMaxRecording);
  std::istringstream in(std::string(bytes.begin(), bytes.end()));
  std::string line;
  size_t skipped = 0;
  while (std::getline(in, line)) {
    const auto frame = dsp::ParseRecordedFrame(line);
    if (!frame) {
      if (line.find_first_not_of(" \t\r") != std::string::npos) ++skipped;
      continue;
    }
    const dsp::FrameMeaning meaning = dsp::DescribeFrame(*frame);
    if (param && meaning.parameter != *param) continue;
    std::cout << TerminalText(dsp::TraceLine(*frame, meaning)) << "\n";
  }
  if (skipped > 0) std::cerr << "dspctl: " << skipped << " lines were not frames\n";
  return kExitOk;
}

const CommandRegistration kCmdTraceRegistration({"trace", "trace show FILE [--param NAME]",
                                                 CmdTrace, kTraceHelp});

}  // namespace dspctl
