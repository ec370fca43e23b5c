// Settings and file helpers shared by the backup tests of the core and of the console.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "protocol/filter_memory.h"
#include "protocol/param_keys.h"
#include "protocol/param_table.h"

namespace dsp::test {

// A setting that differs from every other slot's in many places; its input source (2) is one a
// QM482 has, so no check changes it on the way in.
inline DeviceImage SlotSetting(uint8_t seed) {
  DeviceImage image = DefaultImage();
  for (size_t n = 0; n < image.size(); n += 7) image[n] = static_cast<uint8_t>(n * 11 + seed);
  const ImageRecordSpec* source = FindImageRecord(key::kInputSource);
  image[source->WireOffset() + 4u * source->count - 1u] = 0x02;
  return image;
}

// A whole file's bytes; empty when it cannot be read.
inline std::vector<uint8_t> FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace dsp::test
