/*
 * Turns the text of a venue file into a list of rooms, and refuses the whole file at its first bad
 * line. ParseVenue walks the text line by line, cuts comments and edge white space, and splits
 * each line at its last run of white space into a name and an address. It checks the name with
 * CleanUtf8 and the address with ParseAddress, and it catches repeats through two maps, keyed by
 * name and by lowercased HOST:PORT, that record the line which first used each one. ReadVenueFile
 * reads the bytes under a size cap and hands them to ParseVenue. PickRooms and SplitRoomList serve
 * a comma-separated choice of rooms.
 */
#include "venue/venue_file.h"

#include <algorithm>
#include <charconv>
#include <map>

#include "util/file_io.h"

namespace dsp {

namespace {

// The cap handed to ReadFileBytes: 1 << 20 bytes, one MiB.
constexpr size_t kMaxVenueFile = 1 << 20;

// '\n' is not listed, because ParseVenue splits at '\n' before it trims, so a line never holds
// one.
bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

// Whether s is well-formed UTF-8 without control characters (C0, DEL, C1).
bool CleanUtf8(std::string_view s) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  for (size_t at = 0; at < s.size();) {
    const unsigned char b = byte(at);
    if (b < 0x80) {
      if (b < 0x20 || b == 0x7F) return false;
      ++at;
      continue;
    }
    size_t n = 0;
    // The lead byte fixes the length n and the allowed range of the second byte. The narrowed
    // ranges after E0, ED, F0 and F4 refuse overlong forms, surrogates and code points above
    // U+10FFFF, and C0, C1 and F5..FF never start a sequence.
    unsigned lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
      n = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      n = 3;
      lo = b == 0xE0 ? 0xA0 : 0x80;
      hi = b == 0xED ? 0x9F : 0xBF;
    } else if (b >= 0xF0 && b <= 0xF4) {
      n = 4;
      lo = b == 0xF0 ? 0x90 : 0x80;
      hi = b == 0xF4 ? 0x8F : 0xBF;
    } else {
      return false;
    }
    // The length is checked before the second byte is read, so a sequence cut off at the end of s
    // is refused instead of read past.
    if (at + n > s.size() || byte(at + 1) < lo || byte(at + 1) > hi) return false;
    for (size_t i = 2; i < n; ++i)
      if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return false;
    // C2 80..C2 9F encode U+0080..U+009F.
    if (n == 2 && b == 0xC2 && byte(at + 1) < 0xA0) return false;  // C1 controls
    at += n;
  }
  return true;
}

// Only ASCII letters, digits, '.', '-' and '_' are allowed, so a host holding a colon, such as an
// IPv6 literal, can never pass.
bool HostChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '-' || c == '_';
}

// "HOST" or "HOST:PORT"; an empty string when it is one, else why not.
std::string ParseAddress(std::string_view word, NetAddress& out) {
  const size_t colon = word.find(':');
  const std::string_view host = word.substr(0, colon);
  if (host.empty() || !std::all_of(host.begin(), host.end(), HostChar))
    return "bad address \"" + std::string(word) + "\" (HOST or HOST:PORT)";
  out.host = std::string(host);
  out.port = kDefaultNetPort;
  if (colon != std::string_view::npos) {
    const std::string_view digits = word.substr(colon + 1);
    unsigned port = 0;
    // from_chars must consume every digit. "80x" stops early and is refused, "0" and "70000" fail
    // the range test, and a value that overflows unsigned sets ec.
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() || port < 1 ||
        port > 65535)
      return "bad port in \"" + std::string(word) + "\" (1..65535)";
    out.port = static_cast<uint16_t>(port);
  }
  return {};
}

// Lowercases ASCII only, so the duplicate check treats "Hall" and "hall" as one host; other bytes
// pass unchanged.
std::string ToLower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return s;
}

}  // namespace

std::string VenueRoom::AddressText() const {
  return address.host + ":" + std::to_string(address.port);
}

VenueResult ParseVenue(std::string_view text, std::string_view source) {
  VenueResult r;
  // Clears the rooms gathered so far, so a refused file never yields a partial list.
  const auto refuse = [&](int line, const std::string& why) {
    r.rooms.clear();
    r.error = std::string(source) + ":" + std::to_string(line) + ": " + why;
    return r;
  };
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);  // a byte-order mark
  std::map<std::string, int> names, addresses;
  int lineNo = 0;
  while (!text.empty()) {
    ++lineNo;
    const size_t eol = text.find('\n');
    std::string_view line = text.substr(0, eol);
    // The last line may lack '\n'. With eol at npos the whole rest is consumed, and the loop ends.
    text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
    // '#' anywhere cuts the rest of the line, so a room name can never hold '#'.
    if (const size_t hash = line.find('#'); hash != std::string_view::npos)
      line = line.substr(0, hash);
    line = Trim(line);
    if (line.empty()) continue;
    size_t split = line.size();
    while (split > 0 && !IsSpace(line[split - 1])) --split;
    if (split == 0) return refuse(lineNo, "a room needs a name and an address");
    const std::string_view name = Trim(line.substr(0, split));
    const std::string_view word = line.substr(split);
    if (!CleanUtf8(name))
      return refuse(lineNo, "the room name is not UTF-8 text or holds control characters");
    if (name == "." || name == ".." || name.find('/') != std::string_view::npos)
      return refuse(lineNo, "a room name cannot be \".\", \"..\" or hold \"/\" (it names files)");
    if (name.find(',') != std::string_view::npos)
      return refuse(lineNo, "a room name cannot hold \",\" (--only separates names with it)");
    VenueRoom room;
    room.name = std::string(name);
    room.line = lineNo;
    if (const std::string why = ParseAddress(word, room.address); !why.empty())
      return refuse(lineNo, why);
    // The address key lowercases the host but names compare exactly, so "A" and "a" are two rooms,
    // while "Hall:30303" and "hall:30303" are one address.
    const std::string key = ToLower(room.address.host) + ":" + std::to_string(room.address.port);
    if (const auto it = names.find(room.name); it != names.end())
      return refuse(lineNo, "room \"" + room.name + "\" is already named on line " +
                                std::to_string(it->second));
    if (const auto it = addresses.find(key); it != addresses.end())
      return refuse(lineNo, "address " + room.AddressText() + " is already used on line " +
                                std::to_string(it->second));
    // Entries are recorded only after every check passes, so the line numbers in duplicate
    // messages point at an accepted room.
    names.emplace(room.name, lineNo);
    addresses.emplace(key, lineNo);
    r.rooms.push_back(std::move(room));
  }
  // A file with only comments or blank lines is an error as well.
  if (r.rooms.empty()) r.error = std::string(source) + ": no rooms in the venue file";
  return r;
}

VenueResult ReadVenueFile(const std::string& path) {
  std::vector<uint8_t> bytes;
  // A read failure returns the FileError message as it is, without a line number.
  if (const FileError e = ReadFileBytes(path, kMaxVenueFile, bytes)) {
    VenueResult r;
    r.error = e.message;
    return r;
  }
  return ParseVenue(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                    path);
}

// Every name is checked before any room is picked, so one unknown name yields the error and no
// rooms.
VenueResult PickRooms(const std::vector<VenueRoom>& rooms, const std::vector<std::string>& names) {
  VenueResult r;
  for (const std::string& name : names) {
    if (std::none_of(rooms.begin(), rooms.end(),
                     [&](const VenueRoom& room) { return room.name == name; })) {
      r.error = "no room \"" + name + "\" in the venue";
      return r;
    }
  }
  // The walk goes over rooms, not names, so the result keeps file order, and a name listed twice
  // is picked once.
  for (const VenueRoom& room : rooms)
    if (std::find(names.begin(), names.end(), room.name) != names.end()) r.rooms.push_back(room);
  return r;
}

// Example: " a, ,b" gives {"a","b"}, and an empty list gives an empty vector.
std::vector<std::string> SplitRoomList(std::string_view list) {
  std::vector<std::string> out;
  while (true) {
    const size_t comma = list.find(',');
    const std::string_view piece = Trim(list.substr(0, comma));
    if (!piece.empty()) out.emplace_back(piece);
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return out;
}

}  // namespace dsp
