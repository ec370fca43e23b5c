// dspctl --venue: one command against every processor of a venue file, several at a time.
#pragma once

#include <string>
#include <vector>

#include "commands.h"

namespace dspctl {

// Runs the command the parsed line selected once per room, each as its own dspctl with
// --host set to the room's address, and reports per room and in one summary. `words` are the
// program's arguments after its name, as typed.
int RunVenue(const CommandTree& tree, const GlobalOptions& global,
             const std::vector<std::string>& words);

// Usage error for an option that only a venue run takes, when the line has no --venue.
void RequireVenue(const GlobalOptions& global, const char* option);

}  // namespace dspctl
