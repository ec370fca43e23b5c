// The console's link to the processor as the program runs it: the device link, the transfer
// sequences and the mode files of the core, behind the console's seam.
#pragma once

#include <memory>

#include "app/console_backend.h"

namespace dsp {
class DspContext;
}

namespace dsp::gui {

std::unique_ptr<ConsoleBackend> MakeDeviceBackend(DspContext& ctx);

}  // namespace dsp::gui
