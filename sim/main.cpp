// dspsim: a processor in software, reachable over TCP, for the console, dspctl and the tests.
#include <signal.h>

#include <algorithm>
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

// Printed by --help and -h. Note that --version followed by a number is read as the older spelling
// of --command-version.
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

// The handler only stores the signal number. ServeUntilSignal polls it and clears it, so no other
// work runs inside the handler. A second signal that arrives before the poll overwrites the first.
std::atomic<int> gSignal{0};
void OnSignal(int sig) {
  gSignal = sig;
}

// The default code 2 marks usage errors. Failures at run time, such as a bad replay or a failed
// listen, pass 1.
[[noreturn]] void Die(const std::string& message, int code = 2) {
  std::cerr << "dspsim: " << message << "\n";
  std::exit(code);
}

// The whole text must parse, as decimal or as hex after 0x/0X, and must lie in [lo, hi]; otherwise
// the program exits. For example, "0x1F" with range 0..255 gives 31, "12a" dies because parsing
// stops at 'a', and a bare "0x" is parsed as decimal and dies at the 'x'.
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
  // Empty text and a bare "0x" are not numeric. So "--version 20" counts as a number, but
  // "--version -v" and "--version" at the end of the line do not.
  const bool hex = text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0;
  const size_t from = hex ? 2 : 0;
  if (from == text.size()) return false;
  for (size_t i = from; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (!(hex ? std::isxdigit(c) : std::isdigit(c))) return false;
  }
  return true;
}

// Exactly 12 characters, read two at a time as hex bytes. For example, "0102030405FF" gives {1, 2,
// 3, 4, 5, 255}; any non-hex pair ends the program.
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

// A failed write is only reported on stderr; the simulator keeps running.
void DumpImage(const dspsim::SimProcessor& sim, const std::string& path) {
  const dsp::DeviceImage image = sim.Image();
  if (const dsp::FileError e = dsp::WriteFileAtomic(path, {image.begin(), image.end()}))
    std::cerr << "dspsim: " << e.message << "\n";
}

struct Options {
  dspsim::SimIdentity identity;
  dspsim::SimFaults faults;
  dspsim::NetServerOptions net;
  std::optional<std::string> dumpPath;
  std::optional<std::string> replayPath;
  bool verbose = false;
};

// The fault counters share the range 0..1000000.
int Count(const std::string& opt, const std::string& text) {
  return static_cast<int>(Number(opt, text, 0, 1000000));
}

// The options that take a value, each with what it sets.
struct ValueOption {
  const char* name;
  void (*apply)(Options& o, const std::string& opt, const std::string& value);
};
// Options are looked up by name. Each apply receives the option as typed, so errors for "--version
// 20" still say "--version".
const ValueOption kValueOptions[] = {
    {"--port",
     [](Options& o, const std::string& opt, const std::string& v) {
       // Port 0 is allowed: main then prints the port the server actually got.
       o.net.port = static_cast<uint16_t>(Number(opt, v, 0, 65535));
     }},
    {"--bind", [](Options& o, const std::string&, const std::string& v) { o.net.bindAddress = v; }},
    {"--model", [](Options& o, const std::string&, const std::string& v) { o.identity.model = v; }},
    {"--command-version",
     [](Options& o, const std::string& opt, const std::string& v) {
       o.identity.version = static_cast<int>(Number(opt, v, 0, 255));
     }},
    {"--mcu-date",
     [](Options& o, const std::string&, const std::string& v) { o.identity.mcuDate = v; }},
    {"--dsp-date",
     [](Options& o, const std::string&, const std::string& v) { o.identity.dspDate = v; }},
    {"--board",
     [](Options& o, const std::string&, const std::string& v) { o.identity.board = Board(v); }},
    {"--heartbeat-ms",
     [](Options& o, const std::string& opt, const std::string& v) {
       // The echo timeout follows the heartbeat at five periods. For example, --heartbeat-ms 200
       // gives a timeout of 1000 ms.
       o.net.heartbeat = std::chrono::milliseconds(Number(opt, v, 1, 3600000));
       o.net.echoTimeout = o.net.heartbeat * 5;
     }},
    {"--latency-ms",
     [](Options& o, const std::string& opt, const std::string& v) {
       o.faults.latency = std::chrono::milliseconds(Number(opt, v, 0, 60000));
     }},
    {"--drop-every", [](Options& o, const std::string& opt,
                        const std::string& v) { o.faults.dropEvery = Count(opt, v); }},
    {"--silent-after", [](Options& o, const std::string& opt,
                          const std::string& v) { o.faults.silentAfter = Count(opt, v); }},
    {"--close-after", [](Options& o, const std::string& opt,
                         const std::string& v) { o.faults.closeAfter = Count(opt, v); }},
    {"--corrupt-every", [](Options& o, const std::string& opt,
                           const std::string& v) { o.faults.corruptEvery = Count(opt, v); }},
    {"--error-reply",
     [](Options& o, const std::string& opt, const std::string& v) {
       o.faults.errorReply = static_cast<int>(Number(opt, v, 0, 255));
     }},
    {"--drop-blocks",
     [](Options& o, const std::string& opt, const std::string& list) {
       // Each comma-separated item sets one bit. For example, "1,3" sets bits 1 and 3 (mask 10),
       // and repeated --drop-blocks options add to the same mask.
       size_t from = 0;
       // The loop runs while from <= size so the item after the last comma is parsed. An empty
       // item, as in "", "3,,5" or a trailing comma, reaches Number as empty text and ends the
       // program.
       while (from <= list.size()) {
         const size_t comma = std::min(list.find(',', from), list.size());
         o.faults.dropBlocks |= uint64_t{1} << Number(opt, list.substr(from, comma - from), 0, 62);
         from = comma + 1;
       }
     }},
    {"--replay", [](Options& o, const std::string&, const std::string& v) { o.replayPath = v; }},
    {"--dump-image", [](Options& o, const std::string&, const std::string& v) { o.dumpPath = v; }},
};

// The options of the command line; --help and --version print and end the program here.
Options ParseOptions(const std::vector<std::string>& args) {
  Options o;
  o.net.port = 30303;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& opt = args[i];
    std::string name = opt;
    // Help is checked per word in order, so an invalid option earlier on the line ends the program
    // before --help is reached.
    if (opt == "--help" || opt == "-h") {
      std::cout << kUsage;
      std::exit(0);
    }
    // Only a following decimal or hex word turns --version into the command-version option.
    // Otherwise it prints the program version and exits.
    if (opt == "--version" && i + 1 < args.size() && LooksNumeric(args[i + 1])) {
      name = "--command-version";  // this option's first name; scripts still use it
    } else if (opt == "--version") {
      std::cout << "dspsim " DSP_VERSION "\n";
      std::exit(0);
    }
    if (opt == "-v") {
      o.verbose = true;
      continue;
    }
    if (opt == "--empty-replies") {
      o.faults.emptyReplies = true;
      continue;
    }
    // The lookup uses the possibly renamed name, but messages use opt as the user typed it.
    const auto* option = std::find_if(std::begin(kValueOptions), std::end(kValueOptions),
                                      [&](const ValueOption& v) { return name == v.name; });
    if (option == std::end(kValueOptions)) Die("unknown option: " + opt + " (see dspsim --help)");
    if (i + 1 >= args.size()) Die(opt + " needs a value");
    // The next word is taken as the value whatever it looks like, even if it starts with "--".
    option->apply(o, opt, args[++i]);
  }
  return o;
}

// SIGINT, SIGTERM and SIGHUP end the serve loop; SIGUSR1 asks for an image dump. All four go
// through the same flag.
void CatchSignals() {
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGUSR1, SIGHUP}) sigaction(sig, &sa, nullptr);
}

void UseReplay(dspsim::SimProcessor& sim, const std::string& path) {
  std::string reason;
  auto steps = dspsim::LoadReplay(path, reason);
  // An unreadable recording ends the program with code 1 and the loader's reason.
  if (!steps) Die("cannot replay: " + reason, 1);
  sim.SetReplay(std::make_shared<dspsim::Replay>(std::move(*steps)));
}

// Serves until a signal other than SIGUSR1 (which dumps the image) arrives.
void ServeUntilSignal(const dspsim::SimProcessor& sim, const std::optional<std::string>& dumpPath) {
  // The sleep is only the signal poll of an otherwise idle main thread.
  for (;;) {
    // exchange(0) reads and clears the flag in one step, so each stored signal is acted on once.
    const int sig = gSignal.exchange(0);
    if (sig == SIGUSR1) {
      if (dumpPath) DumpImage(sim, *dumpPath);
    } else if (sig != 0) {
      return;
    }
    // Signals are therefore noticed up to about 50 ms late.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Options are parsed before the handlers are installed, so --help, --version and usage errors
  // exit without touching signals.
  const Options o = ParseOptions({argv + 1, argv + argc});
  CatchSignals();
  dspsim::SimProcessor sim(o.identity, o.faults);
  // The replay and the log sink are attached before the server starts, so they apply from the
  // first command.
  if (o.replayPath) UseReplay(sim, *o.replayPath);
  if (o.verbose) sim.SetLogSink([](const std::string& line) { std::cerr << line << "\n"; });
  dspsim::SimNetServer server(sim, o.net);
  if (const int err = server.Start())
    Die("cannot listen on " + o.net.bindAddress + ":" + std::to_string(o.net.port) + ": " +
            std::strerror(err),
        1);
  // With port 0 the chosen port is the first thing on stdout. std::endl flushes it at once, so a
  // script reading the pipe can connect.
  if (o.net.port == 0) std::cout << server.Port() << std::endl;
  if (o.verbose)
    std::cerr << "dspsim: " << o.identity.model << " listening on " << o.net.bindAddress << ":"
              << server.Port() << "\n";
  ServeUntilSignal(sim, o.dumpPath);
  // The final dump comes after Stop, so the image is written once the server is no longer serving.
  server.Stop();
  if (o.dumpPath) DumpImage(sim, *o.dumpPath);
  return 0;
}
