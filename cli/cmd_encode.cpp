/*
 * Offline encoder for single parameter writes. The value is parsed and handed to dsp::SetParameter
 * on a fresh DspContext whose transport only records packets, and the recorded bytes are printed
 * as hex, so nothing reaches any processor.
 */
#include <climits>
#include <iostream>
#include <memory>

#include "commands.h"
#include "protocol/write_path.h"

namespace dspctl {

namespace {
const char kEncodeHelp[] =
    "usage: dspctl encode set G I VALUE\n"
    "       dspctl encode set NAME VALUE\n\n"
    "Prints the command bytes a parameter write sends (USB form, no prefix), uppercase hex\n"
    "separated by single spaces. VALUE is an integer for hundredths, byte and ten-thousandths\n"
    "keys and a decimal number for float and delay keys. A key without a table row, or a\n"
    "special key, prints nothing: the write is ignored.\n";

// Captures what the write path hands to a USB link.
class CaptureTransport final : public dsp::LinkTransport {
 public:
  dsp::LinkKind Kind() const override { return dsp::LinkKind::Usb; }
  bool IsOpen() const override { return true; }
  int WritePacket(std::span<const uint8_t> bytes) override {
    // Each packet replaces the previous one, so sent holds the bytes of the most recent write.
    sent.assign(bytes.begin(), bytes.end());
    return static_cast<int>(bytes.size());
  }
  std::vector<uint8_t> sent;
};

int EncodeSet(Args args) {
  // args is a copy, so TakeParamKey can consume the key words and leave only VALUE behind.
  const dsp::ParamKey key = TakeParamKey(args);
  if (args.size() != 1) Usage("encode set needs exactly one VALUE");
  const std::string text = args.front();
  const dsp::ParamRow* row = dsp::FindParam(key);
  // A key without a table row takes the integer path, since row is null.
  const bool decimal =
      row && (row->kind == dsp::ParamKind::Float || row->kind == dsp::ParamKind::DelayMs);

  dsp::DspContext ctx;
  auto capture = std::make_shared<CaptureTransport>();
  ctx.SetTransport(capture);
  if (decimal) {
    auto v = ParseDecimal(text);
    if (!v) Usage("not a number: " + text);
    dsp::SetParameter(ctx, key.group, key.index, *v);
  } else {
    auto v = ParseInteger(text);
    if (!v) Usage("not an integer: " + text);
    // The range is checked on the long long before the cast, so "3000000000" is refused rather
    // than wrapped.
    if (*v < INT32_MIN || *v > INT32_MAX) Usage("value out of range: " + text);
    dsp::SetParameter(ctx, key.group, key.index, static_cast<int32_t>(*v));
  }
  // An empty capture means SetParameter handed nothing to the transport, and then nothing is
  // printed.
  if (!capture->sent.empty()) std::cout << dsp::HexBytes(capture->sent) << "\n";
  return kExitOk;
}

void AddEncode(CommandTree& tree) {
  CLI::App* encode =
      tree.Add(nullptr, "encode", "the command bytes of a parameter write", kEncodeHelp);
  // encode itself has no callback; only set runs, with every remaining word collected into words.
  auto words = std::make_shared<Args>();
  CLI::App* set = tree.Add(encode, "set", "the command bytes of one parameter write", kEncodeHelp,
                           [words](const GlobalOptions&) { return EncodeSet(*words); });
  AddArguments(set, "ARGS", *words, "G I VALUE, G.I VALUE or NAME VALUE");
}

}  // namespace

const CommandRegistration kEncodeRegistration("encode", AddEncode);

}  // namespace dspctl
