/*
 * Provides two offline "image" subcommands that share one argument struct. "default" writes the
 * built-in device image to the -o file. "model" reads an image file, and only when its length
 * equals kImageSize does it load it into a fresh context, convert it to model values and print
 * every parameter.
 */
#include <iostream>
#include <optional>

#include "commands.h"
#include "listing.h"
#include "protocol/context.h"

namespace dspctl {

namespace {
const char kImageHelp[] =
    "usage: dspctl image default -o FILE\n"
    "       dspctl image model FILE [--json]\n\n"
    "default  writes the built-in 3518-byte default device image to FILE.\n"
    "model    reads a 3518-byte device image, converts it to model values and prints every\n"
    "         parameter by name (derived values of special keys included).\n";
const char kDefaultHelp[] =
    "usage: dspctl image default -o FILE\n\n"
    "Writes the built-in 3518-byte default device image to FILE.\n";
const char kModelHelp[] =
    "usage: dspctl image model FILE [--json]\n\n"
    "Reads a 3518-byte device image, converts it to model values and prints every parameter by\n"
    "name (derived values of special keys included), as \"KEY<TAB>NAME<TAB>KIND<TAB>VALUE\"\n"
    "lines or as a JSON array with --json.\n";

struct ImageArgs {
  std::optional<std::string> out;
  std::string path;
  bool json = false;
};

int ImageDefault(const ImageArgs& a) {
  const std::optional<std::string>& out = a.out;
  if (!out) Usage("image default needs -o FILE");
  const dsp::DeviceImage image = dsp::DefaultImage();
  // The fixed-size image array is copied into a byte vector for WriteFile.
  WriteFile(*out, std::vector<uint8_t>(image.begin(), image.end()));
  return kExitOk;
}

int ImageModel(const ImageArgs& a) {
  const bool json = a.json;
  const std::string& path = a.path;
  const std::vector<uint8_t> bytes = ReadFile(path, dsp::kImageSize);
  // Any length other than kImageSize is refused, with both the actual size and the expected size
  // in the message.
  if (bytes.size() != dsp::kImageSize)
    Fail(path + ": not a device image (" + std::to_string(bytes.size()) + " bytes, expected " +
         std::to_string(dsp::kImageSize) + ")");
  dsp::DspContext ctx;
  dsp::DeviceImage image{};
  // The size check above guarantees the copy fills the array exactly.
  std::copy(bytes.begin(), bytes.end(), image.begin());
  // The image is stored in the model first, and only then converted into model values.
  ctx.model.SetImage(image);
  ctx.ImageToModel();
  PrintParameterList(ctx.model, json);
  return kExitOk;
}

void AddImage(CommandTree& tree) {
  CLI::App* image =
      tree.Add(nullptr, "image", "device images: the default one, or one listed", kImageHelp);
  // One ImageArgs serves both subcommands: "default" uses only out, and "model" uses path and
  // json.
  auto a = std::make_shared<ImageArgs>();
  CLI::App* def = tree.Add(image, "default", "write the built-in default device image",
                           kDefaultHelp, [a](const GlobalOptions&) { return ImageDefault(*a); });
  AddValue(def, "-o,--output", a->out, "FILE", "the file to write; required");
  CLI::App* model = tree.Add(image, "model", "print every parameter of a device image", kModelHelp,
                             [a](const GlobalOptions&) { return ImageModel(*a); });
  AddArgument(model, "FILE", a->path, "a 3518-byte device image");
  AddFlag(model, "--json", a->json, "print a JSON array");
}

}  // namespace

const CommandRegistration kImageRegistration("image", AddImage);

}  // namespace dspctl
