// .mode preset files: the processor's identity block as it was when the file was written,
// followed by the whole device image.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "protocol/context.h"
#include "util/file_io.h"

namespace dsp {

constexpr int kModeHeaderSize = 60;
constexpr int kModeFileSize = kModeHeaderSize + kImageSize;  // 3578
constexpr uint32_t kModeFileVersion = 20;
// Nothing near this size is a preset: a bigger file is refused before it is parsed.
constexpr size_t kModeFileMaxSize = 64 * 1024;

// Field widths of the identity block: version word, model name, two firmware dates, two spare.
constexpr int kModeModelField = 32, kModeDateField = 11;

enum class ModeFileStatus {
  Ok,
  CannotOpen,    // read: the file could not be opened or read
  TooLarge,      // read: far bigger than any preset
  Truncated,     // read: nothing after the identity block
  WrongVersion,  // read: a whole identity block whose version is another command version
  NotModeFile,   // read: damaged, or some other kind of file
  CannotWrite,   // write: the file could not be written; the previous file is untouched
};

struct ModeFileResult {
  ModeFileStatus status = ModeFileStatus::Ok;
  int errnoValue = 0;     // the system's error code for CannotOpen / CannotWrite, else 0
  std::string message;    // one English line naming the file, empty on success
  std::string reason;     // the message without the file name
  uint32_t version = 0;   // version word found in the file (reads)
  size_t imageBytes = 0;  // image bytes the file supplied; fewer than 3518 for a short file
  bool Ok() const { return status == ModeFileStatus::Ok; }
};

// The identity block of a file, as text.
struct ModeFileHeader {
  uint32_t version = 0;
  std::string modelName, mcuDate, dspDate;
};

struct ModeFileContents {
  ModeFileHeader header;
  DeviceImage image{};    // the file's image bytes over `base`
  size_t imageBytes = 0;  // how many of them came from the file
};

// Pure parse of a file's bytes. Image bytes the file does not hold keep the values of `base`.
ModeFileStatus ParseModeFile(std::span<const uint8_t> bytes, const DeviceImage& base,
                             ModeFileContents& out);

// The 3578 bytes of a file: the identity block of `id` followed by `image`.
std::array<uint8_t, kModeFileSize> BuildModeFile(const Identity& id, const DeviceImage& image);

// Puts the input-source byte of the image into the set the named model has; other models keep
// any value. Returns true when the byte was changed.
bool ApplyInputSourceCheck(std::string_view modelName, DeviceImage& image);

// Copies the filter memory the console keeps into the image, then saves identity and image
// atomically.
ModeFileResult WriteModeFile(DspContext& ctx, const std::string& path);

// Replaces the image and the model with the file's setting, or changes nothing when the file is
// refused. The identity in memory is never touched; the connected model decides the input
// source check.
ModeFileResult ReadModeFile(DspContext& ctx, const std::string& path);
// The same for bytes already in memory; `name` only labels the message.
ModeFileResult ApplyModeFile(DspContext& ctx, std::span<const uint8_t> bytes,
                             const std::string& name);
// The result of a file that could not be read at all (missing, a FIFO, far too big).
ModeFileResult UnreadableModeFile(const FileError& err);
// Fills the reason and message of a result whose bytes (`size` of them) the parser refused.
void ExplainRefusal(ModeFileResult& result, size_t size, const std::string& name);

// What the console shows for a result: caption and text.
struct UserNotice {
  std::string caption, text;
};
// The notice a failed read ends with (the file is not accepted).
constexpr std::string_view kModeFileRefusedText = "Mode file version not support!";
constexpr std::string_view kModeFileRefusedCaption = "Info";
UserNotice CannotWriteNotice(int errnoValue, const std::string& path);
UserNotice CannotOpenNotice(const std::string& path);
// The box for a refused read, in English.
UserNotice ReadRefusedNotice(const ModeFileResult& result, const std::string& path);
// A refusal that means the file is not a usable preset at all (rather than one the system could
// not open, or one of another version).
bool DamagedModeFile(ModeFileStatus status);

}  // namespace dsp
