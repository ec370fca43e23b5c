/*
 * Implements "status". Six questions are asked over one link, in a fixed order: model, version,
 * MCU date, DSP date, mode and status. The answers are printed from the context's identity, status
 * block and model. Text from the processor goes through TerminalText before it is printed.
 * --prometheus is accepted only together with --venue.
 */
#include <iostream>

#include "cli_util.h"
#include "commands.h"
#include "link_session.h"
#include "protocol/dispatcher.h"
#include "protocol/write_path.h"
#include "venue.h"

namespace dspctl {

namespace {
const char kStatusHelp[] =
    "usage: dspctl --host ADDR[:PORT] status\n\n"
    "Asks the processor for its identity, current mode slot and status block once and prints\n"
    "one \"name: value\" line each: model, command-version, mcu-date, dsp-date, input-board\n"
    "(six hex bytes), slot (M1..M4), input-format, pitch and meters (six levels: microphones\n"
    "1-4, music left and right). Exit 1 when the processor cannot be reached or does not answer\n"
    "within 2 s.\n\n"
    "With --venue: one line per room (online, busy or unreachable; model, command version,\n"
    "mode), and with --prometheus FILE the figures of every room (up, mode, command version,\n"
    "last success time) for node_exporter's textfile collector, replaced in one step.\n";

int RunStatus(const GlobalOptions& global) {
  LinkSession session(global);
  // Shown whatever the command version is: status is how one finds out.
  for (int code : {dsp::cmd::kAskModel, dsp::cmd::kAskVersion, dsp::cmd::kAskMcuDate,
                   dsp::cmd::kAskDspDate, dsp::cmd::kAskMode, dsp::cmd::kAskStatus})
    session.Exchange({code}, code);
  dsp::DspContext& ctx = session.ctx;
  const dsp::Identity id = ctx.identity.Get();
  const dsp::StatusBlock s = ctx.status.Get();
  std::cout << "model: " << TerminalText(id.modelName) << "\n"
            << "command-version: " << id.commandVersion << "\n"
            << "mcu-date: " << TerminalText(id.mcuDate) << "\n"
            << "dsp-date: " << TerminalText(id.dspDate) << "\n"
            << "input-board: " << dsp::HexBytes(id.inputBoard) << "\n"
            << "slot: M" << ctx.currentMode + 1 << "\n"
            << "input-format: " << dsp::InputFormatName(s[7] & 0x0F) << "\n"
            << "pitch: " << ctx.model.ModelInt({4, 21}) << "\n"
            << "meters:";
  // Status bytes 0 to 5 are printed as the six meter levels, as integers instead of characters.
  for (int m = 0; m < 6; ++m) std::cout << " " << int{s[static_cast<size_t>(m)]};
  std::cout << "\n";
  return kExitOk;
}

}  // namespace

const CommandRegistration kStatusRegistration("status", [](CommandTree& tree) {
  auto prometheus = std::make_shared<std::optional<std::string>>();
  CLI::App* c = tree.Add(nullptr, "status", "the processor's identity, mode, status and levels",
                         kStatusHelp, [prometheus](const GlobalOptions& g) {
                           // --prometheus is only valid together with --venue, and is checked
                           // before anything is asked.
                           if (*prometheus) RequireVenue(g, "--prometheus");
                           return RunStatus(g);
                         });
  AddValue(c, "--prometheus", *prometheus, "FILE",
           "with --venue: write every room's figures in the Prometheus text format");
});

}  // namespace dspctl
