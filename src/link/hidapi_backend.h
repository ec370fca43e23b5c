// The platform HID backend: hidapi over hidraw for the devices, a udev monitor on the hidraw
// subsystem for arrival and removal.
#pragma once

#include <memory>

#include "link/hid_backend.h"

namespace dsp {

// hidapi keeps process-wide state; several backends may exist and share it.
std::unique_ptr<HidBackend> MakeHidapiBackend();

// The rule that lets a desktop user open the processor, and the text telling the user so.
inline constexpr const char* kUdevRuleFile = "60-dsp-console.rules";
inline constexpr const char* kUdevRuleLine =
    "SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"2010\", ATTRS{idProduct}==\"1031\", "
    "TAG+=\"uaccess\"";
std::string UsbPermissionText(const std::string& path, const std::string& reason);

}  // namespace dsp
