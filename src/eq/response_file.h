// Measured responses and target curves as measurement programs write them: Room EQ Wizard's
// "Export measurement as text" (comment lines starting with "*", then frequency, SPL and
// optional phase), two- or three-column .frd/.txt files, and CSV with a header that names the
// frequency and level columns (AutoEq's CSV included). Reading only; fitting the processor's
// bands to them is response_fit.h.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace dsp {

struct ResponsePoint {
  double frequency = 0;  // Hz
  double db = 0;
};

// REW exports with linear spacing reach a few megabytes; anything far above is not a response.
constexpr size_t kMaxResponseFileBytes = size_t{32} << 20;
// A measurement has at least this many points; a target (REW house curves) at least two.
constexpr int kMinMeasurementPoints = 10;
constexpr int kMinTargetPoints = 2;

enum class ResponseFileError {
  None,
  Empty,
  Binary,
  TooLarge,    // size holds the byte count
  CannotOpen,  // systemText holds the system's reason
  NotRegular,
  CannotRead,
  BadLine,    // line, problem and text say where and what
  NoColumns,  // a header without a frequency or a level column; line says which
  NotIncreasing,
  TooFewPoints,
  NothingInBand,  // no point between 20 Hz and 20 kHz
};

// What is wrong with a line of a response file.
enum class LineProblem { None, NotANumber, NotAFrequency, NotALevel, TooFewColumns, ZeroFrequency };

struct ResponseFileResult {
  ResponseFileError code = ResponseFileError::None;
  std::string error;  // English text of the refusal, with its line; empty on success
  int line = 0;       // 1-based line of the refusal, 0 when it concerns the whole file
  LineProblem problem = LineProblem::None;
  std::string text;                // the offending field
  int count = 0;                   // columns found (TooFewColumns) or points read (TooFewPoints)
  int needed = 0;                  // columns or points needed
  double value = 0, previous = 0;  // the frequency refused and the one before it
  unsigned long long size = 0;
  std::string systemText;
  std::vector<ResponsePoint> points;  // frequencies strictly increasing
  bool Ok() const { return code == ResponseFileError::None; }
};

// The refusal in the console's languages (0 Chinese, 1 English), with its line.
std::string ResponseFileErrorText(const ResponseFileResult& r, int language);

// minPoints is kMinMeasurementPoints for a measurement, kMinTargetPoints for a target.
ResponseFileResult ParseResponseFile(std::string_view text, int minPoints);
ResponseFileResult ReadResponseFile(const std::string& path, int minPoints);

}  // namespace dsp
