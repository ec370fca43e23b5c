/*
 * Runs one command against every room of a venue file by starting this same program once per room,
 * with "--host ADDR" in front of an edited copy of the command line. MakePlan decides the command
 * and edits the words: per-room file names, forced --json for diff, options only the venue run
 * reads. RunVenue starts up to --parallel children, polls their stdout and stderr pipes, reaps
 * each one once both pipes close, and has Judge turn its exit status and output into an Outcome.
 * Each Outcome is printed as a line or a JSON object as soon as the room ends, then a summary
 * follows. Ctrl+C is counted by a signal handler that the main loop checks; a status run can also
 * write a Prometheus text file.
 */
#include "venue.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <initializer_list>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>

#include "mode_listing.h"
#include "protocol/model_format.h"
#include "util/file_io.h"
#include "venue/venue_file.h"

extern char** environ;

namespace dspctl {

namespace fs = std::filesystem;

namespace {

constexpr int kDefaultParallel = 16;
constexpr int kMaxParallel = 256;
// Each stream of a child is kept up to 64 MiB; later reads still happen, so the pipe keeps
// draining, but their bytes are dropped.
constexpr size_t kMaxChildOutput = 64u << 20;

// The global options that take a value: the command word is the first word after them.
bool GlobalTakesValue(const std::string& word) {
  // Flags such as --usb and --json are left out on purpose, so the word after them is not skipped.
  for (const char* o : {"--host", "--record", "--venue", "--only", "--parallel"})
    if (word == o) return true;
  return false;
}

// What one room's run printed and how it ended.
struct RoomRun {
  const dsp::VenueRoom* room = nullptr;
  std::vector<std::string> args;  // after the program's name
  pid_t pid = -1;
  int outFd = -1, errFd = -1;
  std::string out, err;
  // The status is in waitpid's encoding; a failed spawn stores 1 << 8 so that WIFEXITED and
  // WEXITSTATUS read it as exit 1.
  int status = 0;
  // started is set before spawning, and finished after waitpid or a failed spawn. A room never
  // started is judged "not started".
  bool started = false, finished = false, signalled = false;
};

// The argument list a room's run gets: the command line's own words, with the per-room file
// names and without the options only the venue run reads.
class TailEditor {
 public:
  explicit TailEditor(std::vector<std::string> tail) : tail_(std::move(tail)) {}
  // Removes a flag; whether it was there.
  bool TakeFlag(const std::string& name) {
    const auto it = std::find(tail_.begin(), tail_.end(), name);
    if (it == tail_.end()) return false;
    tail_.erase(it);
    return true;
  }
  bool HasFlag(const std::string& name) const {
    return std::find(tail_.begin(), tail_.end(), name) != tail_.end();
  }
  // Removes "--name VALUE" or "--name=VALUE" (also "-oVALUE" for a short name).
  std::optional<std::string> TakeValue(std::initializer_list<const char*> names) {
    // The search starts at index 1, so the command word is never taken. "--name VALUE" needs a
    // following word; "--name=VALUE" needs a nonempty value; a two-character name also matches
    // "-oDIR" with no '='.
    for (size_t i = 1; i < tail_.size(); ++i) {
      for (const std::string name : names) {
        if (tail_[i] == name && i + 1 < tail_.size()) {
          std::string v = tail_[i + 1];
          tail_.erase(tail_.begin() + static_cast<long>(i),
                      tail_.begin() + static_cast<long>(i) + 2);
          return v;
        }
        const std::string joined = name.size() == 2 ? name : name + "=";
        if (tail_[i].size() > joined.size() && tail_[i].rfind(joined, 0) == 0) {
          std::string v = tail_[i].substr(joined.size());
          tail_.erase(tail_.begin() + static_cast<long>(i));
          return v;
        }
      }
    }
    return std::nullopt;
  }
  // The index of the first argument after the command words that is not an option or its value.
  std::optional<size_t> Positional(size_t commandWords,
                                   std::initializer_list<const char*> valued) const {
    // Option words are skipped, and the next word too for the listed valued ones. "--" makes the
    // following word positional. E.g. "write --slot 2 show.mode" with one command word gives index
    // 3.
    for (size_t i = commandWords; i < tail_.size(); ++i) {
      const std::string& w = tail_[i];
      if (w == "--") return i + 1 < tail_.size() ? std::optional(i + 1) : std::nullopt;
      if (w.size() > 1 && w[0] == '-') {
        if (std::any_of(valued.begin(), valued.end(), [&](const char* v) { return w == v; })) ++i;
        continue;
      }
      return i;
    }
    return std::nullopt;
  }
  std::vector<std::string>& Words() { return tail_; }

 private:
  std::vector<std::string> tail_;
};

// First Ctrl+C: no room starts any more; the rooms that run end their current step. A second
// one ends the rooms that still run.
std::atomic<int> interrupts{0};
// A lock-free atomic may be touched from a signal handler.
static_assert(std::atomic<int>::is_always_lock_free);
// The handler only counts; the main loop decides what each press means.
extern "C" void OnVenueInterrupt(int) {
  interrupts.fetch_add(1);
}

class InterruptCounter {
 public:
  InterruptCounter() {
    // The count is reset for each venue run.
    interrupts = 0;
    previous_ = std::signal(SIGINT, OnVenueInterrupt);
    // A room's output that nobody reads any more must not end the whole run.
    previousPipe_ = std::signal(SIGPIPE, SIG_IGN);
  }
  // Restores both previous handlers when RunVenue leaves, also by an exception.
  ~InterruptCounter() {
    std::signal(SIGINT, previous_);
    std::signal(SIGPIPE, previousPipe_);
  }
  InterruptCounter(const InterruptCounter&) = delete;
  InterruptCounter& operator=(const InterruptCounter&) = delete;

 private:
  void (*previous_)(int) = SIG_DFL;
  void (*previousPipe_)(int) = SIG_DFL;
};

std::string SelfPath() {
  std::error_code ec;
  // Linux's /proc link gives the running binary, so each room runs exactly this program.
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) Fail("cannot find this program's own file: " + ec.message());
  return self.string();
}

// Starts one room's dspctl in a process group of its own, so that the terminal's Ctrl+C reaches
// only this program, which decides what the rooms do about it.
void Spawn(const std::string& program, RoomRun& run) {
  int out[2], err[2];
  // Close-on-exec keeps these pipe ends out of other children. Otherwise a later child would hold
  // an earlier one's write end, and that pipe would never reach end of file.
  if (::pipe2(out, O_CLOEXEC) != 0)
    Fail(std::string("cannot make a pipe: ") + std::strerror(errno));
  if (::pipe2(err, O_CLOEXEC) != 0) {
    ::close(out[0]);
    ::close(out[1]);
    Fail(std::string("cannot make a pipe: ") + std::strerror(errno));
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Children get /dev/null as stdin, so none of them can read the terminal.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // An ignored SIGPIPE survives exec and the parent ignores it, so SIGINT and SIGPIPE are reset to
  // default in the child and its signal mask is cleared.
  sigset_t defaults, none;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGPIPE);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &none);
  // Process group 0 means a new group led by the child, so the terminal's Ctrl+C reaches only this
  // process.
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  std::vector<char*> argv;
  // argv[0] is the program path, followed by the room's arguments.
  argv.push_back(const_cast<char*>(program.c_str()));
  for (std::string& a : run.args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int rc = ::posix_spawn(&run.pid, program.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  ::close(out[1]);
  ::close(err[1]);
  // posix_spawn returns the error number itself rather than setting errno.
  if (rc != 0) {
    ::close(out[0]);
    ::close(err[0]);
    run.pid = -1;
    run.err = std::string("dspctl: cannot start: ") + std::strerror(rc);
    run.status = 1 << 8;
    run.finished = true;
    return;
  }
  run.outFd = out[0];
  run.errFd = err[0];
}

// Reads what is there; closes a pipe at its end.
void Drain(int& fd, std::string& into) {
  // One read of up to 64 KiB per call; poll brings the function back for more.
  char buffer[65536];
  const ssize_t n = ::read(fd, buffer, sizeof buffer);
  if (n > 0) {
    if (into.size() < kMaxChildOutput) into.append(buffer, static_cast<size_t>(n));
    return;
  }
  // EINTR and EAGAIN leave the pipe open for the next poll. End of file or any other error closes
  // it, and -1 tells RunVenue that this stream is done.
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  ::close(fd);
  fd = -1;
}

// The value of a "name: value" line of the single-room output.
std::string Field(const std::string& text, const std::string& name) {
  // The first line starting with "NAME: " gives the rest of that line; with no such line the
  // result is empty.
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(name + ": ", 0) == 0) return line.substr(name.size() + 2);
  return {};
}

// Trailing newlines are dropped first, so "a\nb\n\n" gives "b"; an empty text gives "".
std::string LastLine(const std::string& text) {
  std::string t = text;
  while (!t.empty() && t.back() == '\n') t.pop_back();
  const size_t nl = t.rfind('\n');
  return nl == std::string::npos ? t : t.substr(nl + 1);
}

// How a room's run ended, in the words of one line.
struct Outcome {
  bool ok = false;
  std::string state;   // online/busy/unreachable for status; done/failed/interrupted else
  std::string text;    // the line after "ROOM: "
  std::string reason;  // why it failed
  std::string json;    // the command's own fields, ", \"key\": value" each
};

// Known message texts become short reasons. replyWait's count divided by 1000 is shown as whole
// seconds (3000 → "no answer within 3 s"); any other message is kept as it is.
std::string ShortReason(const std::string& message, const dsp::LinkTiming& timing) {
  const auto has = [&](const char* s) { return message.find(s) != std::string::npos; };
  if (has("busy") || has("another host")) return "processor busy with another host";
  if (has("link to the processor was lost")) return "connection closed by the processor";
  if (has("did not answer") || has("timed out"))
    return "no answer within " + std::to_string(timing.replyWait.count() / 1000) + " s";
  if (has("Connection refused")) return "connection refused";
  return message;
}

}  // namespace

void RequireVenue(const GlobalOptions& global, const char* option) {
  if (!global.venue) Usage(std::string(option) + " is only for --venue runs");
}

namespace {

enum class VenueCommand { Status, Backup, Read, Write, Diff, Set, ModeLoad };

struct Plan {
  VenueCommand command = VenueCommand::Status;
  std::string path;  // as the user typed it
  std::vector<std::string> tail;
  std::optional<std::string> prometheus;
  std::string folder;    // backup DIR, read -o DIR
  std::string modeFile;  // write, diff
  std::optional<std::string> slot;
  // Used for backup and read only, where each room gets its own file or folder at this index.
  size_t positional = 0;  // the index in tail of the word each room replaces
  bool yes = false, diffJson = false;
};

// Skips the leading global options; a valued one without '=' also takes the next word. ["--venue",
// "v.txt", "--json", "backup", "dir"] gives ["backup", "dir"].
std::vector<std::string> CommandTail(const std::vector<std::string>& words) {
  size_t i = 0;
  while (i < words.size() && words[i].size() > 1 && words[i][0] == '-') {
    if (words[i].find('=') == std::string::npos && GlobalTakesValue(words[i])) ++i;
    ++i;
  }
  return {words.begin() + static_cast<long>(std::min(i, words.size())), words.end()};
}

Plan MakePlan(const std::string& path, const std::vector<std::string>& words) {
  Plan p;
  p.path = path;
  TailEditor tail(CommandTail(words));
  // "mode load" is two words, so the search for the positional word starts after both.
  const size_t commandWords = path == "mode load" ? 2 : 1;
  static const std::map<std::string, VenueCommand> kCommands = {
      {"status", VenueCommand::Status},     {"backup", VenueCommand::Backup},
      {"read", VenueCommand::Read},         {"write", VenueCommand::Write},
      {"diff", VenueCommand::Diff},         {"set", VenueCommand::Set},
      {"mode load", VenueCommand::ModeLoad}};
  const auto it = kCommands.find(path);
  if (it == kCommands.end())
    Usage("--venue runs status, backup, read, write, diff, set and mode load, not " +
          (path.empty() ? std::string("no command") : path));
  p.command = it->second;
  switch (p.command) {
    case VenueCommand::Status:
      // --prometheus is taken out so that the status children never see it.
      p.prometheus = tail.TakeValue({"--prometheus"});
      break;
    case VenueCommand::Backup:
    case VenueCommand::Write:
    case VenueCommand::Diff: {
      if (p.command == VenueCommand::Write) p.yes = tail.TakeFlag("--yes");
      if (p.command == VenueCommand::Diff) {
        p.diffJson = tail.HasFlag("--json");
        // Diff children always get --json so that Judge can find their result object. diffJson
        // records whether the user asked for the difference lists to be passed on.
        if (!p.diffJson) tail.Words().push_back("--json");
      }
      // The values of --slot and --slots are skipped so they are not taken for the file argument.
      const auto at = tail.Positional(commandWords, {"--slot", "--slots"});
      if (!at) Usage(path + " needs its argument");
      p.positional = *at;
      (p.command == VenueCommand::Backup ? p.folder : p.modeFile) = tail.Words()[*at];
      if (p.command == VenueCommand::Write) {
        // --slot is moved to the end of the words; the plan keeps its value for the "written and
        // stored in slot N" text.
        p.slot = tail.TakeValue({"--slot"});
        if (p.slot) {
          tail.Words().push_back("--slot");
          tail.Words().push_back(*p.slot);
        }
      }
      break;
    }
    case VenueCommand::Read: {
      const auto out = tail.TakeValue({"-o", "--output"});
      if (!out) Usage("read needs -o DIR (one ROOM.mode per room)");
      p.folder = *out;
      // -o DIR is replaced by "-o" and an empty word. positional, computed before the two pushes,
      // is the empty word's index, which each room fills with DIR/ROOM.mode.
      p.positional = tail.Words().size() + 1;
      tail.Words().push_back("-o");
      tail.Words().push_back("");
      break;
    }
    case VenueCommand::Set:
    case VenueCommand::ModeLoad:
      break;
  }
  p.tail = std::move(tail.Words());
  return p;
}

std::string RoomFile(const Plan& p, const dsp::VenueRoom& room) {
  const fs::path dir(p.folder);
  // read gives DIR/ROOM.mode; backup gives the folder DIR/ROOM.
  return (dir / (p.command == VenueCommand::Read ? room.name + ".mode" : room.name)).string();
}

void MakeFolder(const std::string& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  // create_directories can fail without throwing, or the path may already exist as a file; both
  // are refused.
  if (ec || !fs::is_directory(folder)) Fail(folder + ": cannot make the folder: " + ec.message());
}

Outcome Judge(const Plan& p, const RoomRun& run, const dsp::LinkTiming& timing, bool interrupted) {
  Outcome o;
  std::string message = LastLine(run.err);
  // The child's last stderr line, without its "dspctl: " prefix, is the failure message.
  if (message.rfind("dspctl: ", 0) == 0) message.erase(0, 8);
  const bool exited = WIFEXITED(run.status);
  const int code = exited ? WEXITSTATUS(run.status) : -1;
  // A diff that found differences may end with 1 and still have done its work: its JSON says so.
  const size_t diffAt = run.out.find("{\"differences\": [");
  const std::string last = LastLine(run.out);
  const bool diffDone = p.command == VenueCommand::Diff && diffAt != std::string::npos &&
                        !last.empty() && last.back() == '}' && exited && code <= 1;
  // A room never started is never ok.
  o.ok = run.started && ((exited && code == 0) || diffDone);
  if (!o.ok) {
    if (!run.started) {
      o.state = "not started";
      o.reason = "not started (interrupted)";
    } else if (!exited || (interrupted && message.empty())) {
      o.state = "interrupted";
      o.reason = "interrupted";
    } else {
      o.reason = message.empty() ? "failed (exit " + std::to_string(code) + ")"
                                 : ShortReason(TerminalText(message), timing);
      // For status, the busy reason maps to "busy" and every other failure to "unreachable".
      if (p.command == VenueCommand::Status)
        o.state = o.reason == "processor busy with another host" ? "busy" : "unreachable";
      else
        o.state = "failed";
    }
    o.text = o.state + " (" + o.reason + ")";
    o.json = ", \"reason\": " + dsp::JsonString(o.reason);
    // The child's full message is added only for the failure states, not for "interrupted" or "not
    // started".
    if (o.state == "failed" || o.state == "busy" || o.state == "unreachable")
      o.json += ", \"message\": " + dsp::JsonString(TerminalText(message));
    return o;
  }
  o.state = p.command == VenueCommand::Status ? "online" : "done";
  switch (p.command) {
    case VenueCommand::Status: {
      const std::string model = Field(run.out, "model");
      const std::string version = Field(run.out, "command-version");
      const std::string slot = Field(run.out, "slot");
      o.text = "online, " + model + ", command version " + version + ", " + slot;
      // command_version is emitted only when it parses as an integer. A two-character slot whose
      // second character is an integer gives that number as "mode"; anything else gives null.
      o.json = ", \"model\": " + dsp::JsonString(model) +
               ", \"command_version\": " + (ParseInteger(version) ? version : "null") +
               ", \"mode\": " +
               (slot.size() == 2 && ParseInteger(slot.substr(1)) ? slot.substr(1) : "null");
      break;
    }
    case VenueCommand::Diff: {
      std::string json = run.out.substr(diffAt);
      while (!json.empty() && json.back() == '\n') json.pop_back();
      size_t count = 0;
      // Counts the difference entries by the "{\"section\": " each one begins with, moving one
      // past each match.
      for (size_t at = 0; (at = json.find("{\"section\": ", at)) != std::string::npos; ++at)
        ++count;
      o.text = count == 0
                   ? "same as " + TerminalText(p.modeFile)
                   : std::to_string(count) + (count == 1 ? " setting differs" : " settings differ");
      // {"differences": [...]} -> the list itself.
      const size_t open = json.find('['), close = json.rfind(']');
      o.json = ", \"differing\": " + std::to_string(count);
      if (p.diffJson && open != std::string::npos && close != std::string::npos) {
        // One line per room: the line breaks between the entries go (inside the strings they
        // are escaped).
        std::string list = json.substr(open, close - open + 1);
        // Removing the newlines keeps each room's JSON on one line.
        list.erase(std::remove(list.begin(), list.end(), '\n'), list.end());
        o.json += ", \"differences\": " + list;
      }
      break;
    }
    case VenueCommand::Read:
    case VenueCommand::Backup: {
      const std::string file = RoomFile(p, *run.room);
      o.text =
          (p.command == VenueCommand::Read ? "saved " : "backed up into ") + TerminalText(file);
      o.json = std::string(", \"") + (p.command == VenueCommand::Read ? "file" : "folder") +
               "\": " + dsp::JsonString(TerminalText(file));
      break;
    }
    case VenueCommand::Write:
      o.text = "written" + (p.slot ? " and stored in slot " + *p.slot : std::string());
      break;
    case VenueCommand::ModeLoad: {
      const std::string mode = Field(run.out, "current mode");
      o.text = "current mode " + mode;
      o.json = ", \"mode\": " +
               (mode.size() == 2 && ParseInteger(mode.substr(1)) ? mode.substr(1) : "null");
      break;
    }
    case VenueCommand::Set:
      o.text = "done";
      break;
  }
  return o;
}

// Prometheus label values: backslash, double quote and line feed escaped.
std::string Label(const std::string& s) {
  // Example: a"b\c becomes a\"b\\c, and a line feed becomes \n.
  std::string out;
  for (const char c : s) {
    if (c == '\\' || c == '"') out += '\\';
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out += c;
  }
  return out;
}

constexpr const char* kLastSuccess = "dsp_processor_last_success_timestamp_seconds";

// The last success times of an earlier file, by room: a room that fails now keeps the time it
// last answered.
std::map<std::string, std::string> EarlierSuccesses(const std::string& path) {
  std::map<std::string, std::string> found;
  std::vector<uint8_t> bytes;
  if (dsp::ReadFileBytes(path, kMaxChildOutput, bytes)) return found;
  std::istringstream in(std::string(bytes.begin(), bytes.end()));
  const std::string head = std::string(kLastSuccess) + "{room=\"";
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(head, 0) != 0) continue;
    std::string room;
    size_t at = head.size();
    // Reads the room label up to its closing unescaped quote, undoing \n, \" and \\. The value is
    // the text after the line's last space.
    for (; at < line.size() && line[at] != '"'; ++at) {
      if (line[at] == '\\' && at + 1 < line.size()) {
        ++at;
        room += line[at] == 'n' ? '\n' : line[at];
      } else {
        room += line[at];
      }
    }
    const size_t space = line.rfind(' ');
    // The line is used only when the closing quote was found and a space comes after it.
    if (at < line.size() && space != std::string::npos && space > at)
      found[room] = line.substr(space + 1);
  }
  return found;
}

struct RoomFigures {
  const dsp::VenueRoom* room;
  bool up;
  std::string mode, version;
};

void WritePrometheus(const std::string& path, const std::vector<RoomFigures>& rooms) {
  const std::map<std::string, std::string> earlier = EarlierSuccesses(path);
  const std::string now = std::to_string(static_cast<long long>(std::time(nullptr)));
  std::string text;
  // Each metric gets HELP and TYPE lines, then one sample per room whose value is nonempty. Rooms
  // that did not answer get no mode or version sample.
  const auto metric = [&](const char* name, const char* help, auto value) {
    text += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " gauge\n";
    for (const RoomFigures& r : rooms) {
      const std::string v = value(r);
      if (v.empty()) continue;
      text += std::string(name) + "{room=\"" + Label(r.room->name) + "\",address=\"" +
              Label(r.room->AddressText()) + "\"} " + v + "\n";
    }
  };
  metric("dsp_processor_up", "1 when the room's processor answered the status query, else 0.",
         [](const RoomFigures& r) { return std::string(r.up ? "1" : "0"); });
  metric("dsp_processor_mode", "Current mode slot (1..4) of the room's processor.",
         [](const RoomFigures& r) { return r.up ? r.mode : std::string(); });
  metric("dsp_processor_command_version", "Command version the room's processor reports.",
         [](const RoomFigures& r) { return r.up ? r.version : std::string(); });
  metric(kLastSuccess, "Unix time of the room's last status query that was answered.",
         [&](const RoomFigures& r) {
           // Rooms that answered get this run's time; the others keep the earlier file's time for
           // their name, or have no sample.
           if (r.up) return now;
           const auto it = earlier.find(r.room->name);
           return it == earlier.end() ? std::string() : it->second;
         });
  if (const dsp::FileError e = dsp::WriteFileAtomic(path, {text.begin(), text.end()}))
    Fail(e.message);
}

// The dry run for write: the file, the rooms and the slot, with nothing sent.
void PrintPlan(const Plan& p, const std::vector<dsp::VenueRoom>& rooms) {
  std::cout << "would write " << TerminalText(p.modeFile) << " to " << rooms.size()
            << (rooms.size() == 1 ? " room" : " rooms")
            << (p.slot ? " and store it in slot " + *p.slot : std::string()) << ":\n";
  for (const dsp::VenueRoom& r : rooms)
    std::cout << "  " << TerminalText(r.name) << " (" << r.AddressText() << ")\n";
  std::cout << "nothing was sent; add --yes to write\n";
}

}  // namespace

int RunVenue(const CommandTree& tree, const GlobalOptions& global,
             const std::vector<std::string>& words) {
  // The venue file supplies each room's address, so --host, --usb and --record cannot be combined
  // with it.
  if (global.host || global.usb) Usage("--venue names the processors: not with --host or --usb");
  if (global.record) Usage("--record records one link: not with --venue");
  int parallel = kDefaultParallel;
  if (global.parallel) {
    const auto n = ParseInteger(*global.parallel);
    if (!n || *n < 1 || *n > kMaxParallel)
      Usage("--parallel must be 1.." + std::to_string(kMaxParallel) + ", not " + *global.parallel);
    parallel = static_cast<int>(*n);
  }
  // The plan is built from the selected command's path and the raw words of the command line.
  Plan plan = MakePlan(CommandTree::Path(tree.Selected()), words);
  // The global --json also passes each room's difference list on.
  if (global.json) plan.diffJson = true;
  dsp::VenueResult venue = dsp::ReadVenueFile(*global.venue);
  if (!venue.Ok()) Fail(TerminalText(venue.error));
  if (global.only) {
    venue = dsp::PickRooms(venue.rooms, dsp::SplitRoomList(*global.only));
    if (!venue.Ok()) Usage(TerminalText(venue.error));
    if (venue.rooms.empty()) Usage("--only names no room");
  }
  const std::vector<dsp::VenueRoom>& rooms = venue.rooms;
  if (plan.command == VenueCommand::Write || plan.command == VenueCommand::Diff)
    RequireWholeModeFile(plan.modeFile);  // one bad file must not fail thirty rooms
  // A write without --yes prints the plan and ends with the usage code before any child starts.
  if (plan.command == VenueCommand::Write && !plan.yes) {
    PrintPlan(plan, rooms);
    std::cerr << "dspctl: write to a venue needs --yes; nothing was sent\n";
    return kExitUsage;
  }
  if (plan.command == VenueCommand::Backup || plan.command == VenueCommand::Read)
    MakeFolder(plan.folder);

  const std::string self = SelfPath();
  std::vector<RoomRun> runs(rooms.size());
  for (size_t i = 0; i < rooms.size(); ++i) {
    RoomRun& run = runs[i];
    run.room = &rooms[i];
    // Each child's command line is "--host ADDR" followed by the edited words. CommandTail removed
    // all global options, so --venue, --only and the rest never reach a child.
    run.args = {"--host", rooms[i].AddressText()};
    std::vector<std::string> tail = plan.tail;
    if (plan.command == VenueCommand::Backup || plan.command == VenueCommand::Read)
      tail[plan.positional] = RoomFile(plan, rooms[i]);
    run.args.insert(run.args.end(), tail.begin(), tail.end());
  }

  // Default link timing, used only to phrase "no answer" reasons.
  const dsp::LinkTiming timing;
  InterruptCounter counter;
  int seenInterrupts = 0;
  size_t next = 0, running = 0, done = 0;
  std::vector<Outcome> outcomes(rooms.size());
  // Prints one room's result as soon as it is known, flushing so that output appears while other
  // rooms still run.
  const auto report = [&](size_t i) {
    const Outcome& o = outcomes[i];
    if (global.json) {
      std::cout << "{\"room\": " << dsp::JsonString(TerminalText(rooms[i].name))
                << ", \"address\": " << dsp::JsonString(rooms[i].AddressText())
                << ", \"ok\": " << (o.ok ? "true" : "false")
                << ", \"state\": " << dsp::JsonString(o.state) << o.json << "}\n";
    } else {
      std::cout << TerminalText(rooms[i].name) << ": " << o.text << "\n";
    }
    std::cout.flush();
  };
  // Each pass handles new Ctrl+C presses, starts rooms up to the limit, polls for up to 200 ms,
  // drains the pipes and reaps children whose pipes have both closed.
  while (next < runs.size() || running > 0) {
    const int pressed = interrupts.load();
    if (pressed != seenInterrupts) {
      // A backup stops cleanly between its transfers on Ctrl+C; the other commands are short and
      // end on their own. A second Ctrl+C ends every room at once.
      for (RoomRun& run : runs)
        if (run.started && !run.finished && run.pid > 0 &&
            (pressed >= 2 || plan.command == VenueCommand::Backup))
          ::kill(run.pid, pressed >= 2 ? SIGTERM : SIGINT);
      // The notice is printed on the first press only.
      if (seenInterrupts == 0)
        std::cerr << "dspctl: interrupted: no further room is started; waiting for " << running
                  << (running == 1 ? " room" : " rooms") << "\n";
      seenInterrupts = pressed;
    }
    // After any interrupt no further room starts.
    while (seenInterrupts == 0 && next < runs.size() && running < static_cast<size_t>(parallel)) {
      RoomRun& run = runs[next++];
      run.started = true;
      Spawn(self, run);
      // A spawn failure is judged and reported at once and takes no running slot.
      if (run.finished) {
        outcomes[static_cast<size_t>(&run - runs.data())] = Judge(plan, run, timing, false);
        report(static_cast<size_t>(&run - runs.data()));
        ++done;
        continue;
      }
      ++running;
    }
    // Once interrupted and with no room running, the loop ends even though rooms remain unstarted.
    if (seenInterrupts > 0 && running == 0) break;
    std::vector<pollfd> fds;
    std::vector<RoomRun*> owners;
    for (RoomRun& run : runs) {
      if (!run.started || run.finished) continue;
      for (int fd : {run.outFd, run.errFd}) {
        if (fd < 0) continue;
        fds.push_back({fd, POLLIN, 0});
        owners.push_back(&run);
      }
    }
    // The timeout makes a Ctrl+C be noticed within 200 ms even while no child writes. EINTR from
    // the handler just leads to the next pass.
    if (::poll(fds.data(), fds.size(), 200) < 0 && errno != EINTR)
      Fail(std::string("poll: ") + std::strerror(errno));
    for (size_t k = 0; k < fds.size(); ++k) {
      // Hang-up and error also lead to a read, which returns 0 or fails and so closes the pipe.
      if (!(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      RoomRun& run = *owners[k];
      if (fds[k].fd == run.outFd)
        Drain(run.outFd, run.out);
      else
        Drain(run.errFd, run.err);
    }
    for (RoomRun& run : runs) {
      // A child is reaped only after both of its pipes have closed; waitpid blocks until it exits,
      // retrying on EINTR.
      if (!run.started || run.finished || run.outFd >= 0 || run.errFd >= 0) continue;
      while (::waitpid(run.pid, &run.status, 0) < 0 && errno == EINTR) {
      }
      run.finished = true;
      --running;
      ++done;
      const size_t i = static_cast<size_t>(&run - runs.data());
      // After an interrupt, a child that ended without a message is judged interrupted.
      outcomes[i] = Judge(plan, run, timing, seenInterrupts > 0);
      report(i);
    }
  }
  // Rooms never started are judged here but not printed one by one; the summary lists them.
  for (size_t i = 0; i < runs.size(); ++i) {
    if (runs[i].started) continue;
    outcomes[i] = Judge(plan, runs[i], timing, true);
  }

  // The summary: how many were done, then every room that was not, with the reason.
  size_t ok = 0;
  std::string failed, notStarted, failedJson, notStartedJson;
  for (size_t i = 0; i < rooms.size(); ++i) {
    const Outcome& o = outcomes[i];
    const std::string name = TerminalText(rooms[i].name);
    if (o.ok) {
      ++ok;
    } else if (!runs[i].started) {
      notStarted += (notStarted.empty() ? "" : ", ") + name;
      notStartedJson += (notStartedJson.empty() ? "" : ", ") + dsp::JsonString(name);
    } else {
      failed += (failed.empty() ? "" : ", ") + name + " (" + o.reason + ")";
      failedJson += std::string(failedJson.empty() ? "" : ", ") +
                    "{\"room\": " + dsp::JsonString(name) +
                    ", \"reason\": " + dsp::JsonString(o.reason) + "}";
    }
  }
  // E.g. "28 of 30 done; failed: ROOM (reason)…; not started (interrupted): …".
  std::string summary = std::to_string(ok) + " of " + std::to_string(rooms.size()) + " done";
  if (!failed.empty()) summary += "; failed: " + failed;
  if (!notStarted.empty()) summary += "; not started (interrupted): " + notStarted;

  bool prometheusWritten = false;
  // Only status sets prometheus, and an interrupted run leaves the earlier file untouched.
  if (plan.prometheus && seenInterrupts == 0) {
    std::vector<RoomFigures> figures;
    for (size_t i = 0; i < rooms.size(); ++i) {
      const std::string slot = Field(runs[i].out, "slot");
      // A two-character slot keeps its second character as the mode; any other length gives none.
      figures.push_back({&rooms[i], outcomes[i].ok, slot.size() == 2 ? slot.substr(1) : "",
                         Field(runs[i].out, "command-version")});
    }
    WritePrometheus(*plan.prometheus, figures);
    prometheusWritten = true;
  }
  if (global.json) {
    std::cout << "{\"summary\": " << dsp::JsonString(summary) << ", \"rooms\": " << rooms.size()
              << ", \"done\": " << ok << ", \"failed\": [" << failedJson << "]"
              << ", \"not_started\": [" << notStartedJson << "]"
              << ", \"interrupted\": " << (seenInterrupts > 0 ? "true" : "false") << "}\n";
  } else {
    std::cout << summary << "\n";
  }
  if (plan.prometheus && !prometheusWritten)
    std::cerr << "dspctl: " << TerminalText(*plan.prometheus)
              << " left as it was: the run was interrupted\n";
  // Exit 0 only when every room was done and no Ctrl+C came.
  if (ok == rooms.size() && seenInterrupts == 0) return kExitOk;
  // The interrupt notice was the line of an interrupted run.
  if (seenInterrupts == 0)
    std::cerr << "dspctl: " << rooms.size() - ok << " of " << rooms.size()
              << (rooms.size() == 1 ? " room" : " rooms") << " not done\n";
  return kExitFailure;
}

}  // namespace dspctl
