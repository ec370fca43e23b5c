// The dspctl subcommands. Each takes the words after its name; main handles --help at the top.
#pragma once

#include <optional>
#include <string>

#include "cli_util.h"

namespace dspctl {

// Options that come before the subcommand.
struct GlobalOptions {
  std::optional<std::string> host;  // --host ADDR[:PORT]
  bool usb = false;                 // --usb
};

struct Command {
  const char* name;
  const char* synopsis;  // one line per form, for the top-level help
  int (*run)(Args& args, const GlobalOptions& global);
  const char* help;      // the subcommand's own --help text
};

int CmdImage(Args& args, const GlobalOptions& global);
int CmdEncode(Args& args, const GlobalOptions& global);
int CmdParam(Args& args, const GlobalOptions& global);

extern const char kImageHelp[];
extern const char kEncodeHelp[];
extern const char kParamHelp[];

}  // namespace dspctl
