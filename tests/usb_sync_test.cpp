// Whole-image transfers over a virtual USB processor: what the console reads is the processor's
// setting byte for byte, and what it writes becomes the processor's.
#include <gtest/gtest.h>

#include "link/device_link.h"
#include "protocol/sync.h"
#include "usb_test_support.h"

namespace dsp::test {
namespace {

DeviceImage Pattern(const DeviceImage& base, int seed) {
  DeviceImage image = base;
  for (size_t n = 0; n < image.size(); n += 5) image[n] = static_cast<uint8_t>(n * 13 + seed);
  return image;
}

TEST(UsbSync, FullReadAndFullWriteMirrorTheProcessor) {
  dspsim::SimProcessor sim;
  sim.SetImage(Pattern(sim.Image(), 1));
  DspContext ctx;  // full reply waits: every command is answered, none may time out
  DebugLog log;
  log.Attach(ctx);
  VirtualHidBackend hid;
  hid.AddDevice(Keyboard());
  hid.AddProcessor(Processor(), sim);
  DeviceLink link(ctx, hid);
  ASSERT_EQ(link.Connect(), 1);

  ASSERT_TRUE(RunFullRead(ctx));
  EXPECT_EQ(ctx.model.Image(), sim.Image());
  EXPECT_EQ(ctx.identity.Get().modelName, sim.Identity().model);
  EXPECT_EQ(ctx.machineSettings.Get().processor, sim.MachineSettings());

  const DeviceImage written = Pattern(sim.Image(), 2);
  ASSERT_NE(written, sim.Image());
  ctx.model.SetImage(written);
  RunFullWrite(ctx);
  EXPECT_EQ(sim.Image(), written);
  EXPECT_EQ(log.Count(kReplyTimeout), 0);
  EXPECT_TRUE(hid.Written(kKeyboardPath).empty());
}

}  // namespace
}  // namespace dsp::test
