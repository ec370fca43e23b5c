// Small helpers shared by the dspctl commands: reading numbers and keys, errors and file I/O.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/param_table.h"

namespace dspctl {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;  // device or file error
constexpr int kExitUsage = 2;
// The diff commands follow diff(1): 0 the same, 1 different, 2 trouble.
constexpr int kExitDifferent = 1;
constexpr int kExitTrouble = 2;

// Thrown by subcommands; main prints the message as one line on stderr and exits with code.
struct CliError : std::runtime_error {
  int code;
  CliError(int c, const std::string& message) : std::runtime_error(message), code(c) {}
};
[[noreturn]] void Usage(const std::string& message);
[[noreturn]] void Fail(const std::string& message);

// Runs a diff command: any failure becomes exit 2, as diff(1) reports trouble.
template <typename Run>
int RunAsDiff(Run&& run) {
  try {
    return run();
  } catch (const CliError& e) {
    throw CliError(kExitTrouble, e.what());
  }
}

using Args = std::vector<std::string>;

std::optional<long long> ParseInteger(const std::string& text);
std::optional<double> ParseDecimal(const std::string& text);

// "mic.master.volume", "1.14" or two words "1" "14"; consumes what it used from args.
// Returns the key even when the table has no such row (numeric forms).
dsp::ParamKey TakeParamKey(Args& args);

// File helpers that end the command with exit code 1 and one line on failure.
std::vector<uint8_t> ReadFile(const std::string& path, size_t maxSize);
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);

// Text from a processor or a file, safe to print on a terminal and in tab-separated lines:
// control characters (C0, DEL, C1) and bytes that are not UTF-8 become \xHH; everything else,
// Chinese text included, passes unchanged.
std::string TerminalText(std::string_view text);

}  // namespace dspctl
