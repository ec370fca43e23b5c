// The platform backend where no processor is attached: it must fail cleanly, and watching for
// devices must start and stop without leaving a thread or a descriptor behind.
#include <dirent.h>
#include <gtest/gtest.h>

#include <fstream>

#include "link/hidapi_backend.h"
#include "usb_test_support.h"

namespace dsp::test {
namespace {

size_t Entries(const char* dir) {
  size_t n = 0;
  if (DIR* d = opendir(dir)) {
    while (readdir(d)) ++n;
    closedir(d);
  }
  return n;
}

TEST(UsbHidapi, FailsCleanlyAndWatchingLeavesNothingBehind) {
  // One round first: libraries and sanitizers start helpers of their own on first use.
  {
    NoticeLog warmUp;
    auto backend = MakeHidapiBackend();
    if (backend->StartNotices(&warmUp)) backend->StopNotices();
  }
  const size_t fds = Entries("/proc/self/fd");
  const size_t threads = Entries("/proc/self/task");
  {
    auto backend = MakeHidapiBackend();
    const HidOpenResult missing = backend->Open("/dev/hidraw-no-such-node");
    EXPECT_EQ(missing.device, nullptr);
    EXPECT_NE(missing.error, HidOpenError::None);
    const auto listed = backend->Enumerate();  // a machine without HID devices lists nothing
    if (listed) {
      for (const auto& info : *listed) EXPECT_FALSE(info.path.empty());
    }

    NoticeLog notices;
    for (int i = 0; i < 3; ++i) {
      // Containers may have no udev netlink; either way stopping must leave nothing running.
      const bool watching = backend->StartNotices(&notices);
      if (watching) {
        EXPECT_TRUE(backend->StartNotices(&notices)) << "a second start only swaps";
      }
      backend->StopNotices();
    }
  }
  EXPECT_EQ(Entries("/proc/self/fd"), fds);
  EXPECT_EQ(Entries("/proc/self/task"), threads);
}

TEST(UsbHidapi, PermissionTextNamesTheRuleAndTheRemedy) {
  const std::string text = UsbPermissionText("/dev/hidraw4", "Permission denied");
  for (const char* part :
       {"/dev/hidraw4", "Permission denied", "/usr/lib/udev/rules.d/60-dsp-console.rules",
        kUdevRuleLine, "sudo udevadm control --reload-rules && sudo udevadm trigger",
        "unplug and plug the processor in again"})
    EXPECT_NE(text.find(part), std::string::npos) << part;

  // The shipped rule is the one the text quotes: only the processor, for the desktop user.
  std::ifstream rule(std::string(DSP_SOURCE_DIR) + "/packaging/" + kUdevRuleFile);
  std::string line;
  ASSERT_TRUE(std::getline(rule, line));
  EXPECT_EQ(line, kUdevRuleLine);
}

}  // namespace
}  // namespace dsp::test
