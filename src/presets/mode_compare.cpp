/*
 * Compares the console's setting with a preset file's image and takes chosen file values. The
 * file's image is loaded into a separate DspContext, so its model values are formatted by the same
 * code as the console's. Bands and room items are compared byte by byte in filter memory.
 * TakeFileValues replays each chosen difference through the ordinary writes inside one
 * EditGesture. It runs the room hook once at the end when the room settings block was taken.
 */
#include "presets/mode_compare.h"

#include <algorithm>
#include <memory>

#include "eq/eq_banks.h"
#include "protocol/model_format.h"
#include "protocol/write_path.h"
#include "util/file_io.h"

namespace dsp {
namespace {

// TakeParameter sends this record with a count of one, not its record's count.
constexpr ParamKey kPitchRecord{4, 21};

// Any group not listed here falls to Output.
SettingArea AreaOfGroup(int group) {
  switch (group) {
    case 1:
      return SettingArea::Microphone;
    case 2:
      return SettingArea::Echo;
    case 3:
      return SettingArea::Reverb;
    case 4:
      return SettingArea::Music;
    case 13:
      return SettingArea::Record;
    case 14:
      return SettingArea::Features;
    default:
      return SettingArea::Output;
  }
}

// Banks 0–1 are microphone, 2–3 echo and 4–5 reverb; the music and record banks are named by
// constant, and every other bank is Output.
SettingArea AreaOfBank(int bank) {
  if (bank <= 1) return SettingArea::Microphone;
  if (bank <= 3) return SettingArea::Echo;
  if (bank <= 5) return SettingArea::Reverb;
  if (bank == kMusicBank) return SettingArea::Music;
  if (bank == kRecordBank) return SettingArea::Record;
  return SettingArea::Output;
}

// The text comes from the decoded record, while CompareWithImage finds a band difference by
// comparing raw bytes.
std::string BandText(const uint8_t* at) {
  const DecodedBand b = DecodeBandRecord(LoadBandRecord(at));
  return "gain=" + FormatFloat(b.gain) + " freq=" + std::to_string(b.frequency) +
         " q=" + FormatFloat(b.q) + " type=" + std::to_string(b.type);
}

struct RoomItem {
  std::string name;
  uint16_t offset, length;
};

// Each output's level on its own, as the room page writes them, then the other room bytes.
std::vector<RoomItem> RoomItems() {
  std::vector<RoomItem> items;
  for (int ch = 0; ch < 8; ++ch)
    items.push_back({"level.ch" + std::to_string(ch + 1),
                     static_cast<uint16_t>(kRoomLevelsOffset + 4 * ch), 4});
  items.push_back({"settings", kRoomSettingsOffset, kRoomSettingsSize});
  items.push_back({"maxBassDb", kMaxBassLevelOffset, 4});
  items.push_back({"locate", kLocateOffset, 1});
  return items;
}

// A four-byte item reads as big-endian float bits and a one-byte item as a number; the settings
// block shows as hex.
std::string RoomText(const uint8_t* at, const RoomItem& item) {
  if (item.length == 4) return FormatFloat(BitsFloat(ReadBe32(at)));
  if (item.length == 1) return std::to_string(at[0]);
  return HexBytes(std::span(at, item.length));
}

// The file's setting as the console would hold it after loading the file.
std::unique_ptr<DspContext> FileContext(const DeviceImage& file) {
  auto c = std::make_unique<DspContext>();
  c->model.SetImage(file);
  c->model.ImageToModel();
  return c;
}

// Keys without an image record are skipped. A record with a model cell goes through SetParameter
// with the file's model value: as a double for Float and DelayMs, otherwise as an int. Any other
// record copies the file's model cell into the console and sends the record's raw bytes from the
// file image.
void TakeParameter(DspContext& ctx, const DspContext& fileCtx, const DeviceImage& file,
                   ParamKey key) {
  const ImageRecordSpec* record = FindImageRecord(key);
  if (!record) return;
  if (record->HasModel()) {
    // An edit of the value: the model value goes through the parameter's own conversion.
    const ModelCell cell = fileCtx.model.ModelValue(key);
    if (record->kind == ParamKind::Float || record->kind == ParamKind::DelayMs)
      SetParameter(ctx, key.group, key.index, static_cast<double>(cell.AsFloat()));
    else
      SetParameter(ctx, key.group, key.index, cell.AsInt());
    return;
  }
  // Records the pages write whole: the file's values, and the model values derived from them.
  ctx.model.SetModelValue(key, fileCtx.model.ModelValue(key));
  const int count = key == kPitchRecord ? 1 : record->count;
  WriteRawParameter(ctx, key.group, key.index, &file[record->WireOffset()], count);
}

// Updates the console's filter memory first, then sends the same bytes from the file to the
// processor.
void TakeFilterBytes(DspContext& ctx, const DeviceImage& file, uint16_t offset, uint16_t length) {
  ctx.model.WriteFilter(offset, std::span(&file[offset], length));
  WriteMemory(ctx, offset, static_cast<uint8_t>(length), &file[offset]);
}

}  // namespace

ModeFileResult ReadModeImage(const DspContext& ctx, const std::string& path, DeviceImage& image) {
  ModeFileResult result;
  std::vector<uint8_t> bytes;
  // A read error returns before any parsing, and the caller's image stays as it was.
  if (FileError err = ReadFileBytes(path, kModeFileMaxSize, bytes)) return UnreadableModeFile(err);
  DeviceImage base = ctx.model.Image();
  const FilterMemory filter = ctx.model.Filter();
  // The whole filter memory is laid over the image start, so bytes a short file lacks take the
  // console's edited values and compare equal.
  std::copy(filter.begin(), filter.end(), base.begin());
  ModeFileContents contents;
  result.status = ParseModeFile(bytes, base, contents);
  result.version = contents.header.version;
  ExplainRefusal(result, bytes.size(), path);
  // On refusal ExplainRefusal has already filled the reason and message, and the image is not
  // touched.
  if (result.Ok()) {
    image = contents.image;
    result.imageBytes = contents.imageBytes;
  }
  return result;
}

std::vector<SettingDifference> CompareWithImage(const DspContext& ctx, const DeviceImage& file) {
  const std::unique_ptr<DspContext> fileCtx = FileContext(file);
  std::vector<SettingDifference> out;
  // Parameters are compared by their formatted text, so a raw difference that formats the same is
  // not listed.
  for (const ParamRow* row : ParameterTable()) {
    const FormattedValue mine = FormatModelValue(ctx.model, *row);
    const FormattedValue theirs = FormatModelValue(fileCtx->model, *row);
    if (mine.text == theirs.text) continue;
    SettingDifference d;
    d.kind = SettingDifference::Kind::Parameter;
    d.area = AreaOfGroup(row->key.group);
    d.key = row->key;
    d.name = row->name;
    d.current = mine.text;
    d.file = theirs.text;
    out.push_back(std::move(d));
  }
  const FilterMemory filter = ctx.model.Filter();
  for (int bank = 0; bank < kBankCount; ++bank)
    for (int band = 0; band < kBankRecords[bank]; ++band) {
      const uint16_t at = BandRecordOffset(bank, band);
      // Both sides are compared at the same offset over kBandRecordSize bytes.
      if (std::equal(&filter[at], &filter[at] + kBandRecordSize, &file[at])) continue;
      SettingDifference d;
      d.kind = SettingDifference::Kind::Band;
      d.area = AreaOfBank(bank);
      d.bank = bank;
      d.band = band;
      d.name = std::to_string(bank) + "." + std::to_string(band);
      d.current = BandText(&filter[at]);
      d.file = BandText(&file[at]);
      out.push_back(std::move(d));
    }
  for (const RoomItem& item : RoomItems()) {
    if (std::equal(&filter[item.offset], &filter[item.offset] + item.length, &file[item.offset]))
      continue;
    SettingDifference d;
    d.kind = SettingDifference::Kind::Room;
    // The max-bass level is grouped under Features; every other room item is under Room.
    d.area = item.offset == kMaxBassLevelOffset ? SettingArea::Features : SettingArea::Room;
    d.offset = item.offset;
    d.length = item.length;
    d.name = item.name;
    d.current = RoomText(&filter[item.offset], item);
    d.file = RoomText(&file[item.offset], item);
    out.push_back(std::move(d));
  }
  return out;
}

void TakeFileValues(DspContext& ctx, const DeviceImage& file,
                    std::span<const SettingDifference> differences) {
  const std::unique_ptr<DspContext> fileCtx = FileContext(file);
  // The gesture lasts until the function returns, so every write below becomes one history step.
  const EditGesture gesture(ctx.history);
  bool room = false;
  for (const SettingDifference& d : differences) {
    switch (d.kind) {
      case SettingDifference::Kind::Parameter:
        TakeParameter(ctx, *fileCtx, file, d.key);
        break;
      case SettingDifference::Kind::Band: {
        const uint16_t at = BandRecordOffset(d.bank, d.band);
        // The band's coefficients are sent before its filter-memory bytes are stored and written.
        SendBandCoefficients(ctx, d.bank, d.band, LoadBandRecord(&file[at]));
        TakeFilterBytes(ctx, file, at, kBandRecordSize);
        break;
      }
      case SettingDifference::Kind::Room:
        TakeFilterBytes(ctx, file, d.offset, d.length);
        // The max-bass item also copies the file's model cell {1, 44} into the console.
        if (d.offset == kMaxBassLevelOffset)
          ctx.model.SetModelValue({1, 44}, fileCtx->model.ModelValue({1, 44}));
        room |= d.offset == kRoomSettingsOffset;
        break;
    }
  }
  // The room page keeps its own reading of the settings bytes.
  if (room) ctx.RunRoomSettingsHook();
}

}  // namespace dsp
