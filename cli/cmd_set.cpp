/*
 * Implements "set". It resolves one key and its value, refuses unknown or unwritable keys and
 * out-of-range values before any link is opened, then sends one write and waits for the
 * processor's acceptance. Float and delay keys take a decimal value; every other kind takes an
 * integer. The pitch key is written through WritePitch instead of SetParameter.
 */
#include <atomic>
#include <cstdio>
#include <optional>

#include "commands.h"
#include "link_session.h"
#include "protocol/param_keys.h"
#include "protocol/param_meta.h"
#include "protocol/write_path.h"

namespace dspctl {

namespace {
const char kSetHelp[] =
    "usage: dspctl --host ADDR[:PORT] set NAME|G.I VALUE\n\n"
    "Writes one parameter to the processor and waits for its answer. VALUE is an integer for\n"
    "hundredths, byte and ten-thousandths keys and a decimal number for float and delay keys.\n"
    "music.pitch (4.21) takes a pitch of -5..+5. Every key has a range (dspctl param list): a\n"
    "value outside it is refused with exit 2 and nothing is sent. Exit 1 when the processor\n"
    "refuses or does not answer within 2 s; exit 2 for a key that cannot be written.\n";

// Whether a command-line value lies inside the parameter's range; outside, the one line names the
// range and its unit and nothing is sent.
void CheckRange(const dsp::ParamRow& row, double value, const std::string& text) {
  // The bounds are applied by InRange; the refusal names the range and unit taken from RangeText.
  if (dsp::InRange(row, value)) return;
  Usage(row.name + ": " + text + " is outside " + dsp::RangeText(row));
}

int RunSet(Args args, const GlobalOptions& global) {
  // The key text is copied before TakeParamKey consumes one or two words, so messages can quote
  // it.
  const std::string keyText = args.empty() ? "" : args.front();
  const dsp::ParamKey key = TakeParamKey(args);
  // After the key, exactly one word must remain: zero or two words are both refused.
  if (args.size() != 1) Usage("set needs exactly one VALUE");
  const std::string text = args.front();
  const dsp::ParamRow* row = dsp::FindParam(key);
  if (!row || !dsp::Writable(*row)) Usage("parameter " + keyText + " cannot be written");
  // Pitch uses the integer path below, so it depends on pitch not being a float or delay kind.
  const bool pitch = key == dsp::key::kPitch;
  const bool decimal = row->kind == dsp::ParamKind::Float || row->kind == dsp::ParamKind::DelayMs;
  std::optional<double> real;
  std::optional<long long> integer;
  if (decimal) {
    real = ParseDecimal(text);
    if (!real) Usage("not a number: " + text);
    CheckRange(*row, *real, text);
  } else {
    integer = ParseInteger(text);
    if (!integer) Usage("not an integer: " + text);
    // The integer is checked as a double against the same range test.
    CheckRange(*row, static_cast<double>(*integer), text);
  }

  LinkSession session(global);
  // Reply 09 is the processor's acceptance of a parameter write.
  const LinkSession::ReplyMark mark = session.Mark(dsp::cmd::kParamWrite);
  if (pitch) {
    dsp::WritePitch(session.ctx, static_cast<int>(*integer));
  } else if (decimal) {
    dsp::SetParameter(session.ctx, key.group, key.index, *real);
  } else {
    // The value is cast to int32_t; the range check above is what keeps it meaningful.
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
