/*
 * Implements "get". Each named key is looked up in the parameter table before any link is opened.
 * The processor's whole setting is then read, and the chosen rows are printed from the model
 * filled by that read. With no names, the full parameter list is printed instead. Text output is
 * one line per row; JSON output is one array with commas between rows.
 */
#include <iostream>
#include <vector>

#include "commands.h"
#include "link_session.h"
#include "listing.h"

namespace dspctl {

namespace {
const char kGetHelp[] =
    "usage: dspctl --host ADDR[:PORT] get [--json] [NAME | G.I ...]\n\n"
    "Reads the processor's whole setting and prints the named parameters (every parameter when\n"
    "none is named) as \"KEY<TAB>NAME<TAB>KIND<TAB>VALUE\" lines, the format of image model, or\n"
    "as a JSON array with --json. Exit 1 when the read does not complete.\n";

struct GetArgs {
  Args words;
  bool json = false;
};

int RunGet(const GetArgs& a, const GlobalOptions& global) {
  const bool json = a.json;
  Args args = a.words;
  std::vector<const dsp::ParamRow*> rows;
  while (!args.empty()) {
    // The word is copied first because TakeParamKey consumes one or two words (NAME, G.I, or G I),
    // and the error message needs the original text.
    const std::string word = args.front();
    const dsp::ParamRow* row = dsp::FindParam(TakeParamKey(args));
    if (!row) Usage("no such parameter: " + word);
    rows.push_back(row);
  }
  // The link is opened only after every name resolved, so a typo is reported without contacting
  // the processor.
  LinkSession session(global);
  session.FullRead();
  const dsp::ParameterModel& model = session.ctx.model;
  if (rows.empty()) {
    PrintParameterList(model, json);
    return kExitOk;
  }
  if (json) std::cout << "[";
  for (size_t n = 0; n < rows.size(); ++n) {
    if (json) {
      std::cout << (n ? "," : "") << ParameterJson(model, *rows[n]);
    } else {
      std::cout << ParameterLine(model, *rows[n]) << "\n";
    }
  }
  if (json) std::cout << "]\n";
  return kExitOk;
}

void AddGet(CommandTree& tree) {
  auto a = std::make_shared<GetArgs>();
  CLI::App* c = tree.Add(nullptr, "get", "read the processor and print parameters", kGetHelp,
                         [a](const GlobalOptions& g) { return RunGet(*a, g); });
  AddArguments(c, "PARAM", a->words, "NAME, G.I or G I; every parameter when none is named");
  AddFlag(c, "--json", a->json, "print a JSON array");
}

}  // namespace

const CommandRegistration kGetRegistration("get", AddGet);

}  // namespace dspctl
