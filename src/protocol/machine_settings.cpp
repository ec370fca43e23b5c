/*
 * Sends the whole power-on settings record as the command byte followed by the record bytes. The
 * bytes come from the processor copy, not the edit copy, and the send is acknowledged.
 */
#include "protocol/machine_settings.h"

#include <algorithm>
#include <array>

#include "protocol/write_path.h"

namespace dsp {

void WriteMachineSettings(DspContext& ctx) {
  const MachineSettingsRecord record = ctx.machineSettings.Get().processor;
  std::array<uint8_t, 1 + kMachineSettingsSize> command{};
  command[0] = cmd::kWriteMachineSettings;
  std::copy(record.begin(), record.end(), command.begin() + 1);
  SendPacket(ctx, command, SendMode::Acknowledged);
}

}  // namespace dsp
