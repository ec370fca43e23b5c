#include <iostream>

#include "commands.h"
#include "listing.h"
#include "protocol/context.h"

namespace dspctl {

namespace {
const char kParamHelp[] =
    "usage: dspctl param list [--json | --markdown]\n\n"
    "Lists every parameter: key (group.index), name, kind and the model value of the\n"
    "built-in default setting.\n";
}  // namespace

static int CmdParam(Args& args, const GlobalOptions&) {
  if (args.empty() || args.front() != "list") Usage("param needs: list [--json]");
  args.erase(args.begin());
  const bool json = TakeFlag(args, "--json");
  const bool markdown = TakeFlag(args, "--markdown");
  if (!args.empty()) Usage("unexpected argument: " + args.front());
  dsp::DspContext ctx;
  if (markdown) {
    PrintParameterMarkdown(ctx.model);
    return kExitOk;
  }
  PrintParameterList(ctx.model, json);
  return kExitOk;
}

const CommandRegistration kCmdParamRegistration({"param", "param list [--json | --markdown]",
                                                 CmdParam, kParamHelp});

}  // namespace dspctl
