#include <atomic>
#include <climits>
#include <cstdio>
#include <optional>

#include "commands.h"
#include "link_session.h"
#include "protocol/param_keys.h"
#include "protocol/write_path.h"

namespace dspctl {

namespace {
const char kSetHelp[] =
    "usage: dspctl --host ADDR[:PORT] set NAME|G.I VALUE\n\n"
    "Writes one parameter to the processor and waits for its answer. VALUE is an integer for\n"
    "hundredths, byte and ten-thousandths keys and a decimal number for float and delay keys.\n"
    "music.pitch (4.21) takes a pitch of -5..+5. Exit 1 when the processor refuses or does not\n"
    "answer within 2 s; exit 2 for a key that cannot be written.\n";

int RunSet(Args args, const GlobalOptions& global) {
  const std::string keyText = args.empty() ? "" : args.front();
  const dsp::ParamKey key = TakeParamKey(args);
  if (args.size() != 1) Usage("set needs exactly one VALUE");
  const std::string text = args.front();
  const dsp::ParamRow* row = dsp::FindParam(key);
  const bool pitch = key == dsp::key::kPitch;
  if (!pitch && (!row || !row->HasModel())) Usage("parameter " + keyText + " cannot be written");
  const bool decimal =
      !pitch && (row->kind == dsp::ParamKind::Float || row->kind == dsp::ParamKind::DelayMs);
  std::optional<double> real;
  std::optional<long long> integer;
  if (decimal) {
    real = ParseDecimal(text);
    if (!real) Usage("not a number: " + text);
  } else {
    integer = ParseInteger(text);
    if (!integer) Usage("not an integer: " + text);
    if (*integer < INT32_MIN || *integer > INT32_MAX) Usage("value out of range: " + text);
    if (pitch && (*integer < -5 || *integer > 5)) Usage("pitch out of range -5..+5: " + text);
  }

  LinkSession session(global);
  // Reply 09 is the processor's acceptance of a parameter write.
  const LinkSession::ReplyMark mark = session.Mark(dsp::cmd::kParamWrite);
  if (pitch) {
    dsp::WritePitch(session.ctx, static_cast<int>(*integer));
  } else if (decimal) {
    dsp::SetParameter(session.ctx, key.group, key.index, *real);
  } else {
    dsp::SetParameter(session.ctx, key.group, key.index, static_cast<int32_t>(*integer));
  }
  session.AwaitAnswer(mark, "write of " + keyText);
  return kExitOk;
}

void AddSet(CommandTree& tree) {
  auto words = std::make_shared<Args>();
  CLI::App* c = tree.Add(nullptr, "set", "write one parameter to the processor", kSetHelp,
                         [words](const GlobalOptions& g) { return RunSet(*words, g); });
  AddArguments(c, "ARGS", *words, "NAME VALUE, G.I VALUE or G I VALUE");
}

}  // namespace

const CommandRegistration kSetRegistration("set", AddSet);

}  // namespace dspctl
