// The processor's setting against a preset file, by name.
#include <iostream>

#include "commands.h"
#include "link_session.h"
#include "mode_listing.h"
#include "protocol/model_format.h"

namespace dspctl {

namespace {
const char kDiffHelp[] =
    "usage: dspctl --host H[:P]|--usb diff FILE.mode [--json]\n\n"
    "Reads the processor's whole setting and prints only what differs from the preset file, by\n"
    "name, as `mode diff` does with the processor first: SECTION<TAB>NAME<TAB>PROCESSOR<TAB>FILE.\n"
    "No output means the processor holds the file's setting. --json prints\n"
    "{\"differences\": [{\"section\", \"name\", \"processor\", \"file\"}, ...]} with the values "
    "in\n"
    "the form of `mode show --json`. Exit status as diff(1): 0 the same, 1 different, 2 trouble\n"
    "(the file cannot be read, the processor cannot be reached or does not answer).\n";

// The values aJson and bJson are written as they are, already JSON; only section and label go
// through JsonString. An empty list prints {"differences": []}.
void PrintJson(const std::vector<ModeDifference>& diff) {
  std::cout << "{\"differences\": [";
  for (size_t n = 0; n < diff.size(); ++n) {
    const ModeDifference& d = diff[n];
    std::cout << (n ? ",\n  " : "\n  ") << "{\"section\": " << dsp::JsonString(d.section)
              << ", \"name\": " << dsp::JsonString(d.label) << ", \"processor\": " << d.aJson
              << ", \"file\": " << d.bJson << "}";
  }
  std::cout << (diff.empty() ? "]}\n" : "\n]}\n");
}

struct DiffArgs {
  std::string path;
  bool json = false;
};

int Diff(const DiffArgs& a, const GlobalOptions& global) {
  const bool json = a.json;
  // A refused file ends the command before the processor is reached.
  const ModeListing file = ListModeFile(a.path);

  LinkSession session(global);
  session.FullRead();
  // The header is filled from the processor's identity, so the processor's listing is built from
  // the same header fields a saved file carries.
  const dsp::Identity id = session.ctx.identity.Get();
  dsp::ModeFileHeader header;
  header.version = static_cast<uint32_t>(id.commandVersion);
  header.modelName = id.modelName;
  header.mcuDate = id.mcuDate;
  header.dspDate = id.dspDate;
  // The bands as the console holds them, exactly what a read saved to a file would carry.
  dsp::DeviceImage image = session.ctx.model.Image();
  const dsp::FilterMemory filter = session.ctx.model.Filter();
  std::copy_n(filter.begin(), dsp::kImageToModelFilterBytes, image.begin());
  const ModeListing processor = ListImage(header, image);

  bool differ = false;
  if (json) {
    const std::vector<ModeDifference> diff = ModeDifferences(processor, file);
    PrintJson(diff);
    // Image bytes are compared as well, so the exit is 1 when the images differ even if no named
    // value does. The text path leaves that decision to PrintModeDiff.
    differ = !diff.empty() || processor.image != file.image;
  } else {
    differ = PrintModeDiff(processor, file);
  }
  return differ ? kExitDifferent : kExitOk;
}

int RunDiff(const DiffArgs& a, const GlobalOptions& global) {
  // RunAsDiff turns every CliError into exit 2, a Fail's exit 1 included, so exit 1 is left to
  // mean only that the two settings differ.
  return RunAsDiff([&] { return Diff(a, global); });
}

void AddDiff(CommandTree& tree) {
  auto a = std::make_shared<DiffArgs>();
  CLI::App* c = tree.Add(nullptr, "diff", "what differs between the processor and a preset file",
                         kDiffHelp, [a](const GlobalOptions& g) { return RunDiff(*a, g); });
  AddArgument(c, "FILE.mode", a->path, "the preset file");
  AddFlag(c, "--json", a->json, "print the differences as JSON");
}

}  // namespace

// Registers AddDiff under the name "diff".
const CommandRegistration kDiffRegistration("diff", AddDiff);

}  // namespace dspctl
