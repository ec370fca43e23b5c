#include "presets/mode_file.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <vector>

#include "protocol/param_keys.h"
#include "protocol/processor_models.h"
#include "util/file_io.h"

namespace dsp {
namespace {

constexpr int kVersionOffset = 0, kModelOffset = 4;
constexpr int kMcuOffset = kModelOffset + kModeModelField;  // 36
constexpr int kDspOffset = kMcuOffset + kModeDateField;     // 47

// The input-source byte: the last value byte of its record.
size_t InputSourceOffset() {
  const ImageRecordSpec* r = FindImageRecord(key::kInputSource);
  return size_t{r->offset} + r->Size() - 1;
}

std::string Field(std::span<const uint8_t> bytes, int offset, int width) {
  const auto* p = reinterpret_cast<const char*>(bytes.data() + offset);
  return std::string(p, strnlen(p, static_cast<size_t>(width)));
}

void PutField(uint8_t* at, int width, const std::string& text) {
  // Always leave room for the terminating zero.
  std::memcpy(at, text.data(), std::min(text.size(), static_cast<size_t>(width - 1)));
}

uint32_t ReadLe32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

}  // namespace

bool ApplyInputSourceCheck(std::string_view modelName, DeviceImage& image) {
  const std::optional<models::SourceRule> rule = models::InputSourceRule(modelName);
  if (!rule) return false;
  uint8_t& source = image[InputSourceOffset()];
  if (std::find(rule->allowed.begin(), rule->allowed.end(), source) != rule->allowed.end())
    return false;
  source = rule->fallback;
  return true;
}

ModeFileStatus ParseModeFile(std::span<const uint8_t> bytes, const DeviceImage& base,
                             ModeFileContents& out) {
  if (bytes.size() > kModeFileMaxSize) return ModeFileStatus::TooLarge;
  // A file too short for its version word reads as a zero version, as the zero-filled block
  // would; one that ends within or right after the identity block carries no setting at all.
  std::array<uint8_t, kModeHeaderSize> header{};
  std::copy_n(bytes.begin(), std::min<size_t>(bytes.size(), header.size()), header.begin());
  out.header.version = ReadLe32(&header[kVersionOffset]);
  if (out.header.version != kModeFileVersion) {
    // A command version is one byte on the wire, so a preset of another version has a small
    // version word; anything else, or a file without a whole identity block, was never one.
    const bool otherVersion = bytes.size() >= static_cast<size_t>(kModeHeaderSize) &&
                              out.header.version >= 1 && out.header.version <= 0xFF;
    return otherVersion ? ModeFileStatus::WrongVersion : ModeFileStatus::NotModeFile;
  }
  if (bytes.size() <= kModeHeaderSize) return ModeFileStatus::Truncated;
  out.header.modelName = Field(header, kModelOffset, kModeModelField);
  out.header.mcuDate = Field(header, kMcuOffset, kModeDateField);
  out.header.dspDate = Field(header, kDspOffset, kModeDateField);
  out.image = base;
  out.imageBytes = std::min<size_t>(bytes.size() - kModeHeaderSize, kImageSize);
  std::copy_n(bytes.begin() + kModeHeaderSize, out.imageBytes, out.image.begin());
  return ModeFileStatus::Ok;
}

std::array<uint8_t, kModeFileSize> BuildModeFile(const Identity& id, const DeviceImage& image) {
  std::array<uint8_t, kModeFileSize> file{};
  const auto version = static_cast<uint32_t>(id.commandVersion);
  for (int n = 0; n < 4; ++n) file[kVersionOffset + n] = static_cast<uint8_t>(version >> (8 * n));
  PutField(&file[kModelOffset], kModeModelField, id.modelName);
  PutField(&file[kMcuOffset], kModeDateField, id.mcuDate);
  PutField(&file[kDspOffset], kModeDateField, id.dspDate);
  std::copy(image.begin(), image.end(), file.begin() + kModeHeaderSize);
  return file;
}

ModeFileResult WriteModeFile(DspContext& ctx, const std::string& path) {
  // The file carries the bands and room settings as they are being edited; the image keeps the
  // processor's own values past them: a read, save, load and write round trip gives the
  // processor back its setting.
  ctx.model.FilterEditsToImage();
  const auto file = BuildModeFile(ctx.identity.Get(), ctx.model.Image());
  ModeFileResult result;
  if (FileError err = WriteFileAtomic(path, std::vector<uint8_t>(file.begin(), file.end()))) {
    result.status = ModeFileStatus::CannotWrite;
    result.errnoValue = err.errnoValue;
    result.message = err.message;
    result.reason = err.reason;
  }
  return result;
}

ModeFileResult UnreadableModeFile(const FileError& err) {
  ModeFileResult result;
  result.status =
      err.problem == FileProblem::TooLarge ? ModeFileStatus::TooLarge : ModeFileStatus::CannotOpen;
  result.errnoValue = err.errnoValue;
  result.message = err.message;
  result.reason = err.reason;
  return result;
}

ModeFileResult ReadModeFile(DspContext& ctx, const std::string& path) {
  std::vector<uint8_t> bytes;
  if (FileError err = ReadFileBytes(path, kModeFileMaxSize, bytes)) return UnreadableModeFile(err);
  return ApplyModeFile(ctx, bytes, path);
}

void ExplainRefusal(ModeFileResult& result, size_t size, const std::string& name) {
  switch (result.status) {
    case ModeFileStatus::Ok:
      return;
    case ModeFileStatus::WrongVersion:
      result.reason = "unsupported mode file version " + std::to_string(result.version);
      break;
    case ModeFileStatus::Truncated:
      result.reason = "truncated mode file (" + std::to_string(size) +
                      " bytes, no setting after the identity block)";
      break;
    case ModeFileStatus::TooLarge:
      result.reason = "too large for a mode file (" + std::to_string(size) + " bytes)";
      break;
    case ModeFileStatus::NotModeFile:
      result.reason = "damaged or not a mode file";
      break;
    default:
      result.reason = "not a mode file";
      break;
  }
  result.message = name + ": " + result.reason;
}

ModeFileResult ApplyModeFile(DspContext& ctx, std::span<const uint8_t> bytes,
                             const std::string& name) {
  ModeFileResult result;
  // Parse into a copy: the image in memory changes only when the whole file is accepted.
  ModeFileContents contents;
  result.status = ParseModeFile(bytes, ctx.model.Image(), contents);
  result.version = contents.header.version;
  ExplainRefusal(result, bytes.size(), name);
  if (!result.Ok()) return result;
  ApplyInputSourceCheck(ctx.identity.Get().modelName, contents.image);
  ctx.model.SetImage(contents.image);
  ctx.ImageToModel();
  result.imageBytes = contents.imageBytes;
  return result;
}

UserNotice CannotWriteNotice(int errnoValue, const std::string& path) {
  std::string text = "Errcode=" + std::to_string(errnoValue) + ",Can't write to file:\n" + path +
                     "\nProbaby it is write protected.";
  if (text.size() > 512) text.resize(512);
  return {"Can't write to file", text};
}

UserNotice CannotOpenNotice(const std::string& path) {
  return {"Can't open file", "Can't open file:\n" + path};
}

bool DamagedModeFile(ModeFileStatus status) {
  return status == ModeFileStatus::NotModeFile || status == ModeFileStatus::Truncated;
}

UserNotice ReadRefusedNotice(const ModeFileResult& result, const std::string& path) {
  // Only a file of another version gets the version notice; a folder, a special file or one far
  // too big is named with what is wrong with it.
  if (result.status == ModeFileStatus::WrongVersion)
    return {std::string(kModeFileRefusedCaption), std::string(kModeFileRefusedText)};
  UserNotice notice = CannotOpenNotice(path);
  notice.text += "\n" + result.reason;
  return notice;
}

}  // namespace dsp
