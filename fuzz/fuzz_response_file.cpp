// Arbitrary bytes as a measurement or target file: never a crash, and what is read is a
// response the fitter can take.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "eq/response_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const int minPoints : {dsp::kMinMeasurementPoints, dsp::kMinTargetPoints}) {
    const dsp::ResponseFileResult r = dsp::ParseResponseFile(text, minPoints);
    if (r.Ok() != r.error.empty()) std::abort();
    if (!r.Ok()) {
      if (!r.points.empty()) std::abort();
      if (dsp::ResponseFileErrorText(r, 0).empty()) std::abort();
      continue;
    }
    if (r.points.size() < static_cast<size_t>(minPoints)) std::abort();
    bool inBand = false;
    for (size_t i = 0; i < r.points.size(); ++i) {
      const dsp::ResponsePoint& p = r.points[i];
      if (!(p.frequency > 0) || p.frequency != p.frequency || p.db != p.db) std::abort();
      if (i > 0 && !(p.frequency > r.points[i - 1].frequency)) std::abort();
      inBand = inBand || (p.frequency >= 20 && p.frequency <= 20000);
    }
    if (!inBand) std::abort();
  }
  return 0;
}
