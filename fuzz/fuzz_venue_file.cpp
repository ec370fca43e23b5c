// Arbitrary bytes as a venue file: never a crash, and every room read is one the commands can
// use as a file name and connect to.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string_view>

#include "venue/venue_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const dsp::VenueResult r =
      dsp::ParseVenue(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz");
  if (r.Ok() == r.rooms.empty()) std::abort();
  std::set<std::string> names, addresses;
  for (const dsp::VenueRoom& room : r.rooms) {
    if (room.name.empty() || room.name.find('/') != std::string::npos || room.name == "." ||
        room.name == ".." || room.address.host.empty() || room.address.port == 0)
      std::abort();
    if (!names.insert(room.name).second || !addresses.insert(room.AddressText()).second)
      std::abort();
  }
  return 0;
}
