// Arbitrary bytes as a room-correction filter file: never a crash, and whatever is read fits
// the bank's limits.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "eq/filter_fit.h"
#include "protocol/filter_memory.h"

// Whatever the parser returns is checked against the limits a bank can take, so a file that parses
// but holds unusable values still fails the run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const dsp::FilterFileResult parsed =
      dsp::ParseFilterFile(std::string_view(reinterpret_cast<const char*>(data), size));
  // A refused file must come back with no filters, so nothing from a rejected file can reach the
  // fitter.
  if (!parsed.Ok()) {
    if (!parsed.file.filters.empty()) std::abort();
    return 0;
  }
  // The input size modulo the bank count picks the bank, so different inputs reach every bank.
  const int bank = static_cast<int>(size % dsp::kBankCount);
  const dsp::FitResult r = dsp::FitFilterFile(parsed.file, bank);
  if (static_cast<int>(r.bands.size()) != dsp::ImportableBandCount(bank)) std::abort();
  if (r.lines.size() != parsed.file.filters.size()) std::abort();
  for (const dsp::FittedBand& b : r.bands) {
    // Type 1 bands may reach a Q of about 30 and the others about 2; the negated comparisons also
    // reject NaN values.
    const float maxQ = b.type == 1 ? 30.001f : 2.001f;
    if (b.type < 1 || b.type > 5 || b.frequency < 20 || b.frequency > 20000 || !(b.gain >= -15) ||
        !(b.gain <= 15) || !(b.q >= 0.1f) || !(b.q <= maxQ))
      std::abort();
  }
  // In both languages the report needs at least one line per input filter plus three more.
  for (int language : {0, 1})
    if (dsp::FitReportLines(r, language).size() < r.lines.size() + 3) std::abort();
  return 0;
}
