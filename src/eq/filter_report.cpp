// The fit report in words, Chinese and English.
#include <cstdarg>
#include <cstdio>
#include <string>

#include "eq/eq_banks.h"
#include "eq/filter_fit.h"

namespace dsp {
namespace {

// Language 0 picks the Chinese text; any other value picks the English one.
struct Text {
  const char* zh;
  const char* en;
  const char* In(int language) const { return language == 0 ? zh : en; }
};

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Output longer than the 511 characters the buffer holds is cut off by vsnprintf.
std::string Format(const char* format, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  return buf;
}

// The formats below are fixed texts of this file; the compiler cannot see that through the
// language switch.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
template <typename... A>
std::string Say(const Text& t, int language, A... args) {
  return Format(t.In(language), args...);
}
#pragma GCC diagnostic pop

// Indexed by the band type code, so the order must follow those codes; BandText prints "?" for
// types outside 0..5.
constexpr Text kTypeNames[] = {{"关闭", "OFF"}, {"参量", "PEQ"}, {"低通", "LP"},
                               {"高通", "HP"},  {"低架", "LS"},  {"高架", "HS"}};

// Low- and high-pass bands print no gain, since the fit gives them none, e.g. "LP 80 Hz Q 0.707".
std::string BandText(const FittedBand& b, int language) {
  const char* name = b.type >= 0 && b.type <= 5 ? kTypeNames[b.type].In(language) : "?";
  if (b.type == kEqLowPass || b.type == kEqHighPass)
    return Format("%s %d Hz Q %.3f", name, b.frequency, double{b.q});
  return Format("%s %d Hz %+.1f dB Q %.3f", name, b.frequency, double{b.gain}, double{b.q});
}

std::string NoteText(const FitChange& c, int language) {
  // Indexed by FitNote, so the entries must stay in the enum's order, one per note.
  static const Text kNotes[] = {
      {"带宽 %g 倍频程得 Q %.5g", "BW %g oct gives Q %.5g"},
      {"斜率 %g dB/倍频程得 Q %.5g", "slope %g dB/oct gives Q %.5g"},
      {"未给出 Q：取巴特沃斯 Q %.3f", "no Q given: Butterworth Q %.3f"},
      {"未给出宽度：斜率 %g 得 Q %.5g", "no width given: shelf slope %g gives Q %.5g"},
      {"频率 %g Hz 取整为 %g Hz", "frequency %g Hz rounded to %g Hz"},
      {"频率 %g Hz 限制为 %g Hz", "frequency %g Hz limited to %g Hz"},
      {"增益 %g dB 取整为 %.1f dB", "gain %g dB rounded to %.1f dB"},
      {"增益 %g dB 限制为 %+.1f dB", "gain %g dB limited to %+.1f dB"},
      {"增益 %g dB 已舍去（通滤波器没有增益）",
       "gain %g dB dropped (a pass filter has no gain here)"},
      {"Q %.5g 取整为 %.3f", "Q %.5g rounded to %.3f"},
      {"Q %.5g 限制为 %.3f", "Q %.5g limited to %.3f"},
      {"固定 %g dB 搁架：改为最接近的二阶搁架（Q %.5g）",
       "fixed %g dB shelf made as the nearest second-order shelf (Q %.5g)"},
  };
  // The default-pass text has a single value, the Q. The others read from first and then, where
  // they have a second value, to.
  if (c.note == FitNote::QDefaultPass) return Say(kNotes[static_cast<int>(c.note)], language, c.to);
  return Say(kNotes[static_cast<int>(c.note)], language, c.from, c.to);
}

std::string SkipText(const FitLine& l, int language) {
  // Indexed by SkipReason in the enum's order; None has the empty text.
  static const Text kReasons[] = {
      {"", ""},
      {"处理器没有陷波滤波器", "the processor has no notch filter"},
      {"处理器没有全通滤波器", "the processor has no all-pass filter"},
      {"处理器没有带通滤波器", "the processor has no band-pass filter"},
      {"处理器没有 Linkwitz 变换", "the processor has no Linkwitz transform"},
      {"处理器的段不能做一阶滤波器", "a band cannot make a first-order filter"},
      {"空的滤波器位置", "empty filter slot"},
      {"未知的滤波器类型“%s”", "unknown filter type \"%s\""},
      {"无法读取：%s", "unreadable: %s"},
      {"没有频率", "no frequency"},
      {"频率 %s Hz 超出 0..24000 Hz", "frequency %s Hz lies outside 0..24000 Hz"},
      {"没有可用的 Q 或带宽", "no usable Q or bandwidth"},
  };
  // An unknown type shows the file's own type text, and Unreadable and FrequencyOutOfRange show
  // the detail Skip stored. Texts without %s ignore the argument.
  const std::string& arg = l.reason == SkipReason::UnknownType ? l.typeText : l.detail;
  return Say(kReasons[static_cast<int>(l.reason)], language, arg.c_str());
}

std::string FilterLine(const FitResult& r, const FitLine& l, int language) {
  std::string head;
  const std::string type = l.typeText.empty() ? "?" : l.typeText;
  if (language == 0) {
    head = l.number > 0 ? Format("滤波器 %d", l.number) : std::string("滤波器");
    if (l.list > 1) head += Format("（第 %d 组）", l.list);
    head += Format("（第 %d 行，%s）：", l.line, type.c_str());
  } else {
    head = l.number > 0 ? Format("Filter %d", l.number) : std::string("Filter");
    if (l.list > 1) head += Format(" of list %d", l.list);
    head += Format(" (line %d, %s): ", l.line, type.c_str());
  }
  std::string notes;
  // Each note carries its own leading separator, so the notes follow the outcome text directly;
  // only Taken and Changed lines show them.
  for (const FitChange& c : l.changes) {
    notes += language == 0 ? "；" : "; ";
    notes += NoteText(c, language);
  }
  switch (l.outcome) {
    case FitOutcome::Taken:
      // Band numbers are shown from 1, while FitLine::band counts from 0.
      return head +
             Say({"第 %d 段 %s，原样采用", "band %d: %s, taken as is"}, language, l.band + 1,
                 BandText(l.fitted, language).c_str()) +
             notes;
    case FitOutcome::Changed:
      return head +
             Say({"第 %d 段 %s，已改动", "band %d: %s, changed"}, language, l.band + 1,
                 BandText(l.fitted, language).c_str()) +
             notes;
    case FitOutcome::Skipped:
      return head + Say({"跳过：%s", "skipped: %s"}, language, SkipText(l, language).c_str());
    case FitOutcome::Off:
      return head + Say({"跳过：文件中已关闭", "skipped: switched off in the file"}, language);
    case FitOutcome::NoRoom:
      return head +
             Say({"未放入：均衡的 %d 段已用完", "not placed: all %d bands of the bank are taken"},
                 language, ImportableBandCount(r.bank));
  }
  return head;
}

}  // namespace

// One entry per line, in this order: the file and its filter count; the bank and its split into
// imported and flat bands; the preamp if any; one entry per filter line; the ignored-line count if
// any; and the largest deviation.
std::vector<std::string> FitReportLines(const FitResult& r, int language) {
  std::vector<std::string> out;
  const EqBankInfo& info = BankInfo(r.bank);
  const std::string title(language == 0 ? info.titleZh : info.titleEn);
  const int capacity = ImportableBandCount(r.bank);
  out.push_back(Say({"文件：%s，%zu 个滤波器", "File: %s, %zu filters"}, language,
                    std::string(FilterFileFormatName(r.format)).c_str(), r.lines.size()));
  // capacity - imported is the flat remainder: a bank of 9 bands with 6 imported reports 3 reset.
  out.push_back(Say({"均衡：%s，%d 段：导入 %d 段，其余 %d 段恢复为平直",
                     "Bank: %s, %d bands: %d imported, %d reset to flat"},
                    language, title.c_str(), capacity, r.imported, capacity - r.imported));
  // The preamp is only reported, never sent, as no band exists for it.
  if (r.preamp)
    out.push_back(Say({"前级增益 %+.1f dB：没有对应的段，未应用",
                       "Preamp %+.1f dB: no band of its own, not applied"},
                      language, *r.preamp));
  for (const FitLine& l : r.lines) out.push_back(FilterLine(r, l, language));
  if (r.ignoredLines > 0)
    out.push_back(Say({"忽略的无法识别的行：%d（第一处：第 %d 行）",
                       "Lines not understood and ignored: %d (first: line %d)"},
                      language, r.ignoredLines, r.firstIgnoredLine));
  out.push_back(Say({"与文件响应的最大偏差：%.2f dB，位于 %.0f Hz",
                     "Largest deviation from the file's response: %.2f dB at %.0f Hz"},
                    language, r.maxDeviationDb, r.deviationFrequency));
  return out;
}

}  // namespace dsp
