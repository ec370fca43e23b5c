// dspctl: scripting, backup and inspection of the processor's settings from the command line.
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>

#include "commands.h"

namespace dspctl {

namespace {
std::vector<Command>& Registry() {
  static std::vector<Command> commands;
  return commands;
}
}  // namespace

CommandRegistration::CommandRegistration(const Command& command) {
  auto& r = Registry();
  r.insert(std::upper_bound(r.begin(), r.end(), command,
                            [](const Command& a, const Command& b) {
                              return std::string_view(a.name) < std::string_view(b.name);
                            }),
           command);
}

const std::vector<Command>& Commands() {
  return Registry();
}

namespace {

void PrintHelp() {
  std::cout << "usage: dspctl [--host ADDR[:PORT] | --usb] [--record FILE] COMMAND [ARGS]\n"
               "       dspctl --help | --version\n\n"
               "Commands:\n";
  for (const Command& c : Commands()) std::cout << "  " << c.synopsis << "\n";
  std::cout << "\nEach command takes --help. Exit status: 0 success, 1 device or file error,\n"
               "2 bad usage.\n";
}

int Main(Args args) {
  GlobalOptions global;
  // Global options stand before the command word.
  while (!args.empty() && args.front().rfind("--", 0) == 0) {
    const std::string opt = args.front();
    if (opt == "--help" || opt == "-h") {
      PrintHelp();
      return kExitOk;
    }
    if (opt == "--version") {
      std::cout << "dspctl " DSP_VERSION "\n";
      return kExitOk;
    }
    if (opt == "--usb") {
      global.usb = true;
      args.erase(args.begin());
    } else if (opt == "--host" || opt.rfind("--host=", 0) == 0) {
      global.host = TakeOption(args, "--host");
    } else if (opt == "--record" || opt.rfind("--record=", 0) == 0) {
      global.record = TakeOption(args, "--record");
    } else {
      Usage("unknown option: " + opt);
    }
  }
  if (args.empty()) {
    PrintHelp();
    return kExitUsage;
  }
  const std::string name = args.front();
  args.erase(args.begin());
  for (const Command& c : Commands()) {
    if (name != c.name) continue;
    if (IsHelp(args)) {
      std::cout << c.help;
      return kExitOk;
    }
    return c.run(args, global);
  }
  if (name == "help") {
    PrintHelp();
    return kExitOk;
  }
  Usage("unknown command: " + name + " (see dspctl --help)");
}

}  // namespace
}  // namespace dspctl

int main(int argc, char** argv) {
  dspctl::Args args(argv + 1, argv + argc);
  try {
    return dspctl::Main(std::move(args));
  } catch (const dspctl::CliError& e) {
    std::cerr << "dspctl: " << e.what() << "\n";
    return e.code;
  }
}
