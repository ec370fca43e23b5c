// Room-correction filter files as measurement programs write them: the filter settings text of
// Room EQ Wizard, an Equalizer APO configuration and AutoEq's ParametricEQ.txt. Reading only;
// what the processor makes of the filters is filter_fit.h.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dsp {

enum class FilterFileFormat { Rew, EqualizerApo, AutoEq };
std::string_view FilterFileFormatName(FilterFileFormat format);

// The shapes a filter line can ask for, whatever name the file gives them.
enum class FileFilterKind {
  Peaking,
  LowPass,
  HighPass,
  LowPassFirstOrder,
  HighPassFirstOrder,
  LowShelf,
  HighShelf,
  Notch,
  AllPass,
  BandPass,
  LinkwitzTransform,
  None,  // an unused slot of a REW list
  Unknown,
};

// How a shelf line gives its width besides Q.
enum class ShelfSlope {
  None,       // no slope: Q, BW or nothing
  PerOctave,  // "LSC 12 dB": the shelf's slope in dB per octave (12 dB is S = 1)
  Fixed,      // "LS 6dB", "LS 12dB": a first- or second-order shelf of fixed shape
};

struct FileFilter {
  int line = 0;    // 1-based line of the file
  int number = 0;  // the file's own number, 0 when the line has none
  int list = 1;    // a list whose numbering starts again is a new list, never an overwrite
  bool enabled = true;
  std::string typeText;  // as the file names the type, blanks collapsed: "LS 6dB", "LSC 12 dB"
  FileFilterKind kind = FileFilterKind::Unknown;
  ShelfSlope slopeKind = ShelfSlope::None;
  double slopeDb = 0;
  std::optional<double> frequency, gain, q, bandwidthOctaves;
  std::string problem;  // why the line could not be read completely; empty when it could
};

struct FilterFile {
  FilterFileFormat format = FilterFileFormat::EqualizerApo;
  std::optional<double> preamp;
  std::vector<FileFilter> filters;
  int ignoredLines = 0;  // lines that are neither filters, preamp, comments nor header text
  int firstIgnoredLine = 0;
};

// Filter files are a few kilobytes; anything larger is not one and is refused unread.
constexpr size_t kMaxFilterFileBytes = size_t{1} << 20;

enum class FilterFileError {
  None,
  Empty,
  Binary,
  NoFilterLines,
  OnlyPreamp,
  TooLarge,    // size holds the byte count
  CannotOpen,  // systemText holds the system's reason
  NotRegular,
  CannotRead,
};

struct FilterFileResult {
  FilterFileError code = FilterFileError::None;
  std::string error;  // English text of code; empty on success
  unsigned long long size = 0;
  std::string systemText;
  FilterFile file;
  bool Ok() const { return code == FilterFileError::None; }
};

// The refusal in the console's languages (0 Chinese, 1 English).
std::string FilterFileErrorText(const FilterFileResult& r, int language);

// The format is told by the content, never by the file name. Refuses empty text, binary data,
// text without a single filter line and text above kMaxFilterFileBytes.
FilterFileResult ParseFilterFile(std::string_view text);
// Opens without blocking, refuses what is not a regular file and anything above
// kMaxFilterFileBytes before reading it.
FilterFileResult ReadFilterFile(const std::string& path);

}  // namespace dsp
