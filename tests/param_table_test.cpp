#include "protocol/param_table.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

#include "protocol/param_meta.h"
#include "protocol/parameter_model.h"

namespace dsp {
namespace {

TEST(ParamTable, HasTheFixedShape) {
  EXPECT_EQ(ImageRecords().size(), size_t{kImageRecordCount});
  EXPECT_EQ(ParameterTable().size(), size_t{kParameterCount});
  // Records are back to back and end exactly at the end of the image.
  const auto& last = ImageRecords().back();
  EXPECT_EQ(ImageRecords().front().offset, 1422);
  EXPECT_EQ(last.offset + last.Size(), 3518);
  // Ascending group, then index.
  for (size_t n = 1; n < ImageRecords().size(); ++n)
    EXPECT_LT(ImageRecords()[n - 1].key, ImageRecords()[n].key);
}

TEST(ParamTable, NamesAreUniqueAndDotted) {
  std::set<std::string> names;
  for (const ParamRow* row : ParameterTable()) {
    EXPECT_TRUE(names.insert(row->name).second) << row->name;
    EXPECT_NE(row->name.find('.'), std::string::npos);
    EXPECT_EQ(FindParamByName(row->name), row);
  }
  EXPECT_EQ(FindParamByName("mic.master.volume")->key, (ParamKey{1, 14}));
  EXPECT_EQ(FindParamByName("out3.delay.time")->key, (ParamKey{7, 18}));
}

TEST(ParamTable, KeysOutsideTheTable) {
  EXPECT_EQ(FindParam(4, 10), nullptr);  // a coefficient key, not a parameter
  EXPECT_EQ(FindParam(4, 16), nullptr);  // carried in the image only
  EXPECT_EQ(FindParam(4, 17), nullptr);
  EXPECT_EQ(FindParam(4, 38), nullptr);  // Locate: neither table nor image
  EXPECT_EQ(FindParam(300, 1), nullptr);
  ASSERT_NE(FindImageRecord({4, 16}), nullptr);

  const ParamRow* pitch = FindParam(4, 21);
  ASSERT_NE(pitch, nullptr);
  EXPECT_EQ(pitch->kind, ParamKind::Special);
  EXPECT_FALSE(pitch->hasWire);
  EXPECT_FALSE(pitch->HasModel());
}

TEST(ParamTable, RecordCounts) {
  const std::pair<ParamKey, int> counts[] = {
      {{1, 44}, 6},  {{1, 71}, 6}, {{4, 14}, 7},  {{5, 17}, 2},  {{12, 17}, 2}, {{5, 27}, 7},
      {{12, 27}, 7}, {{5, 29}, 6}, {{12, 29}, 6}, {{13, 10}, 7}, {{1, 14}, 1}};
  for (auto [key, n] : counts) EXPECT_EQ(FindImageRecord(key)->count, n);
}

TEST(ParamTable, DynamicsRecordWordsAreExact) {
  const auto autoLevel = MakeDynamicsRecord(0.0f, 4.0f, 60.0f, 600.0f);
  EXPECT_EQ(autoLevel[2], FloatBits(0.75f));
  EXPECT_EQ(autoLevel[5], 0x39B6034Au);
  EXPECT_EQ(autoLevel[6], 0x3811A20Eu);
  const auto comp = MakeDynamicsRecord(0.0f, 30.0f, 1.0f, 100.0f);
  EXPECT_EQ(comp[2], FloatBits(1.0f - 1.0f / 30.0f));
  EXPECT_NEAR(BitsFloat(comp[5]), 0.0206178f, 1e-7);
  EXPECT_NEAR(BitsFloat(comp[6]), 0.000208312f, 1e-9);
  EXPECT_EQ(comp[3], FloatBits(20.0f));
  EXPECT_EQ(comp[4], FloatBits(0.05f));
}

// The multi-value defaults as published, each word to six significant digits.
TEST(ParamTable, DefaultBlocksMatchThePublishedValues) {
  const std::pair<ParamKey, const char*> cases[] = {
      {{1, 38}, "0.000654498"},
      {{1, 44}, "1 1 0.989583 -1.98953 1 1"},
      {{1, 71}, "1 1 0.989583 -1.98953 1 1"},
      {{4, 14}, "0 0 0.75 20 0.05 0.000347162 3.47216e-05"},
      {{4, 17}, "-25"},
      {{5, 17}, "1 0"},
      {{5, 27}, "0 0 0.966667 20 0.05 0.0206178 0.000208318"},
      {{12, 27}, "0 0 0.966667 20 0.05 0.0206178 0.000208318"},
      {{13, 10}, "0 0 0.966667 20 0.05 0.0206178 0.000208318"},
      {{5, 29}, "1 1 0.996081 -1.99606 1 1"},
      {{12, 29}, "1 1 0.996081 -1.99606 1 1"},
  };
  for (const auto& [key, expected] : cases) {
    const ImageRecordSpec* r = FindImageRecord(key);
    ASSERT_NE(r, nullptr);
    std::string text;
    for (int n = 0; n < r->count; ++n) {
      char word[32];
      std::snprintf(word, sizeof word, "%s%.6g", n ? " " : "", BitsFloat(r->defaults[n]));
      text += word;
    }
    EXPECT_EQ(text, expected) << int(key.group) << "." << int(key.index);
  }
}

// Every row has names in both languages that tell it apart from every other row (the edit history
// and the comparison name settings by them); every writable row has a range and a step, and the
// default setting lies inside its range.
TEST(ParamTable, WritableRowsAreDescribed) {
  ParameterModel model;
  model.LoadDefaultImage();
  std::set<std::string> zh, en;
  for (const ParamRow* row : ParameterTable()) {
    const ParamMeta& m = Meta(*row);
    EXPECT_FALSE(m.zh.empty() || m.en.empty()) << row->name;
    EXPECT_TRUE(zh.insert(m.zh).second) << row->name << " " << m.zh;
    EXPECT_TRUE(en.insert(m.en).second) << row->name << " " << m.en;
    if (!Writable(*row)) continue;
    EXPECT_LT(m.minimum, m.maximum) << row->name;
    EXPECT_GT(m.step, 0) << row->name;
    if (row->key == ParamKey{4, 21}) continue;  // the pitch has no model cell of the table's kinds
    const ModelCell cell = model.ModelValue(row->key);
    const bool real = row->kind == ParamKind::Float || row->kind == ParamKind::DelayMs;
    const double value =
        real ? static_cast<double>(cell.AsFloat()) : static_cast<double>(cell.AsInt());
    EXPECT_TRUE(InRange(*row, value)) << row->name << " default " << value;
  }
}

TEST(ParamTable, RangesAndValueTexts) {
  const ParamRow& delay = *FindParamByName("out6.delay.time");
  EXPECT_EQ(RangeText(delay), "1.4..100 ms");
  EXPECT_EQ(ValueText(delay, 2.5), "2.5 ms");
  EXPECT_EQ(DisplayName(delay, 0), "输出6 延时时间");
  EXPECT_EQ(DisplayName(delay, 1), "output 6 delay time");
  const ParamRow& on = *FindParamByName("mic.master.on");
  EXPECT_TRUE(InRange(on, 0));
  EXPECT_TRUE(InRange(on, 100));
  EXPECT_FALSE(InRange(on, 50));
  EXPECT_EQ(RangeText(on), "0..100 in steps of 100");
  const ParamRow& volume = *FindParamByName("mic.master.volume");
  EXPECT_FALSE(InRange(volume, 49.5));  // a hundredths key takes whole numbers
  EXPECT_EQ(ValueText(volume, 40), "40%");
  EXPECT_EQ(ValueText(*FindParamByName("feat.low.freq"), 61), "61 Hz");
  EXPECT_EQ(DisplayName(*FindParamByName("out1.comp"), 1), "output 1 compressor");
}

// docs/parameters.md lists every row; keep it in step with the table.
TEST(ParamTable, DocumentationListsEveryRow) {
  std::ifstream in(std::string(DSP_SOURCE_DIR) + "/docs/parameters.md");
  ASSERT_TRUE(in) << "docs/parameters.md missing";
  std::stringstream text;
  text << in.rdbuf();
  for (const ParamRow* row : ParameterTable()) {
    const std::string line = "| " + std::to_string(row->key.group) + "." +
                             std::to_string(row->key.index) + " | `" + row->name + "` |";
    EXPECT_NE(text.str().find(line), std::string::npos) << "missing: " << line;
  }
}

}  // namespace
}  // namespace dsp
