/*
 * Checks the venue file parser and the room picker only through their results. ParseVenue turns
 * text into rooms that carry a name, an address and the source line, or into an error string that
 * begins with the file name and line. PickRooms selects rooms from a parsed list by name, and
 * SplitRoomList turns a comma-separated request into names. Every failing case must leave rooms
 * empty, so a caller can test either the error or the emptiness.
 */
#include "venue/venue_file.h"

#include <gtest/gtest.h>

namespace {

TEST(VenueFile, ReadsNamesWithSpacesCommentsAndPorts) {
  // The address is the last whitespace-separated token and everything before it is the name, so
  // "包厢 1" keeps its inner space. Tabs and runs of spaces both separate the two. A "#" starts a
  // trailing comment, and a CRLF ending is accepted.
  const dsp::VenueResult r = dsp::ParseVenue(
      "\xEF\xBB\xBF# first floor\n"
      "\n"
      "包厢 1\t192.168.1.31   # by the stairs\r\n"
      "   包厢 12    192.168.1.42:4000\n"
      "Lobby bar host.example\n",
      "venue.txt");
  ASSERT_TRUE(r.Ok()) << r.error;
  ASSERT_EQ(r.rooms.size(), 3u);
  EXPECT_EQ(r.rooms[0].name, "包厢 1");
  // When no port is written, the default 30303 is filled in.
  EXPECT_EQ(r.rooms[0].AddressText(), "192.168.1.31:30303");
  EXPECT_EQ(r.rooms[0].line, 3);
  EXPECT_EQ(r.rooms[1].name, "包厢 12");
  EXPECT_EQ(r.rooms[1].AddressText(), "192.168.1.42:4000");
  EXPECT_EQ(r.rooms[1].line, 4);
  EXPECT_EQ(r.rooms[2].name, "Lobby bar");
  // A host name is kept as written, not resolved.
  EXPECT_EQ(r.rooms[2].address.host, "host.example");
}

TEST(VenueFile, RefusesWithTheLineNumber) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"a 10.0.0.1\nb 10.0.0.2\na 10.0.0.3\n", "v.txt:3: room \"a\" is already named on line 1"},
      {"a 10.0.0.1\n\nb 10.0.0.1:30303\n",
       "v.txt:3: address 10.0.0.1:30303 is already used on line 1"},
      {"a Host.lan:5\nb host.LAN:5\n", "v.txt:2: address host.LAN:5 is already used on line 1"},
      {"# only\n10.0.0.1\n", "v.txt:2: a room needs a name and an address"},
      {"a 10.0.0.1:0\n", "v.txt:1: bad port in \"10.0.0.1:0\" (1..65535)"},
      {"a 10.0.0.1:65536\n", "v.txt:1: bad port in \"10.0.0.1:65536\" (1..65535)"},
      {"a 10.0.0.1:\n", "v.txt:1: bad port in \"10.0.0.1:\" (1..65535)"},
      {"a :80\n", "v.txt:1: bad address \":80\" (HOST or HOST:PORT)"},
      {"a host/x\n", "v.txt:1: bad address \"host/x\" (HOST or HOST:PORT)"},
      {"x\n../up 10.0.0.1\n", "v.txt:1: a room needs a name and an address"},
      {"../up 10.0.0.1\n",
       "v.txt:1: a room name cannot be \".\", \"..\" or hold \"/\" (it names files)"},
      {".. 10.0.0.1\n",
       "v.txt:1: a room name cannot be \".\", \"..\" or hold \"/\" (it names files)"},
      {"a,b 10.0.0.1\n", "v.txt:1: a room name cannot hold \",\" (--only separates names with it)"},
      {"ok 10.0.0.1\nbad\xFF name 10.0.0.2\n",
       "v.txt:2: the room name is not UTF-8 text or holds control characters"},
      {"esc\x1b[2J 10.0.0.1\n",
       "v.txt:1: the room name is not UTF-8 text or holds control characters"},
      {"# nothing\n\n", "v.txt: no rooms in the venue file"},
  };
  for (const Case& c : cases) {
    const dsp::VenueResult r = dsp::ParseVenue(c.text, "v.txt");
    EXPECT_EQ(r.error, c.error) << c.text;
    EXPECT_TRUE(r.rooms.empty()) << c.text;
  }
}

TEST(VenueFile, PicksNamedRoomsInFileOrderAndRefusesUnknownOnes) {
  const dsp::VenueResult v =
      dsp::ParseVenue("包厢 1 10.0.0.1\n包厢 2 10.0.0.2\n包厢 3 10.0.0.3\n", "v");
  ASSERT_TRUE(v.Ok());
  // Spaces around names are trimmed and the empty entry from ",," is dropped. The result follows
  // file order, not request order.
  const dsp::VenueResult picked = dsp::PickRooms(v.rooms, dsp::SplitRoomList(" 包厢 3 ,,包厢 1"));
  ASSERT_TRUE(picked.Ok()) << picked.error;
  ASSERT_EQ(picked.rooms.size(), 2u);
  EXPECT_EQ(picked.rooms[0].name, "包厢 1");
  EXPECT_EQ(picked.rooms[1].name, "包厢 3");
  // A single unknown name fails the whole pick.
  const dsp::VenueResult typo = dsp::PickRooms(v.rooms, {"包厢 1", "包厢 4"});
  EXPECT_EQ(typo.error, "no room \"包厢 4\" in the venue");
  EXPECT_TRUE(typo.rooms.empty());
}

}  // namespace
