// dspsim: a processor in software, reachable over TCP, for the console, dspctl and the tests.
#include <signal.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "sim/net_server.h"
#include "sim/processor.h"
#include "sim/replay.h"
#include "util/file_io.h"

namespace {

const char kUsage[] =
    "usage: dspsim [options]\n"
    "  --port N            TCP port (default 30303; 0 picks a free port and prints it first)\n"
    "  --bind ADDR         address to listen on (default 127.0.0.1)\n"
    "  --model TEXT        model name (default QM482)\n"
    "  --command-version N command-set version the processor reports (default 20;\n"
    "                      the old spelling --version N still works)\n"
    "  --mcu-date TEXT     first firmware date\n"
    "  --dsp-date TEXT     second firmware date\n"
    "  --board HEX12       input-board description, 6 bytes as 12 hex digits\n"
    "  --heartbeat-ms N    heartbeat period (default 1000)\n"
    "  --latency-ms N      delay every reply\n"
    "  --drop-every N      leave every Nth command unanswered\n"
    "  --silent-after N    fall silent after N commands\n"
    "  --close-after N     close the connection after N commands\n"
    "  --corrupt-every N   spoil the check byte of every Nth frame\n"
    "  --error-reply CODE  refuse every write with error reply 0A CODE\n"
    "  --drop-blocks LIST  leave the reads of these image blocks (0..62, comma-separated)\n"
    "                      unanswered\n"
    "  --empty-replies     answer every command with an empty packet\n"
    "  --dump-image FILE   write the current image on SIGUSR1 and at exit\n"
    "  --replay FILE       answer each command with the replies that followed it in a\n"
    "                      recording (dspctl --record, dspconsole --record)\n"
    "  -v                  one log line per command on stderr\n"
    "  -h, --help          this text\n"
    "  --version           the program's version\n";

std::atomic<int> gSignal{0};
void OnSignal(int sig) {
  gSignal = sig;
}

[[noreturn]] void Die(const std::string& message, int code = 2) {
  std::cerr << "dspsim: " << message << "\n";
  std::exit(code);
}

long Number(const std::string& opt, const std::string& text, long lo, long hi) {
  long v = 0;
  int base = 10;
  const char* first = text.data();
  if (text.size() > 2 && (text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0)) {
    base = 16;
    first += 2;
  }
  const auto [end, ec] = std::from_chars(first, text.data() + text.size(), v, base);
  if (ec != std::errc() || end != text.data() + text.size() || v < lo || v > hi)
    Die(opt + " needs a number from " + std::to_string(lo) + " to " + std::to_string(hi) +
        ", not '" + text + "'");
  return v;
}

// A word that can only be meant as a number (decimal or 0x hex), not as the next option.
bool LooksNumeric(const std::string& text) {
  const bool hex = text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0;
  const size_t from = hex ? 2 : 0;
  if (from == text.size()) return false;
  for (size_t i = from; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (!(hex ? std::isxdigit(c) : std::isdigit(c))) return false;
  }
  return true;
}

std::array<uint8_t, 6> Board(const std::string& hex) {
  std::array<uint8_t, 6> board{};
  if (hex.size() != 12) Die("--board needs 12 hex digits");
  for (size_t i = 0; i < 6; ++i) {
    unsigned v = 0;
    const auto [end, ec] = std::from_chars(hex.data() + 2 * i, hex.data() + 2 * i + 2, v, 16);
    if (ec != std::errc() || end != hex.data() + 2 * i + 2) Die("--board needs 12 hex digits");
    board[i] = static_cast<uint8_t>(v);
  }
  return board;
}

void DumpImage(const dspsim::SimProcessor& sim, const std::string& path) {
  const dsp::DeviceImage image = sim.Image();
  if (const dsp::FileError e = dsp::WriteFileAtomic(path, {image.begin(), image.end()}))
    std::cerr << "dspsim: " << e.message << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  dspsim::SimIdentity identity;
  dspsim::SimFaults faults;
  dspsim::NetServerOptions net;
  net.port = 30303;
  std::optional<std::string> dumpPath;
  std::optional<std::string> replayPath;
  bool verbose = false;

  std::vector<std::string> args(argv + 1, argv + argc);
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& opt = args[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= args.size()) Die(opt + " needs a value");
      return args[++i];
    };
    if (opt == "--help" || opt == "-h") {
      std::cout << kUsage;
      return 0;
    } else if (opt == "-v") {
      verbose = true;
    } else if (opt == "--port") {
      net.port = static_cast<uint16_t>(Number(opt, value(), 0, 65535));
    } else if (opt == "--bind") {
      net.bindAddress = value();
    } else if (opt == "--model") {
      identity.model = value();
    } else if (opt == "--command-version" ||
               (opt == "--version" && i + 1 < args.size() && LooksNumeric(args[i + 1]))) {
      // "--version N" was this option's first name; scripts still use it.
      identity.version = static_cast<int>(Number(opt, value(), 0, 255));
    } else if (opt == "--version") {
      std::cout << "dspsim " DSP_VERSION "\n";
      return 0;
    } else if (opt == "--mcu-date") {
      identity.mcuDate = value();
    } else if (opt == "--dsp-date") {
      identity.dspDate = value();
    } else if (opt == "--board") {
      identity.board = Board(value());
    } else if (opt == "--heartbeat-ms") {
      net.heartbeat = std::chrono::milliseconds(Number(opt, value(), 1, 3600000));
      net.echoTimeout = net.heartbeat * 5;
    } else if (opt == "--latency-ms") {
      faults.latency = std::chrono::milliseconds(Number(opt, value(), 0, 60000));
    } else if (opt == "--drop-every") {
      faults.dropEvery = static_cast<int>(Number(opt, value(), 0, 1000000));
    } else if (opt == "--silent-after") {
      faults.silentAfter = static_cast<int>(Number(opt, value(), 0, 1000000));
    } else if (opt == "--close-after") {
      faults.closeAfter = static_cast<int>(Number(opt, value(), 0, 1000000));
    } else if (opt == "--corrupt-every") {
      faults.corruptEvery = static_cast<int>(Number(opt, value(), 0, 1000000));
    } else if (opt == "--error-reply") {
      faults.errorReply = static_cast<int>(Number(opt, value(), 0, 255));
    } else if (opt == "--drop-blocks") {
      const std::string list = value();
      size_t from = 0;
      while (from <= list.size()) {
        const size_t comma = std::min(list.find(',', from), list.size());
        faults.dropBlocks |= uint64_t{1} << Number(opt, list.substr(from, comma - from), 0, 62);
        from = comma + 1;
      }
    } else if (opt == "--empty-replies") {
      faults.emptyReplies = true;
    } else if (opt == "--replay") {
      replayPath = value();
    } else if (opt == "--dump-image") {
      dumpPath = value();
    } else {
      Die("unknown option: " + opt + " (see dspsim --help)");
    }
  }

  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGUSR1, SIGHUP}) sigaction(sig, &sa, nullptr);

  dspsim::SimProcessor sim(identity, faults);
  if (replayPath) {
    std::string reason;
    auto steps = dspsim::LoadReplay(*replayPath, reason);
    if (!steps) Die("cannot replay: " + reason, 1);
    sim.SetReplay(std::make_shared<dspsim::Replay>(std::move(*steps)));
  }
  if (verbose) sim.SetLogSink([](const std::string& line) { std::cerr << line << "\n"; });
  dspsim::SimNetServer server(sim, net);
  if (const int err = server.Start())
    Die("cannot listen on " + net.bindAddress + ":" + std::to_string(net.port) + ": " +
            std::strerror(err),
        1);
  if (net.port == 0) std::cout << server.Port() << std::endl;
  if (verbose)
    std::cerr << "dspsim: " << identity.model << " listening on " << net.bindAddress << ":"
              << server.Port() << "\n";

  // The sleep is only the signal poll of an otherwise idle main thread.
  for (;;) {
    const int sig = gSignal.exchange(0);
    if (sig == SIGUSR1) {
      if (dumpPath) DumpImage(sim, *dumpPath);
    } else if (sig != 0) {
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  server.Stop();
  if (dumpPath) DumpImage(sim, *dumpPath);
  return 0;
}
