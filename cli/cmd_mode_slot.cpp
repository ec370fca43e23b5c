// Mode slot commands over a link (filled in with the link code).
#include "commands.h"

namespace dspctl {

int ModeSlotCommand(const std::string& action, Args&, const GlobalOptions&) {
  Fail("mode " + action + " needs a link to the processor (not available in this build)");
}

}  // namespace dspctl
