// A venue: the processors of one house, one room per line of a plain text file.
//
//   # rooms of the first floor
//   包厢 1     192.168.1.31
//   包厢 12    192.168.1.42:30303
//
// A line is a room name, white space and an address (HOST or HOST:PORT, port 30303 when none is
// given); the name is everything before the last word, so it may hold spaces. `#` starts a
// comment, blank lines are skipped. A name or an address used twice is refused with both line
// numbers: two rows for one processor would fight over its single connection.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "link/net_transport.h"

namespace dsp {

struct VenueRoom {
  std::string name;  // UTF-8, trimmed; safe as a file name (no '/', no control characters)
  NetAddress address;
  int line = 0;                     // where the file names it, from 1
  std::string AddressText() const;  // "HOST:PORT"
};

struct VenueResult {
  std::vector<VenueRoom> rooms;  // in file order; empty when refused
  std::string error;             // "FILE:LINE: reason", one line; empty when read
  bool Ok() const { return error.empty(); }
};

// `source` names the text in the error ("venue.txt"); the line number follows it.
VenueResult ParseVenue(std::string_view text, std::string_view source);
// Reads a regular file of at most 1 MB.
VenueResult ReadVenueFile(const std::string& path);

// The rooms named in `names`, in the file's order. A name the venue does not have is refused
// (error set, nothing picked): a typo must not shrink the run silently.
VenueResult PickRooms(const std::vector<VenueRoom>& rooms, const std::vector<std::string>& names);

// "a,b,c" -> {"a","b","c"}, each trimmed; empty pieces are dropped.
std::vector<std::string> SplitRoomList(std::string_view list);

}  // namespace dsp
