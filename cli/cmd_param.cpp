#include <iostream>

#include "commands.h"
#include "listing.h"
#include "protocol/context.h"

namespace dspctl {

namespace {
const char kParamHelp[] =
    "usage: dspctl param list [--json | --markdown]\n\n"
    "Lists every parameter: key (group.index), name, kind and the model value of the\n"
    "built-in default setting. With --json a writable key also gives min, max, step, unit and\n"
    "its Chinese and English names (zh, en).\n";

struct ListArgs {
  bool json = false, markdown = false;
};

int List(const ListArgs& a) {
  const bool json = a.json, markdown = a.markdown;
  dsp::DspContext ctx;
  if (markdown) {
    PrintParameterMarkdown(ctx.model);
    return kExitOk;
  }
  PrintParameterList(ctx.model, json, true);
  return kExitOk;
}

void AddParam(CommandTree& tree) {
  CLI::App* param = tree.Add(nullptr, "param", "the table of parameters", kParamHelp);
  auto a = std::make_shared<ListArgs>();
  CLI::App* list = tree.Add(param, "list", "every parameter with its default", kParamHelp,
                            [a](const GlobalOptions&) { return List(*a); });
  AddFlag(list, "--json", a->json, "print a JSON array");
  AddFlag(list, "--markdown", a->markdown, "print the reference page (docs/parameters.md)");
}

}  // namespace

const CommandRegistration kParamRegistration("param", AddParam);

}  // namespace dspctl
