/*
 * Implements the offline "room level" calculation. Four coordinates are parsed and range-checked
 * in order. The speaker's level correction is computed for the listener's position, and one line
 * is printed: the level, then the six words of the correction block.
 */
#include <cstdio>
#include <string>

#include "commands.h"
#include "speakers/room.h"

namespace dspctl {

namespace {
const char kRoomHelp[] =
    "usage: dspctl room level X Y LX LY\n\n"
    "Prints, on one line, the level correction (dB, %.6f) of a speaker at (X, Y) for a\n"
    "listener at (LX, LY), and the six words of its room correction block as 8-digit\n"
    "uppercase hex, separated by single spaces. Coordinates are metres from the room's\n"
    "centre (-50..50).\n";

// Parses and removes the first word. It must be a decimal from -50 to 50 inclusive, so 50 passes
// and 50.1 is refused.
float TakeCoordinate(Args& args) {
  const auto v = ParseDecimal(args.front());
  if (!v) Usage("not a number: " + args.front());
  if (*v < -50 || *v > 50) Usage("coordinate out of range (-50..50 m): " + args.front());
  args.erase(args.begin());
  return static_cast<float>(*v);
}

struct LevelArgs {
  std::string x, y, lx, ly;
};

int Level(const LevelArgs& a) {
  // The four words are taken in order: speaker X, speaker Y, listener X, listener Y.
  Args args{a.x, a.y, a.lx, a.ly};
  const float x = TakeCoordinate(args), y = TakeCoordinate(args);
  const float lx = TakeCoordinate(args), ly = TakeCoordinate(args);
  // SpeakerLevel takes the listener first and the speaker second, the reverse of the command-line
  // order.
  const float level = dsp::SpeakerLevel({lx, ly}, {x, y});
  std::printf("%.6f", double{level});
  // Each word prints as eight uppercase hex digits with a leading space, so 0x1A prints as "
  // 0000001A".
  for (uint32_t w : dsp::MakeRoomCorrectionBlock(level)) std::printf(" %08X", w);
  std::printf("\n");
  return kExitOk;
}

void AddRoom(CommandTree& tree) {
  CLI::App* room = tree.Add(nullptr, "room", "surround room calibration", kRoomHelp);
  auto a = std::make_shared<LevelArgs>();
  CLI::App* level = tree.Add(room, "level", "level correction of one speaker", kRoomHelp,
                             [a](const GlobalOptions&) { return Level(*a); });
  AddArgument(level, "X", a->x, "the speaker's place across the room (m)");
  AddArgument(level, "Y", a->y, "the speaker's place along the room (m)");
  AddArgument(level, "LX", a->lx, "the listener's place across the room (m)");
  AddArgument(level, "LY", a->ly, "the listener's place along the room (m)");
}

}  // namespace

const CommandRegistration kRoomRegistration("room", AddRoom);

}  // namespace dspctl
