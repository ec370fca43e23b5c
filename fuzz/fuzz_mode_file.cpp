// Arbitrary bytes as a .mode file: never a crash, and a refused file never touches the image.
#include <cstdint>
#include <cstdlib>

#include "presets/mode_file.h"

namespace {
const char* const kModels[] = {"QM482", "PV482MC", "QM516", "KX07", "Unknown", "hb4.3mb"};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static dsp::DspContext ctx;
  dsp::Identity id;
  id.modelName = kModels[size % (sizeof kModels / sizeof kModels[0])];
  id.commandVersion = 20;
  ctx.identity.Set(id);
  ctx.LoadDefaultImage();
  const dsp::DeviceImage before = ctx.model.Image();
  const auto result = dsp::ApplyModeFile(ctx, {data, size}, "fuzz.mode");
  if (!result.Ok() && ctx.model.Image() != before) std::abort();
  if (result.Ok() && result.imageBytes + dsp::kModeHeaderSize > size) std::abort();
  return 0;
}
