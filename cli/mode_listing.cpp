/*
 * Turns a preset image into named items for display and comparison: the header's identity fields,
 * one item per parameter-table row decoded through a model, one per EQ band record of each bank,
 * and the room block. ListModeFile parses a file over the built-in default image and hands the
 * result to ListImage, which loads the image into a fresh DspContext and builds the items, each
 * carrying a label, a tab-separated text line and a JSON form. PrintModeListing prints the four
 * sections as text or as one JSON object. ModeDifferences pairs items of two listings by position
 * within each section, and PrintModeDiff also counts raw image bytes that differ.
 */
#include "mode_listing.h"

#include <array>
#include <cmath>
#include <iostream>

#include "cli_util.h"
#include "listing.h"
#include "protocol/context.h"
#include "protocol/model_format.h"

namespace dspctl {
namespace {

// Titles indexed by bank number, used in both the text and JSON forms of each band.
constexpr std::array<const char*, dsp::kBankCount> kBankTitles = {
    "Mic A EQ", "Mic B EQ", "Echo A EQ", "Echo B EQ", "Reverb A EQ", "Reverb B EQ",
    "Music EQ", "CH1 EQ",   "CH2 EQ",    "CH3 EQ",    "CH4 EQ",      "CH5 EQ",
    "CH6 EQ",   "CH7 EQ",   "CH8 EQ",    "Record EQ"};

// Codes 0 to 5 have names; 6 through 21 become "crossover-N" (9 → "crossover-9"); larger codes
// become "unknown-N".
std::string TypeName(int type) {
  static const char* const kNames[] = {"off",       "peaking",   "low-pass",
                                       "high-pass", "low-shelf", "high-shelf"};
  if (type >= 0 && type < 6) return kNames[type];
  if (type <= 21) return "crossover-" + std::to_string(type);
  return "unknown-" + std::to_string(type);
}

std::string Float(float f) {
  return dsp::FormatFloat(f);
}

// JSON has no NaN or infinity, so those become null; the text form keeps FormatFloat's output.
std::string JsonFloat(float f) {
  return std::isfinite(f) ? dsp::FormatFloat(f) : "null";
}

// Four big-endian bytes read as a 32-bit pattern and reinterpreted as a float.
float BeFloat(const uint8_t* p) {
  return dsp::BitsFloat(dsp::ReadBe32(p));
}

void AddIdentity(ModeListing& out, const dsp::ModeFileHeader& h) {
  // The version is a plain number, so its text and JSON forms are the same string.
  out.identity.push_back({"version", std::to_string(h.version), std::to_string(h.version)});
  // The texts are whatever the file holds.
  out.identity.push_back({"model", TerminalText(h.modelName), dsp::JsonString(h.modelName)});
  out.identity.push_back({"mcuDate", TerminalText(h.mcuDate), dsp::JsonString(h.mcuDate)});
  out.identity.push_back({"dspDate", TerminalText(h.dspDate), dsp::JsonString(h.dspDate)});
}

void AddBands(ModeListing& out, const dsp::FilterMemory& filter) {
  for (int bank = 0; bank < dsp::kBankCount; ++bank) {
    for (int band = 0; band < dsp::kBankRecords[bank]; ++band) {
      const dsp::BandRecord r = dsp::LoadBandRecord(&filter[dsp::BandRecordOffset(bank, band)]);
      // Gain is stored in tenths of a dB offset by 15: code 150 → 0 dB, 0 → -15 dB, 270 → 12 dB.
      const float gain = static_cast<float>(r.gainCode) / 10.0f - 15.0f;
      // Q is stored in thousandths: 707 → 0.707.
      const float q = static_cast<float>(r.q1000) / 1000.0f;
      ModeItem item;
      // Label "BANK.BAND", e.g. "7.9" for band 9 of bank 7 ("CH1 EQ").
      item.label = std::to_string(bank) + "." + std::to_string(band);
      // The bank title and one tab come first, so ValueOf in a diff returns the whole "gain=…
      // freq=… q=… type=…" part as the value.
      item.line = std::string(kBankTitles[bank]) + "\tgain=" + Float(gain) +
                  " freq=" + std::to_string(r.freq) + " q=" + Float(q) +
                  " type=" + TypeName(r.type);
      item.json = "{\"bank\":" + std::to_string(bank) +
                  ",\"title\":" + dsp::JsonString(kBankTitles[bank]) +
                  ",\"band\":" + std::to_string(band) + ",\"gainDb\":" + JsonFloat(gain) +
                  ",\"freq\":" + std::to_string(r.freq) + ",\"q\":" + JsonFloat(q) +
                  ",\"type\":" + std::to_string(r.type) +
                  ",\"typeName\":" + dsp::JsonString(TypeName(r.type)) + "}";
      out.bands.push_back(std::move(item));
    }
  }
}

void AddRoom(ModeListing& out, const dsp::FilterMemory& filter) {
  std::string text, json = "[";
  // Eight big-endian floats spaced 4 bytes apart from kRoomLevelsOffset. The text form separates
  // them with spaces; the JSON form is an array.
  for (int n = 0; n < 8; ++n) {
    const float level = BeFloat(&filter[dsp::kRoomLevelsOffset + 4 * n]);
    if (n) {
      text += ' ';
      json += ',';
    }
    text += Float(level);
    json += JsonFloat(level);
  }
  out.room.push_back({"levels", text, json + "]"});
  const std::string settings =
      dsp::HexBytes(std::span(&filter[dsp::kRoomSettingsOffset], dsp::kRoomSettingsSize));
  out.room.push_back({"settings", settings, dsp::JsonString(settings)});
  const float maxBass = BeFloat(&filter[dsp::kMaxBassLevelOffset]);
  out.room.push_back({"maxBassDb", Float(maxBass), JsonFloat(maxBass)});
  // The locate value is the single byte at kLocateOffset.
  const int locate = filter[dsp::kLocateOffset];
  out.room.push_back({"locate", std::to_string(locate), std::to_string(locate)});
}

// A JSON object keyed by item label; a comma follows unless this is the last member of the outer
// object.
void PrintObject(const char* name, const std::vector<ModeItem>& items, bool last) {
  std::cout << "  \"" << name << "\": {";
  for (size_t n = 0; n < items.size(); ++n)
    std::cout << (n ? ", " : "") << dsp::JsonString(items[n].label) << ": " << items[n].json;
  std::cout << "}" << (last ? "\n" : ",\n");
}

// A JSON array of the items' JSON forms; labels are not printed, because the bank and band objects
// carry their own keys.
void PrintArray(const char* name, const std::vector<ModeItem>& items, bool last) {
  std::cout << "  \"" << name << "\": [\n";
  for (size_t n = 0; n < items.size(); ++n)
    std::cout << "    " << items[n].json << (n + 1 < items.size() ? ",\n" : "\n");
  std::cout << "  ]" << (last ? "\n" : ",\n");
}

// Everything after the last tab. A line with no tab gives npos + 1 = 0, which is the whole line.
std::string ValueOf(const std::string& line) {
  return line.substr(line.rfind('\t') + 1);
}

void DiffSection(const char* section, const std::vector<ModeItem>& a,
                 const std::vector<ModeItem>& b, std::vector<ModeDifference>& out) {
  // Both listings come from the same tables, so the items pair up by position; the line's
  // last field is the value, what comes before it (key, kind, bank title) is the same.
  for (size_t n = 0; n < a.size() && n < b.size(); ++n) {
    if (a[n].line == b[n].line) continue;
    out.push_back(
        {section, a[n].label, ValueOf(a[n].line), ValueOf(b[n].line), a[n].json, b[n].json});
  }
}

}  // namespace

void RequireWholeModeFile(const std::string& path) {
  // A throwaway context: only the read's result and byte count matter.
  dsp::DspContext check;
  const dsp::ModeFileResult r = dsp::ReadModeFile(check, path);
  if (!r.Ok()) Fail(r.message);
  // The reported size is header plus image bytes read, compared with the full file size.
  if (r.imageBytes < dsp::kImageSize)
    Fail(path + ": truncated mode file (" + std::to_string(dsp::kModeHeaderSize + r.imageBytes) +
         " bytes, a mode file has " + std::to_string(dsp::kModeFileSize) + ")");
}

ModeListing ListModeFile(const std::string& path) {
  // ReadFile limits how much is read to kModeFileMaxSize.
  const std::vector<uint8_t> bytes = ReadFile(path, dsp::kModeFileMaxSize);
  dsp::ModeFileContents contents;
  // The file is parsed over the default image, so image bytes the file lacks keep their default
  // values.
  switch (dsp::ParseModeFile(bytes, dsp::DefaultImage(), contents)) {
    case dsp::ModeFileStatus::Ok:
      break;
    case dsp::ModeFileStatus::WrongVersion:
      Fail(path + ": unsupported mode file version " + std::to_string(contents.header.version));
    case dsp::ModeFileStatus::Truncated:
      Fail(path + ": truncated mode file");
    default:
      Fail(path + ": not a mode file");
  }
  // A short file is still listed; the warning goes to stderr so stdout stays parseable.
  if (contents.imageBytes < dsp::kImageSize)
    std::cerr << "dspctl: " << path << ": short file, " << contents.imageBytes << " of "
              << dsp::kImageSize << " image bytes; the rest shows the built-in defaults\n";
  return ListImage(contents.header, contents.image);
}

ModeListing ListImage(const dsp::ModeFileHeader& header, const dsp::DeviceImage& image) {
  dsp::DspContext ctx;
  // The image goes into the model and ImageToModel decodes it, so ParameterLine and ParameterJson
  // read the values this image holds.
  ctx.model.SetImage(image);
  ctx.ImageToModel();

  ModeListing out;
  out.image = image;
  AddIdentity(out, header);
  for (const dsp::ParamRow* row : dsp::ParameterTable()) {
    const std::string line = ParameterLine(ctx.model, *row);
    // The label is the name; the line keeps key, kind and value.
    out.parameters.push_back({row->name, line, ParameterJson(ctx.model, *row)});
  }
  // The filter memory is the first kFilterMemorySize bytes of the image, copied into a
  // zero-initialized FilterMemory that band and room offsets index.
  dsp::FilterMemory filter{};
  std::copy_n(image.begin(), dsp::kFilterMemorySize, filter.begin());
  AddBands(out, filter);
  AddRoom(out, filter);
  return out;
}

// JSON form: one object with identity and room as objects, and parameters and bands as arrays.
void PrintModeListing(const ModeListing& l, bool json) {
  if (json) {
    std::cout << "{\n";
    PrintObject("identity", l.identity, false);
    PrintArray("parameters", l.parameters, false);
    PrintArray("bands", l.bands, false);
    PrintObject("room", l.room, true);
    std::cout << "}\n";
    return;
  }
  std::cout << "# identity\n";
  // Identity, band and room lines are printed after their label. A parameter line already starts
  // with its key, so it is printed alone.
  for (const auto& i : l.identity) std::cout << i.label << "\t" << i.line << "\n";
  std::cout << "# parameters\n";
  for (const auto& i : l.parameters) std::cout << i.line << "\n";
  std::cout << "# bands\n";
  for (const auto& i : l.bands) std::cout << i.label << "\t" << i.line << "\n";
  std::cout << "# room\n";
  for (const auto& i : l.room) std::cout << i.label << "\t" << i.line << "\n";
}

std::vector<ModeDifference> ModeDifferences(const ModeListing& a, const ModeListing& b) {
  std::vector<ModeDifference> out;
  DiffSection("identity", a.identity, b.identity, out);
  DiffSection("parameter", a.parameters, b.parameters, out);
  DiffSection("band", a.bands, b.bands, out);
  DiffSection("room", a.room, b.room, out);
  return out;
}

bool PrintModeDiff(const ModeListing& a, const ModeListing& b) {
  const std::vector<ModeDifference> diff = ModeDifferences(a, b);
  for (const ModeDifference& d : diff)
    std::cout << d.section << "\t" << d.label << "\t" << d.a << "\t" << d.b << "\n";
  // Bytes no name covers (spare filter bytes, records outside the table) still count.
  size_t other = 0;
  // Counts every differing byte of the whole image, including bytes that named items cover.
  for (size_t n = 0; n < a.image.size(); ++n) other += a.image[n] != b.image[n];
  // The byte count is printed only when no named item differs; otherwise the named lines already
  // show the difference.
  if (diff.empty() && other) {
    std::cout << "image\tbytes\t" << other << " differ\n";
    return true;
  }
  return !diff.empty();
}

}  // namespace dspctl
