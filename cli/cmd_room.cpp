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

float TakeCoordinate(Args& args) {
  const auto v = ParseDecimal(args.front());
  if (!v) Usage("not a number: " + args.front());
  if (*v < -50 || *v > 50) Usage("coordinate out of range (-50..50 m): " + args.front());
  args.erase(args.begin());
  return static_cast<float>(*v);
}
}  // namespace

static int CmdRoom(Args& args, const GlobalOptions&) {
  if (args.empty() || args.front() != "level") Usage("room needs: level X Y LX LY");
  args.erase(args.begin());
  if (args.size() != 4) Usage("room level needs exactly X Y LX LY");
  const float x = TakeCoordinate(args), y = TakeCoordinate(args);
  const float lx = TakeCoordinate(args), ly = TakeCoordinate(args);
  const float level = dsp::SpeakerLevel({lx, ly}, {x, y});
  std::printf("%.6f", double{level});
  for (uint32_t w : dsp::MakeRoomCorrectionBlock(level)) std::printf(" %08X", w);
  std::printf("\n");
  return kExitOk;
}

const CommandRegistration kCmdRoomRegistration({"room", "room level X Y LX LY", CmdRoom,
                                                kRoomHelp});

}  // namespace dspctl
