// Whole-image transfers over a virtual USB processor: what the console reads is the processor's
// setting byte for byte, and what it writes becomes the processor's.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "link/device_link.h"
#include "protocol/filter_memory.h"
#include "protocol/sync.h"
#include "sim/net_server.h"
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

// The processor reached both ways: the console switches from USB to the network (USB closes
// without a goodbye) and reads the same setting; a setting written over USB reads back the same
// over TCP.
TEST(UsbSync, UsbAndNetworkTransfersGiveTheSameImage) {
  dspsim::SimProcessor sim;
  sim.SetImage(Pattern(sim.Image(), 3));
  dspsim::SimNetServer server(sim);
  ASSERT_EQ(server.Start(), 0);
  DspContext ctx;
  VirtualHidBackend hid;
  hid.AddProcessor(Processor(), sim);
  DeviceLink link(ctx, hid);

  ASSERT_EQ(link.Connect(), 1);
  ASSERT_TRUE(RunFullRead(ctx));
  const DeviceImage overUsb = ctx.model.Image();
  const DeviceImage written = Pattern(overUsb, 4);
  ctx.model.SetImage(written);
  RunFullWrite(ctx);

  ctx.model.SetImage(DefaultImage());
  ASSERT_EQ(link.ConnectNetwork("127.0.0.1", server.Port()), 1);
  EXPECT_FALSE(sim.GoodbyeReceived()) << "switching to the network does not say goodbye to USB";
  EXPECT_EQ(hid.OpenHandles(), 0);
  EXPECT_EQ(link.Kind(), LinkKind::Network);
  ASSERT_TRUE(RunFullRead(ctx));
  EXPECT_EQ(ctx.model.Image(), written);
  EXPECT_EQ(sim.Image(), written);
  EXPECT_NE(overUsb, written);

  // Plugging the cable in while the network link is open changes nothing.
  hid.Unplug(kProcessorPath);
  hid.Plug(kProcessorPath);
  EXPECT_FALSE(link.HandleArrival(kProcessorPath));
  EXPECT_EQ(hid.OpenHandles(), 0);
  link.Disconnect(true);
  EXPECT_FALSE(link.Connected());
  // The goodbye left before the socket closed; the simulator's thread reads it in its own time.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!sim.GoodbyeReceived() && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(sim.GoodbyeReceived());
}

// A port where nothing listens: the dialog's text carries the system's connection-refused code,
// the link stays on the network kind, and the next arrival connects by USB.
TEST(UsbSync, RefusedNetworkAttemptReportsItsCodeAndUsbTakesOver) {
  const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(probe, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::getsockname(probe, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  ::close(probe);  // the port is free again and nobody listens on it

  dspsim::SimProcessor sim;
  DspContext ctx(FastTiming());
  VirtualHidBackend hid;
  hid.AddProcessor(Processor(), sim);
  DeviceLink link(ctx, hid);
  const int result = link.ConnectNetwork("127.0.0.1", ntohs(addr.sin_port));
  EXPECT_EQ(result, ECONNREFUSED);
  EXPECT_EQ(NetworkErrorText(result, true),
            "Connect failed. Error " + std::to_string(ECONNREFUSED) +
                "\nConnection refused: nothing listens at this address and port.");
  EXPECT_EQ(link.Kind(), LinkKind::Network);
  EXPECT_FALSE(link.Connected());

  EXPECT_TRUE(link.HandleArrival(kProcessorPath));
  EXPECT_EQ(link.Kind(), LinkKind::Usb);
  EXPECT_TRUE(link.Connected());
}

}  // namespace
}  // namespace dsp::test
