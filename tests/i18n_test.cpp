/*
 * Checks the language tables. ParseLanguageTable turns GBK bytes in an INI-like layout into texts
 * looked up by dialog and control number, and refuses malformed input as a whole. The directory
 * search decides where the tables are found. The shipped tables are checked against known texts
 * and against their UTF-8 sources. The parse tests pass byte strings under the name t.ini, which
 * starts each error message. ShippedTables loads both languages once for all of its tests.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "i18n/dialog_ids.h"
#include "i18n/language_table.h"
#include "test_support.h"

namespace dsp {
namespace {

namespace fs = std::filesystem;

// Parses bytes that are expected to be valid. On an error it adds a non-fatal failure with the
// message, and it returns the table in either case.
LanguageTable Parse(const std::string& bytes) {
  LanguageTable t;
  const LanguageError e = ParseLanguageTable(bytes, "t.ini", t);
  EXPECT_FALSE(e) << e.message;
  return t;
}

// GBK bytes of 话 (U+8BDD) and 筒 (U+7B52).
const std::string kHua = "\xBB\xB0";
const std::string kTong = "\xCD\xB2";

// Only keys under a String section count, and the section name matches without regard to case or
// inner blanks, so "[ string ]" opens it again. Lines starting with // or ;, even after blanks,
// are skipped. When a key repeats, its first entry wins. A key prefix in lower case still matches.
TEST(LanguageTableParse, ProfileReaderRules) {
  const LanguageTable t = Parse(
      "IDD1_1=before any section\r\n"
      "[String]\r\n"
      "//IDD313_1185=a dialog line, no entry\r\n"
      "  //IDD313_1186=indented dialog line\r\n"
      "; IDD313_1187=comment\r\n"
      "\r\n"
      "IDD313_1068=" +
      kHua + kTong +
      "\r\n"
      "idd313_1069=lower-case key\r\n"
      "  IDD313_1070 =Direct \r\n"  // key trimmed, value keeps its trailing blank
      "IDD313_1068=second entry loses\r\n"
      "IDD313_1071=\r\n"    // empty: no text
      "IDD313_999=a=b\r\n"  // value runs past a second '='
      "IDD313_01072=not a number a lookup forms\r\n"
      "IDD313_x=not a control\r\n"
      "no equals sign\r\n"
      "IDD313_title=Mic page\n"  // LF alone ends a line too
      "[Other]\r\n"
      "IDD313_1080=other section\r\n"
      "[ string ]\r\n"
      "IDD313_1081=the section again\r\n");

  // An empty optional means the lookup finds no text for that control.
  struct Case {
    int control;
    std::optional<std::string> text;
  } cases[] = {
      {1185, std::nullopt},     {1186, std::nullopt}, {1187, std::nullopt},        {1068, "话筒"},
      {1069, "lower-case key"}, {1070, "Direct "},    {1071, std::nullopt},        {999, "a=b"},
      {1072, std::nullopt},     {1080, std::nullopt}, {1081, "the section again"},
  };
  for (const Case& c : cases) EXPECT_EQ(t.Text(313, c.control), c.text) << c.control;
  EXPECT_EQ(t.Title(313), "Mic page");
  EXPECT_EQ(t.Text(1, 1), std::nullopt);
  // A commented-out line leaves no key behind, not even one that keeps the slashes.
  EXPECT_EQ(t.Value("//IDD313_1185"), std::nullopt);
  // Value tells an empty entry apart from a missing one, while Text gives no text for either.
  EXPECT_EQ(t.Value("IDD313_1071"), "");  // present but empty

  // Iteration: numeric order, only keys a lookup by number would find, no empty values.
  const std::vector<std::pair<int, std::string>> want = {{999, "a=b"},
                                                         {1068, "话筒"},
                                                         {1069, "lower-case key"},
                                                         {1070, "Direct "},
                                                         {1081, "the section again"}};
  // The order is numeric, so 999 comes before 1068. Entry 1071 (empty), 1072 (leading zero), 1080
  // (other section) and the non-numeric keys are left out.
  EXPECT_EQ(t.Controls(313), want);
  EXPECT_TRUE(t.Controls(31).empty());  // "IDD31_" is no prefix of "IDD313_..."
}

// A value is cut to its first 999 characters, counted as characters and not as bytes. So 1200
// copies of a two-byte GBK character become 999 decoded characters, and a value of exactly 999 is
// kept whole.
TEST(LanguageTableParse, ValuesAreCutAt999Characters) {
  struct Case {
    std::string unit;     // GBK bytes of one character
    std::string decoded;  // its UTF-8
  } cases[] = {{"a", "a"}, {kHua, "话"}};
  for (const Case& c : cases) {
    std::string line = "[String]\r\nIDD1_1=";
    for (int i = 0; i < 1200; ++i) line += c.unit;
    line += "\r\nIDD1_2=";
    for (int i = 0; i < 999; ++i) line += c.unit;
    const LanguageTable t = Parse(line + "\r\n");
    std::string want;
    for (int i = 0; i < 999; ++i) want += c.decoded;
    EXPECT_EQ(t.Text(1, 1), want) << c.decoded;
    EXPECT_EQ(t.Text(1, 2), want) << c.decoded;
  }
}

// Each case starts from a table that holds IDD9_9=old. An empty table afterwards shows that a
// refused input clears the old contents and adds nothing. Only a fragment of each error message is
// matched.
TEST(LanguageTableParse, MalformedInputIsRefusedWhole) {
  struct Case {
    const char* what;
    std::string bytes;
    const char* error;
  } cases[] = {
      {"no section", "IDD1_1=x\r\n", "t.ini: no [String] section"},
      {"empty file", "", "t.ini: no [String] section"},
      {"binary junk",
       std::string("\x7F"
                   "ELF\x02\x01\x01\0\0\0",
                   10),
       "NUL"},
      {"invalid GBK", "[String]\r\nIDD1_1=\x80\xFF\r\n", "t.ini: line 2 is not GBK text"},
      {"cut-off character", "[String]\r\nIDD1_1=" + kHua.substr(0, 1) + "\r\nIDD1_2=x\r\n",
       "t.ini: line 2 is not GBK text"},
      {"UTF-8 source", "\xEF\xBB\xBF[String]\r\nIDD1_1=x\r\n", "UTF-8"},
  };
  for (const Case& c : cases) {
    LanguageTable t = Parse("[String]\r\nIDD9_9=old\r\n");
    const LanguageError e = ParseLanguageTable(c.bytes, "t.ini", t);
    EXPECT_NE(e.message.find(c.error), std::string::npos) << c.what << ": " << e.message;
    EXPECT_TRUE(t.empty()) << c.what;
  }

  LanguageTable t;
  // A missing file gives an error that names the path followed by the system's error text.
  const LanguageError e = LoadLanguageTable("/nonexistent/chinese.ini", t);
  EXPECT_NE(e.message.find("/nonexistent/chinese.ini: No such file"), std::string::npos)
      << e.message;
}

TEST(LanguageFiles, SearchOrderAndClearErrorWhenMissing) {
  // Lang next to the program comes first. The second place lies under the program's parent prefix
  // and ends in dsp-console, and so does the last.
  const std::vector<std::string> dirs = LanguageSearchDirectories("/opt/dsp/bin");
  ASSERT_GE(dirs.size(), 2u);
  EXPECT_EQ(dirs[0], "/opt/dsp/bin/lang");
  EXPECT_EQ(dirs[1].rfind("/opt/dsp/", 0), 0u) << dirs[1];
  EXPECT_TRUE(dirs[1].ends_with("/dsp-console")) << dirs[1];
  EXPECT_TRUE(dirs.back().ends_with("/dsp-console")) << dirs.back();

  // A folder counts only when it holds both tables.
  const test::ScratchDir scratch("i18n_test");
  ASSERT_TRUE(scratch.Ok());
  const fs::path tmp = scratch.Path();
  // Half holds only chinese.ini, so the search passes over it. Full holds both tables, so it is
  // chosen with no error.
  fs::create_directories(tmp / "half");
  fs::create_directories(tmp / "full");
  std::ofstream(tmp / "half" / "chinese.ini") << "[String]\r\n";
  std::ofstream(tmp / "full" / "chinese.ini") << "[String]\r\n";
  std::ofstream(tmp / "full" / "english.ini") << "[String]\r\n";
  const std::string half = (tmp / "half").string(), full = (tmp / "full").string();
  std::string dir;
  EXPECT_FALSE(FindLanguageDirectoryAmong({half, full}, dir));
  EXPECT_EQ(dir, full);
  // When no folder qualifies, the message lists every folder tried, in order, and dir is left
  // empty even though it held full before.
  const LanguageError e = FindLanguageDirectoryAmong({half, "/nonexistent"}, dir);
  EXPECT_EQ(e.message, "language tables not found (looked in " + half + ", /nonexistent)");
  EXPECT_TRUE(dir.empty());

  // Only 1 maps to English; 0 and any other value, such as 7, give Chinese.
  EXPECT_EQ(UiLanguageFromInt(1), UiLanguage::English);
  EXPECT_EQ(UiLanguageFromInt(0), UiLanguage::Chinese);
  EXPECT_EQ(UiLanguageFromInt(7), UiLanguage::Chinese);
}

// ---- The shipped tables, found where the programs of the build tree find them. ----

class ShippedTables : public ::testing::Test {
 protected:
  // Runs once for the whole suite, and a failed assertion here fails every test in it. Each table
  // is stored at its enumerator's integer value, and Zh and En read slots 0 and 1.
  static void SetUpTestSuite() {
    std::string dir;
    const LanguageError found = FindLanguageDirectory(dir, DSP_BINARY_DIR "/bin");
    ASSERT_FALSE(found) << found.message;
    ASSERT_EQ(dir, DSP_BINARY_DIR "/bin/lang");
    for (UiLanguage l : {UiLanguage::Chinese, UiLanguage::English}) {
      const LanguageError e = LoadLanguage(l, dir, tables_[static_cast<int>(l)]);
      ASSERT_FALSE(e) << e.message;
    }
  }
  static const LanguageTable& Zh() { return tables_[0]; }
  static const LanguageTable& En() { return tables_[1]; }
  static inline LanguageTable tables_[2];
};

// A control of 0 reads the dialog's caption through Title. Texts are compared exactly as the
// tables hold them, including mixed-language ones and the trailing blank of "Direct ".
TEST_F(ShippedTables, KnownTextsInBothLanguages) {
  struct Case {
    int dialog, control;  // control 0: the caption
    const char* zh;
    const char* en;
  } cases[] = {
      {313, 1068, "话筒通道A", "Mic CH A"},  // the microphone/music page's first view button
      {335, 0, "机器设置", "Machine Set"},
      {335, 1190, "随开关机保存", "By power"},
      {346, 1005, "阀(阈)", "Threshold"},
      {512, 0, "音源设置", "Source setting"},
      {333, 1293, "开关", "ON"},
      {372, 0, "学习中……", "Learning"},
      {385, 1054, "相位180°", "Phase 180°"},
      {335, 1194, "输出至SL/SR和SBL/SBR", "Route to SL/SR和SBL/SBR"},
      {522, 1123, "直达声音量", "Direct "},
      {515, 1021,
       "当检测到话筒信号时，超低音量自动调节成所设置的超低比例，1秒之后，超低音量逐渐恢复成正常比"
       "例",
       "When detected mic level,the SUB vol is auto decay."},
  };
  for (const Case& c : cases) {
    const auto zh = c.control ? Zh().Text(c.dialog, c.control) : Zh().Title(c.dialog);
    const auto en = c.control ? En().Text(c.dialog, c.control) : En().Title(c.dialog);
    EXPECT_EQ(zh, c.zh) << c.dialog << "_" << c.control;
    EXPECT_EQ(en, c.en) << c.dialog << "_" << c.control;
  }
}

TEST_F(ShippedTables, KeyInOneTableOnly) {
  // The compressor page's last three output tabs have Chinese texts only: after a switch to
  // English they keep the Chinese text they show.
  for (int control : {1077, 1078, 1079}) {
    EXPECT_TRUE(Zh().Text(346, control).has_value()) << control;
    EXPECT_EQ(En().Text(346, control), std::nullopt) << control;
  }
  // Otherwise the English table labels nothing the Chinese one leaves alone.
  for (int dialog = 1; dialog < 1000; ++dialog) {
    for (const auto& [control, text] : En().Controls(dialog)) {
      EXPECT_TRUE(Zh().Text(dialog, control).has_value()) << dialog << "_" << control;
    }
  }
}

// (That every window the console labels has texts is checked with the windows' registrations.)
TEST_F(ShippedTables, RemoteWindowTexts) {
  EXPECT_EQ(Zh().Controls(373).size(), 28u);  // 25 key buttons, load, save, apply
}

// Every entry of the GBK table decodes to exactly the text of its UTF-8 source.
TEST_F(ShippedTables, DecodeToTheirUtf8Sources) {
  // Lines starting with // or having no = are skipped, as the parser skips them. The rest is split
  // at the first =, so a value may contain more. Counting the compared entries against size()
  // catches a key repeated in the source, since the table keeps it only once.
  for (const auto& [name, table] : {std::pair{"chinese", &Zh()}, std::pair{"english", &En()}}) {
    std::ifstream in(std::string(DSP_SOURCE_DIR "/data/lang/src/") + name + ".utf8.ini");
    ASSERT_TRUE(in) << name;
    std::string line;
    size_t entries = 0;
    while (std::getline(in, line)) {
      const size_t eq = line.find('=');
      if (line.starts_with("//") || eq == std::string::npos) continue;
      EXPECT_EQ(table->Value(line.substr(0, eq)), line.substr(eq + 1)) << name << ": " << line;
      ++entries;
    }
    EXPECT_EQ(table->size(), entries) << name << ": duplicate keys in the source";
  }
}

}  // namespace
}  // namespace dsp
