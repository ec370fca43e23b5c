#include <iostream>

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
}  // namespace

namespace {

int ImageDefault(Args& args) {
  auto out = TakeOption(args, "--output", "-o");
  if (!out) Usage("image default needs -o FILE");
  if (!args.empty()) Usage("unexpected argument: " + args.front());
  const dsp::DeviceImage image = dsp::DefaultImage();
  WriteFile(*out, std::vector<uint8_t>(image.begin(), image.end()));
  return kExitOk;
}

int ImageModel(Args& args) {
  const bool json = TakeFlag(args, "--json");
  if (args.size() != 1) Usage("image model needs exactly one FILE");
  const std::string path = args.front();
  const std::vector<uint8_t> bytes = ReadFile(path, dsp::kImageSize);
  if (bytes.size() != dsp::kImageSize)
    Fail(path + ": not a device image (" + std::to_string(bytes.size()) + " bytes, expected " +
         std::to_string(dsp::kImageSize) + ")");
  dsp::DspContext ctx;
  dsp::DeviceImage image{};
  std::copy(bytes.begin(), bytes.end(), image.begin());
  ctx.model.SetImage(image);
  ctx.ImageToModel();
  PrintParameterList(ctx.model, json);
  return kExitOk;
}

}  // namespace

static int CmdImage(Args& args, const GlobalOptions&) {
  if (args.empty()) Usage("image needs a subcommand: default or model");
  const std::string sub = args.front();
  args.erase(args.begin());
  if (sub == "default") return ImageDefault(args);
  if (sub == "model") return ImageModel(args);
  Usage("unknown image subcommand: " + sub);
}

const CommandRegistration kCmdImageRegistration(
    {"image", "image default -o FILE | image model FILE [--json]", CmdImage, kImageHelp});

}  // namespace dspctl
