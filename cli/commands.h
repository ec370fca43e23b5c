// The dspctl subcommands. Each takes the words after its name; main handles --help at the top.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli_util.h"

namespace dspctl {

// Options that come before the subcommand.
struct GlobalOptions {
  std::optional<std::string> host;    // --host ADDR[:PORT]
  bool usb = false;                   // --usb
  std::optional<std::string> record;  // --record FILE: every frame of the link, one line each
};

struct Command {
  const char* name;
  const char* synopsis;  // one line per form, for the top-level help
  int (*run)(Args& args, const GlobalOptions& global);
  const char* help;  // the subcommand's own --help text
};

// Every subcommand file registers itself with a static CommandRegistration; the top-level help
// lists them in name order.
const std::vector<Command>& Commands();
struct CommandRegistration {
  explicit CommandRegistration(const Command& command);
};

// "eq import FILE --bank N [--dry-run] [--json]", reached through the eq command.
int CmdEqImport(Args& args, const GlobalOptions& global);

}  // namespace dspctl
